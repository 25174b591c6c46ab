// The items of the parameter record set as qtx prints them: name, number, unit, value and
// limits; and the parameter state read from the controller for set and diff.
#pragma once

#include <string>
#include <vector>

#include "command.h"
#include "parameters/parameter_records.h"

namespace qtx {

struct ItemRow {
    int group, item;
    std::string name;  // "finger.sensitivity"
    std::string unit;  // the page's unit text, may be empty
    int value, upperLimit, deviceValue;
    int defaultValue;  // -1: the item has no default
};

// The supported items of a group record, in layout order.
std::vector<ItemRow> itemRows(int group, const uint8_t* record, uint8_t featureByte3);

// Connects, refuses controllers without parameter groups and reads every group into the
// context's parameter state; false (after a message) with the exit code in exitCode.
bool readParameterState(Context& context, const Args& args, int& exitCode);

}  // namespace qtx
