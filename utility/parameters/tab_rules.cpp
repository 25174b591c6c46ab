/*
 * Decides which parameter pages get a tab and which page is shown. tabInputsOf reduces a record
 * set to a few flags and counts, offered tests a table row against them, and RebuildTabs collects
 * the rows that pass and settles the current page. No state is kept between calls, so the caller
 * passes in the page shown so far.
 */
#include "parameters/tab_rules.h"

#include <algorithm>
#include <bit>

#include "parameters/item_view.h"

namespace kv::params {

std::span<const PageRow> pageTable(Generation g) {
    if (g == Generation::Current) return kCurrentTable;
    return kEarlierTable;
}

TabInputs tabInputsOf(const ParameterRecordSet& records, uint8_t extendedId0, int bootVersion) {
    auto& r = const_cast<ParameterRecordSet&>(records);  // read only below
    TabInputs in;
    in.groupMask = records.general.groupMask;
    in.panelHidden = itemOf(r, 2, 0).upperLimit() == 0 && itemOf(r, 2, 1).upperLimit() == 0;
    // An upper limit of 0x05 counts as two interfaces and 0x12 as one, since the bits above 3 are
    // masked off.
    in.interfaceCount = std::popcount(unsigned(records.hostInterface.item0.upperLimit & 0x0F));
    in.hostPresent = records.hostInterface.header.present != 0;
    in.hostItem0Supported = records.hostInterface.item0.supported != 0;
    in.hostItem1Supported = records.hostInterface.item1.supported != 0;
    in.interfaceExcluded =
        interfaceLocked(extendedId0, bootVersion) && (records.hostInterface.flags & 4) != 0;
    return in;
}

namespace {

bool offered(Generation g, const PageRow& row, const TabInputs& in) {
    // The shift binds tighter than the &, so one bit is tested: mask 0x0006 passes group bits 1
    // and 2 but not 3.
    if (!row.offered || !(in.groupMask >> row.groupBit & 1)) return false;
    if (g == Generation::Current) {
        if (row.index == 0)
            return !in.interfaceExcluded && (in.hostItem0Supported || in.hostItem1Supported);
        if (row.index == 1) return !in.panelHidden;
        return true;
    }
    if (row.index == 0) return in.hostPresent && in.interfaceCount >= 2;
    if (row.index == 1) return !in.panelHidden;
    return true;
}

// Looks at neither groupMask nor exists, so the page it names may have no tab; RebuildTabs checks
// that afterwards.
int defaultPage(Generation g, const TabInputs& in) {
    const bool interface = g == Generation::Current ? in.hostPresent && !in.interfaceExcluded
                                                    : in.hostPresent && in.interfaceCount >= 2;
    if (interface) return 0;
    return in.panelHidden ? 2 : 1;
}

}  // namespace

TabPlan RebuildTabs(Generation generation, const TabInputs& in, int currentPage,
                    const std::function<bool(Generation, int)>& exists) {
    TabPlan plan;
    for (const PageRow& row : pageTable(generation))
        if (offered(generation, row, in) && (!exists || exists(generation, row.index)))
            plan.tabs.push_back(row.index);
    auto has = [&](int page) {
        return std::find(plan.tabs.begin(), plan.tabs.end(), page) != plan.tabs.end();
    };
    if (has(currentPage)) {
        plan.current = currentPage;
        return plan;
    }
    const int size = static_cast<int>(pageTable(generation).size());
    // A page number from the longer table can be out of range here, such as 9 with the six earlier
    // pages; hide then stays -1.
    if (currentPage >= 0 && currentPage < size) plan.hide = currentPage;
    plan.current = defaultPage(generation, in);
    // A default page without a tab would show the controls of a group the tab bar does
    // not name; the first tab's page is shown instead.
    if (!has(plan.current) && !plan.tabs.empty()) plan.current = plan.tabs.front();
    return plan;
}

}  // namespace kv::params
