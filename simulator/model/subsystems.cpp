/*
 * Builds the one list of subsystems that make up the controller model and hands out a constant
 * reference to it. The objects are shared by everyone who asks, so data of a single controller
 * belongs in the Controller and not in a subsystem's members.
 */
#include "subsystem_list.h"

namespace kvsim {

const std::vector<std::unique_ptr<Subsystem>>& subsystems() {
    // A local static is set up once, on first use, even with several threads calling.
    static const std::vector<std::unique_ptr<Subsystem>> list = [] {
        std::vector<std::unique_ptr<Subsystem>> l;
        l.push_back(makeIdentity());
        l.push_back(makeRouting());
        l.push_back(makeRegisters());
        l.push_back(makeScanSwitches());
        l.push_back(makeTables());
        l.push_back(makeLyraRegisters());
        l.push_back(makeBootSwitch());
        l.push_back(makeBootLoader());
        l.push_back(makeResetCommand());
        l.push_back(makeItems());
        l.push_back(makeParameterStore());
        l.push_back(makeEarlierParameters());
        l.push_back(makeParameterBanks());
        l.push_back(makePanelPages());
        l.push_back(makeDriverRequests());
        l.push_back(makeSerialLine());
        l.push_back(makeFaultKeys());
        l.push_back(makeMatrix());
        l.push_back(makeTouchReports());
        l.push_back(makeHoppingCommands());
        l.push_back(makeEnvironmentReference());
        return l;
    }();
    return list;
}

}  // namespace kvsim
