// The tab set of the Parameters page: which pages a controller's groups give, in order,
// and which page is shown.
#include "parameters/tab_rules.h"

#include <gtest/gtest.h>

namespace kv::params {
namespace {

// A record set as a current-generation controller with these groups reports it.
ParameterRecordSet controller(uint16_t mask) {
    // Only host interface and panel get contents, because the cases below vary their fields. The
    // other groups appear just as bits in groupMask. The present values 2 and 4 are the groups'
    // own mask bits, 1 << 1 and 1 << 2.
    ParameterRecordSet r;
    r.general.groupMask = mask;
    if (mask & 2) {
        r.hostInterface.header.present = 2;
        r.hostInterface.item0.supported = 1;
        r.hostInterface.item0.upperLimit = 0x87;
        r.hostInterface.item1.supported = 1;
    }
    if (mask & 4) {
        r.panel.header.present = 4;
        r.panel.item0.upperLimit = 3;
        r.panel.item1.upperLimit = 3;
    }
    return r;
}

// currentPage is the page remembered from before and need not exist. tabs lists page numbers,
// which are not group numbers: finger is group 3 but page 2. hidden is the page to take away, or
// -1 if there is none.
struct TabCase {
    const char* name;
    Generation generation;
    uint16_t mask;
    void (*adjust)(ParameterRecordSet&);
    uint8_t extendedId0;
    int bootVersion;
    int currentPage;
    std::vector<int> tabs;
    int shown;
    int hidden;
};

// Lets a case without changes go through the same call as the others, so adjust is never null.
void none(ParameterRecordSet&) {}
// The panel group stays present; only its two upper limits are zero, which is enough to drop page
// 1.
void panelWithoutSizes(ParameterRecordSet& r) {
    r.panel.item0.upperLimit = 0;
    r.panel.item1.upperLimit = 0;
}
// Matters only together with the boot version and extendedId0 of the case.
void noInterfaceChange(ParameterRecordSet& r) {
    r.hostInterface.flags = 4;
}
// Compared with 0x87, two of the three low bits are gone.
void oneInterface(ParameterRecordSet& r) {
    r.hostInterface.item0.upperLimit = 0x81;
}
// The group is still in the mask, but neither of its two items is supported.
void noHostItems(ParameterRecordSet& r) {
    r.hostInterface.item0.supported = 0;
    r.hostInterface.item1.supported = 0;
}

class TabSets : public ::testing::TestWithParam<TabCase> {};

// adjust has to run after controller(), which fills in the fields it changes, and before
// tabInputsOf reads them.
TEST_P(TabSets, OffersThePagesOfTheGroupsInTableOrder) {
    const TabCase& c = GetParam();
    ParameterRecordSet r = controller(c.mask);
    c.adjust(r);
    const TabPlan plan =
        RebuildTabs(c.generation, tabInputsOf(r, c.extendedId0, c.bootVersion), c.currentPage);
    EXPECT_EQ(plan.tabs, c.tabs);
    EXPECT_EQ(plan.current, c.shown);
    EXPECT_EQ(plan.hide, c.hidden);
}

// All 14 group bits. Clearing a bit, as in kAll & ~4, takes out one group.
constexpr uint16_t kAll = 0x3FFF;
const auto C = Generation::Current;
const auto E = Generation::Earlier;

// Pages 6, 10 and 11 are not offered even with every group present. When the remembered page isn't
// offered, the first tab is shown. That page is also hidden if it belongs to the generation's
// table: 9 is hidden for the current generation but gives -1 for the earlier one, as do 99 and -1
// for the current one. Page 0 goes away for extendedId0 24 with boot version 603; either 604 or an
// identification of 23 keeps it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TabSets,
    ::testing::Values(
        TabCase{"EveryGroup", C, kAll, none, 0, 105, 2, {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 13}, 2, -1},
        TabCase{
            "NoPanelGroup", C, kAll & ~4, none, 0, 105, 2, {0, 2, 3, 4, 5, 7, 8, 9, 12, 13}, 2, -1},
        TabCase{"PanelWithoutSizesStartsOnFingerWithoutInterface",
                C,
                kAll & ~2,
                panelWithoutSizes,
                0,
                105,
                99,
                {2, 3, 4, 5, 7, 8, 9, 12, 13},
                2,
                -1},
        TabCase{"OldBootLoaderWithoutInterfaceChangeHidesInterface",
                C,
                kAll,
                noInterfaceChange,
                24,
                603,
                0,
                {1, 2, 3, 4, 5, 7, 8, 9, 12, 13},
                1,
                0},
        TabCase{"NewerBootLoaderBringsInterfaceBack",
                C,
                kAll,
                noInterfaceChange,
                24,
                604,
                0,
                {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 13},
                0,
                -1},
        TabCase{"OtherIdentificationKeepsInterface",
                C,
                kAll,
                noInterfaceChange,
                23,
                603,
                0,
                {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 13},
                0,
                -1},
        TabCase{"HostItemsUnsupported",
                C,
                kAll,
                noHostItems,
                0,
                105,
                0,
                {1, 2, 3, 4, 5, 7, 8, 9, 12, 13},
                1,
                0},
        // A remembered Power page on a controller without power saving: the default page.
        TabCase{"RememberedPageNotOffered",
                C,
                kAll & ~(1 << 9),
                none,
                0,
                105,
                9,
                {0, 1, 2, 3, 4, 5, 7, 8, 12, 13},
                0,
                9},
        TabCase{"NegativeRememberedPage",
                C,
                kAll,
                none,
                0,
                105,
                -1,
                {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 13},
                0,
                -1},
        TabCase{"OnlyFingerAndWater", C, 0x0049, none, 0, 105, 0, {2, 5}, 2, 0},
        TabCase{"EarlierGeneration", E, 0x01CF, none, 0, 105, 3, {0, 1, 2, 3, 4, 5}, 3, -1},
        TabCase{
            "EarlierWithOneInterface", E, 0x01CF, oneInterface, 0, 105, 0, {1, 2, 3, 4, 5}, 1, 0},
        TabCase{"EarlierPageBeyondItsTable",
                E,
                0x01CF,
                oneInterface,
                0,
                105,
                9,
                {1, 2, 3, 4, 5},
                1,
                -1}),
    [](const auto& info) { return info.param.name; });

TEST(TabSets, PagesThatAreNotBuiltAreNotOffered) {
    const ParameterRecordSet r = controller(0x01CF);
    // The last argument is asked whether a page is built. Refusing index 3 removes that tab alone
    // and leaves the order of the rest.
    const TabPlan plan = RebuildTabs(Generation::Earlier, tabInputsOf(r, 0, 105), 0,
                                     [](Generation, int index) { return index != 3; });
    EXPECT_EQ(plan.tabs, (std::vector<int>{0, 1, 2, 4, 5}));
}

}  // namespace
}  // namespace kv::params
