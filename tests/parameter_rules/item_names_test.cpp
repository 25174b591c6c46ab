// The items' short names that qtx prints and takes.
#include "parameters/item_names.h"

#include <gtest/gtest.h>

#include <set>

#include "kv_parameter_layout.hpp"

namespace kv::params {
namespace {

// Walks the layout instead of the name table, so an item added to the layout without a name, or
// with one already used in its group, fails here.
TEST(ItemNames, EveryItemOfTheLayoutHasOneNameUniqueInItsGroup) {
    for (int g = 1; g <= 13; ++g) {
        std::set<std::string_view> names;
        for (const ItemSlot& slot : layoutOf(g)->items) {
            // The ASSERT below guards the use of n->name; the same goes for back further down.
            const ItemName* n = findItemName(g, slot.item);
            ASSERT_NE(n, nullptr) << g << "." << int(slot.item);
            // insert reports false in second when the name is already in the set, which is created
            // anew for each group.
            EXPECT_TRUE(names.insert(n->name).second) << itemFullName(g, slot.item);
            // The name leads back to the same item.
            const auto back = parseItemName(itemFullName(g, slot.item));
            ASSERT_TRUE(back) << itemFullName(g, slot.item);
            EXPECT_EQ(back->group, g);
            EXPECT_EQ(back->item, slot.item);
        }
    }
}

// The group and the item can each be given as a name or a number, in any mix, and group 9 answers
// to two names. Group 14 has a name, but its item 3 is printed as a number. Text without a dot,
// with nothing after the dot or with group 15 is refused.
TEST(ItemNames, NamesNumbersAndMixedForms) {
    EXPECT_EQ(itemFullName(3, 0), "finger.sensitivity");
    EXPECT_EQ(itemFullName(9, 2), "power.scan_interval");
    EXPECT_EQ(itemFullName(14, 3), "debug.3");
    for (const char* text :
         {"power.scan_interval", "9.2", "power.2", "power-saving.2", "9.scan_interval"}) {
        const auto a = parseItemName(text);
        ASSERT_TRUE(a) << text;
        EXPECT_EQ(a->group, 9) << text;
        EXPECT_EQ(a->item, 2) << text;
    }
    // Water has no item 4; unknown groups and names are refused.
    for (const char* text : {"water.4", "power.speed", "tone.1", "finger", "15.0", "3."})
        EXPECT_FALSE(parseItemName(text)) << text;
}

// The third argument matters for finger items 3 and 4: with 0x80 their area units are about four
// times as large, 0.33 against 0.083 and 85 against 21. An item without a unit gives an empty
// text, not an error.
TEST(ItemNames, UnitsFollowTheControllersDiamonds) {
    EXPECT_EQ(itemUnit(3, 3, 0x80), "* 0.33mm^2");
    EXPECT_EQ(itemUnit(3, 4, 0x80), "* 85mm^2");
    EXPECT_EQ(itemUnit(3, 3, 0), "* 0.083mm^2");
    EXPECT_EQ(itemUnit(3, 4, 0), "* 21mm^2");
    EXPECT_EQ(itemUnit(3, 6, 0), "* 2ms");
    EXPECT_EQ(itemUnit(12, 0, 0), "");
}

}  // namespace
}  // namespace kv::params
