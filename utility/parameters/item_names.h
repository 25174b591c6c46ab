// Short names of the parameter items, taken from what the parameter pages call them
// ("finger.sensitivity", "power.scan_interval"), with the unit text the page shows beside
// the value and the smallest value the page accepts. qtx prints and takes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::params {

struct ItemName {
    int group;
    int item;
    std::string_view name;  // without the group
    std::string_view unit;  // the page's unit text, empty when it shows none
    int minimum;            // smallest value the page stores (the upper limit is the device's)
};

// The group's short name ("finger", "power"); empty for numbers outside 1..14.
std::string_view groupShortName(int group);
// The group of a short name, a layout name ("power-saving") or a number, in any case; 0 when
// unknown.
int groupOfName(std::string_view name);

// The item's entry; nullptr when the group has no such item.
const ItemName* findItemName(int group, int item);
// The unit text the page shows beside the item; the finger's two area units depend on bit 7
// of feature byte 3 (the controller's larger diamonds).
std::string_view itemUnit(int group, int item, uint8_t featureByte3);
// "group.item" with the short names.
std::string itemFullName(int group, int item);

struct ItemAddress {
    int group;
    int item;
};
// "finger.sensitivity", "finger.0", "3.0" or "3.sensitivity"; nothing when no item of the
// layout has that name or number.
std::optional<ItemAddress> parseItemName(std::string_view text);

}  // namespace kv::params
