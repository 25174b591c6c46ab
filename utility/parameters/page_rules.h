// The arithmetic of the parameter pages' controls, free of any window: numeric edits with a
// range, level sliders with their - and + buttons, the level texts, and the rules of the
// pages whose fields depend on each other (pin counts, I2C address, calibration inward
// percentage, coordinate range, edge compensation, water mode).
#pragma once

#include <optional>
#include <string>

#include "kv_standard.h"

namespace kv::params {

// ---- edit fields ----------------------------------------------------------------------

// A field's text as a signed number: its leading digits (after an optional sign), 0 when it
// does not start with a number.
int editNumber(const std::string& text);

// A typed number against the field's range: the value to store, and whether the field's
// text must be rewritten to it (it was below the minimum or above the maximum).
struct Clamped {
    int value;
    bool rewrite;
};
Clamped ValidateEdit(int typed, int minimum, int maximum);

// "Range : %d ~ %d".
std::string rangeText(int minimum, int maximum);

// Fields that show value + 1: the shown number's range is 1 .. upperLimit + 1 (an
// upperLimit of 255 gives 256, which stores 255), and a shown number stores number - 1.
inline int shownMaximum(int upperLimit) {
    return upperLimit + 1;
}
inline uint8_t storedFromShown(int shown) {
    return uint8_t(shown - 1);
}

// ---- level sliders and step buttons ----------------------------------------------------

struct LevelButtons {
    bool minus;
    bool plus;
};
// - is usable while the value is above the minimum, + while it is below the maximum.
LevelButtons levelButtons(int minimum, int value, int maximum);

// One press of the - (up = false) or + (up = true) button. changed is false when the value
// was already at its end; minus and plus are the buttons' new states where they change.
struct Step {
    int value;
    bool changed;
    std::optional<bool> minus, plus;
};
Step StepValue(int value, int minimum, int maximum, bool up);

// Level texts.
int fingerLevel(int value, int upperLimit);  // value - ((upperLimit + 1) >> 1)
std::string scanIntervalText(int value);     // 0 "50 ms" .. 3 "10 ms"
std::string voltageText(int value);          // 0 "OFF", 1 "6 V" .. 7 "18 V"
std::string currentText(int value);          // 0 "200 mA" .. 3 "1500 mA"

// ---- Water page ------------------------------------------------------------------------

// Mode index of a water item 0 value: 0 off, 1 Water Detect, 2 Water Performance.
int waterModeIndex(int value);
// A water mode is on when bit 0 of water item 0 is set (0x10 is off); the Water and Base
// pages both decide by it.
inline bool waterOn(int value) {
    return (value & 1) != 0;
}
// The value a click on mode picture k stores.
uint8_t waterModeValue(int index);

// ---- Panel page pin counts --------------------------------------------------------------

// A pin-count field's text changed: typed is its number, used is true for the used-sensor
// and used-driver fields, partner the value of the field it shares the total with.
struct PinChange {
    int own;                     // the field's new value
    bool rewriteOwn;             // the field's text becomes own
    std::optional<int> partner;  // the partner's new value (its text too)
};
PinChange pinCountRule(int typed, bool used, int partner, int total);

// ---- Interface and Coordinate pages ------------------------------------------------------

// The I2C address read from the field against its upper limit (1 .. upperLimit).
Clamped i2cAddressRule(int typed, int upperLimit);
// The calibration inward percentage (2 .. 5).
Clamped inwardRule(int typed);

// Copies the four range fields into coordinate word items 0..3 and replaces a minimum or
// maximum that is 2048 or more, or a maximum below its minimum, by the item's second field.
void storeCoordinateRange(KVCoordinate& record, const int fields[4]);

// Edge compensation: the level in bits 1..3, the slider's maximum from the upper limit, and
// the value a slider position stores (high nibble kept, bit 0 cleared).
inline int edgeLevel(int value) {
    return value >> 1 & 7;
}
inline uint8_t edgeStored(int value, int position) {
    return uint8_t((value & 0xF0) + 2 * position);
}

}  // namespace kv::params
