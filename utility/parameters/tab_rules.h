// Which tab pages the Parameters page offers, in which order, and which page it shows: the
// two page tables (current and earlier parameter generation) and the rules that leave out
// groups a controller does not offer. Free of any window so that the tab set is tested by
// table.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "parameters/parameter_records.h"

namespace kv::params {

enum class Generation : uint8_t { Earlier = 0, Current = 1 };

// One row of a page table; a page's index is its position in its table.
struct PageRow {
    int index;
    int groupBit;
    bool offered;  // false for the positions that are never offered as tabs
};

inline constexpr int kCurrentPages = 14;
inline constexpr int kEarlierPages = 6;
inline constexpr int kNoPage = 255;  // unused entries of a tab-to-page map

// Current generation: tab text string 600 + index, dialog 160 + index.
inline constexpr PageRow kCurrentTable[kCurrentPages] = {
    {0, 1, true},   {1, 2, true},   {2, 3, true},   {3, 4, true},  {4, 5, true},
    {5, 6, true},   {6, 0, false},  {7, 7, true},   {8, 8, true},  {9, 9, true},
    {10, 0, false}, {11, 0, false}, {12, 12, true}, {13, 13, true}};
// Earlier generation: tab text string 620 + index, dialog 180 + index.
inline constexpr PageRow kEarlierTable[kEarlierPages] = {{0, 1, true}, {1, 2, true}, {2, 3, true},
                                                         {3, 6, true}, {4, 7, true}, {5, 8, true}};

inline constexpr int kCurrentTabString = 600, kEarlierTabString = 620;
inline constexpr int kCurrentDialog = 160, kEarlierDialog = 180;

std::span<const PageRow> pageTable(Generation g);

// What the rules look at, taken from the record set and the controller's identification.
struct TabInputs {
    uint16_t groupMask = 0;
    bool panelHidden = false;  // panel items 0 and 1 both have upper limit 0
    int interfaceCount = 0;    // set bits among bits 0..3 of host item 0's upper limit
    bool hostPresent = false;
    bool hostItem0Supported = false, hostItem1Supported = false;
    bool interfaceExcluded = false;  // extended id byte 24, boot loader <= 6.03, flags bit 2
};

// extendedId0 is the first answer byte of the extended identification (0xE7); bootVersion
// is bootMajor * 100 + bootMinor of the firmware information.
TabInputs tabInputsOf(const ParameterRecordSet& records, uint8_t extendedId0, int bootVersion);

// True when the controller's first extended identification byte is 24 and its boot loader
// is 6.03 or older (the Interface page then offers no interface change and no I2C address).
inline bool interfaceLocked(uint8_t extendedId0, int bootVersion) {
    return extendedId0 == 24 && bootVersion <= 603;
}

struct TabPlan {
    std::vector<int> tabs;  // page index at each tab position
    int current = 0;        // the page to show; its tab (when it has one) is the selected tab
    int hide = -1;          // a page to hide first (the old current page), -1 for none
};

// The tab set of one generation. exists(index) tells whether the page of that index is
// built (pages not built are never offered). A current page that is offered keeps its
// tab; otherwise the default page is chosen, and when that is not offered either the page
// of the first tab is shown.
TabPlan RebuildTabs(Generation generation, const TabInputs& in, int currentPage,
                    const std::function<bool(Generation, int)>& exists = {});

}  // namespace kv::params
