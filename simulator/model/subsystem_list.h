// Every subsystem of the controller model, in installation order.
#pragma once

#include <memory>
#include <vector>

#include "kvsim/controller.h"

namespace kvsim {

// The list is built on the first call, and later calls return a reference to the same one. Callers
// must not expect fresh subsystem objects from it.
const std::vector<std::unique_ptr<Subsystem>>& subsystems();

// Each of these factories passes ownership to its caller. A new subsystem needs a declaration here
// and a push_back in subsystems(), where its place in the list sets its turn at installation.
std::unique_ptr<Subsystem> makeIdentity();
std::unique_ptr<Subsystem> makeRouting();
std::unique_ptr<Subsystem> makeRegisters();
std::unique_ptr<Subsystem> makeScanSwitches();
std::unique_ptr<Subsystem> makeTables();
std::unique_ptr<Subsystem> makeLyraRegisters();
std::unique_ptr<Subsystem> makeBootSwitch();
std::unique_ptr<Subsystem> makeBootLoader();
std::unique_ptr<Subsystem> makeResetCommand();
std::unique_ptr<Subsystem> makeItems();
std::unique_ptr<Subsystem> makeParameterStore();
std::unique_ptr<Subsystem> makeEarlierParameters();
std::unique_ptr<Subsystem> makeParameterBanks();
std::unique_ptr<Subsystem> makePanelPages();
std::unique_ptr<Subsystem> makeDriverRequests();
std::unique_ptr<Subsystem> makeSerialLine();
std::unique_ptr<Subsystem> makeFaultKeys();
std::unique_ptr<Subsystem> makeMatrix();
std::unique_ptr<Subsystem> makeTouchReports();
std::unique_ptr<Subsystem> makeHoppingCommands();
std::unique_ptr<Subsystem> makeEnvironmentReference();

}  // namespace kvsim
