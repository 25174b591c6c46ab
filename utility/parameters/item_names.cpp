/*
 * Turns the item names typed on a command line into group and item numbers, and turns such numbers
 * back into names and unit texts. Parsing splits the text at its first dot, resolves the left part
 * to a group, then looks up the right part among the items of that group's layout, as a number or
 * as a name. The layout decides which items exist, while the name table here only adds names,
 * units and minimums, so an item needs an entry in both to be reachable by name. The functions
 * share only constant tables and can be called in any order.
 */
#include "parameters/item_names.h"

#include <cctype>
#include <charconv>

#include "kv_parameter_layout.hpp"

namespace kv::params {
namespace {

// Indexed directly by group number, so the order is fixed and slot 0 is a filler. Group 14 has a
// name here but no rows in kNames, so its items print by number, as in "debug.2".
constexpr std::string_view kGroupNames[15] = {
    "",      "interface",  "panel",      "finger", "palm",        "base",
    "water", "noise",      "coordinate", "power",  "normal_scan", "abnormal_scan",
    "misc",  "driving_ic", "debug"};

// Items the pages do not show keep a neutral name ("reserved3").
constexpr ItemName kNames[] = {
    {1, 0, "interface", "", 0},
    {1, 1, "i2c_address", "", 1},
    {1, 2, "baud_rate", "", 0},
    {2, 0, "panel_size", "", 0},
    {2, 1, "cover_lens", "", 0},
    {2, 2, "skip_sensor", "", 0},
    {2, 3, "skip_driver", "", 0},
    {2, 4, "used_sensor", "", 1},
    {2, 5, "used_driver", "", 1},
    {3, 0, "sensitivity", "", 0},
    {3, 1, "max_contacts", "", 1},
    {3, 2, "reserved2", "", 1},
    {3, 3, "window_lock_slow", "", 0},
    {3, 4, "fast_motion_threshold", "", 0},
    {3, 5, "window_lock_post", "", 0},
    {3, 6, "down_debouncing", "* 2ms", 0},
    {3, 7, "up_debouncing", "* 2ms", 0},
    {3, 8, "sample_rate_limit", "* 1ms", 1},
    {4, 0, "palm_size", "* 85mm^2", 0},
    {4, 1, "disable_range", "* 6.5mm", 0},
    {4, 2, "up_debouncing", "* 2ms", 0},
    {4, 3, "palm_on_edge", "", 0},
    {4, 4, "reserved4", "", 0},
    {4, 5, "palm_rejection", "", 0},
    {5, 0, "update_driver_number", "", 0},
    {5, 1, "start_update_delay", "* 100ms", 0},
    {5, 2, "inactive_update_delay", "", 0},
    {5, 3, "active_update_delay", "", 0},
    {5, 4, "base_update", "", 0},
    {5, 5, "reserved5", "", 0},
    {6, 0, "mode", "", 0},
    {6, 1, "reserved1", "", 0},
    {6, 2, "reserved2", "", 0},
    {6, 3, "reserved3", "", 0},
    {6, 8, "performance_reliability", "", 0},
    {6, 9, "negative_adjustment", "", 0},
    {6, 10, "negative_threshold", "", 1},
    {6, 11, "negative_count", "", 1},
    {6, 15, "lock_one_contact", "", 0},
    {7, 0, "low_pass_filter", "", 1},
    {7, 1, "noise_threshold", "", 1},
    {7, 2, "mode_precedence", "", 1},
    {7, 3, "reserved3", "", 0},
    {7, 4, "reserved4", "", 0},
    {7, 5, "reserved5", "", 0},
    {7, 6, "reserved6", "", 0},
    {7, 7, "reserved7", "", 0},
    {8, 0, "x_min", "", 0},
    {8, 1, "x_max", "", 0},
    {8, 2, "y_min", "", 0},
    {8, 3, "y_max", "", 0},
    {8, 4, "reserved4", "", 0},
    {8, 5, "reserved5", "", 0},
    {8, 6, "reserved6", "", 0},
    {8, 7, "reserved7", "", 0},
    {8, 8, "orientation_bit1", "", 0},
    {8, 9, "orientation_bit0", "", 0},
    {8, 10, "orientation_bit2", "", 0},
    {8, 11, "orientation", "", 0},
    {8, 12, "edge_left", "", 0},
    {8, 13, "edge_right", "", 0},
    {8, 14, "edge_top", "", 0},
    {8, 15, "edge_bottom", "", 0},
    {9, 0, "sleep_mode", "", 0},
    {9, 1, "idle_mode", "", 0},
    {9, 2, "scan_interval", "", 0},
    {9, 3, "idle_delay", "", 0},
    {10, 0, "reserved0", "", 0},
    {10, 1, "reserved1", "", 0},
    {10, 2, "reserved2", "", 0},
    {10, 3, "reserved3", "", 0},
    {10, 4, "reserved4", "", 0},
    {11, 0, "reserved0", "", 0},
    {11, 1, "reserved1", "", 0},
    {11, 2, "reserved2", "", 0},
    {11, 3, "reserved3", "", 0},
    {11, 4, "reserved4", "", 0},
    {12, 0, "watchdog", "", 0},
    {12, 1, "event_notify", "", 0},
    {12, 2, "usb_remote_wakeup", "", 0},
    {12, 3, "reserved3", "", 0},
    {13, 0, "high_voltage", "", 1},
    {13, 1, "max_current", "", 0},
};

// Names typed on a command line: "Finger" is the finger group.
bool sameName(std::string_view a, std::string_view b) {
    // Equal lengths keep the shared index inside both views and rule out prefix matches such as
    // "fin" for "finger".
    if (a.size() != b.size()) return false;
    // The casts matter because tolower is undefined for a negative char value.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The whole view must be one decimal number: "3" gives 3, while "", "3x", "+3" and a value too
// large for int give nothing. A minus sign is accepted, so callers check the range themselves.
std::optional<int> number(std::string_view s) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::string_view groupShortName(int group) {
    return group >= 1 && group <= 14 ? kGroupNames[group] : std::string_view();
}

// Names are tried before numbers. The layout pointer is used unchecked, so layoutOf must know each
// group from 1 to 14.
int groupOfName(std::string_view name) {
    for (int g = 1; g <= 14; ++g)
        if (sameName(name, kGroupNames[g]) || sameName(name, layoutOf(g)->name)) return g;
    const auto n = number(name);
    // 0 can mean unknown because groups start at 1; "0", "15" and "-3" all end up as 0.
    return n && *n >= 1 && *n <= 14 ? *n : 0;
}

const ItemName* findItemName(int group, int item) {
    for (const ItemName& n : kNames)
        if (n.group == group && n.item == item) return &n;
    return nullptr;
}

// The two finger items handled first have empty units in kNames, so the table lookup alone would
// show nothing for them. Feature byte 0x80 gives "* 0.33mm^2" for item 3, and 0x7F gives "*
// 0.083mm^2".
std::string_view itemUnit(int group, int item, uint8_t featureByte3) {
    const bool large = (featureByte3 & 0x80) != 0;
    if (group == 3 && item == 3) return large ? "* 0.33mm^2" : "* 0.083mm^2";
    if (group == 3 && item == 4) return large ? "* 85mm^2" : "* 21mm^2";
    const ItemName* n = findItemName(group, item);
    return n ? n->unit : std::string_view();
}

// An item without a table row falls back to its number: group 6, item 4 becomes "water.4".
std::string itemFullName(int group, int item) {
    std::string text(groupShortName(group));
    text += '.';
    if (const ItemName* n = findItemName(group, item))
        text += n->name;
    else
        text += std::to_string(item);
    return text;
}

std::optional<ItemAddress> parseItemName(std::string_view text) {
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const int group = groupOfName(text.substr(0, dot));
    const std::string_view rest = text.substr(dot + 1);
    // Group 0 has to be turned away before the layout pointer is dereferenced below.
    if (!group) return std::nullopt;
    const GroupLayout& layout = *layoutOf(group);
    // A numeric right part is settled here and never tried as a name.
    if (const auto n = number(rest)) {
        if (findItem(layout, *n)) return ItemAddress{group, *n};
        return std::nullopt;
    }
    // Walking the layout instead of kNames ensures that a returned address has a slot in the
    // record. "3.sensitivity" resolves to group 3, fails as a number and matches item 0.
    for (const ItemSlot& slot : layout.items) {
        const ItemName* n = findItemName(group, slot.item);
        if (n && sameName(n->name, rest)) return ItemAddress{group, slot.item};
    }
    return std::nullopt;
}

}  // namespace kv::params
