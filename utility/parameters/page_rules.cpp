/*
 * Works out what a parameter page stores and shows after an edit, a button press or a click. Typed
 * text becomes a number, which is then fitted to a range or to a page's own rule, and the result
 * also tells whether the field's text must be rewritten. Only the coordinate rule changes data in
 * place, in the record passed to it; the other functions return their result, and none keeps state
 * between calls.
 */
#include "parameters/page_rules.h"

#include <cctype>
#include <cstdio>

namespace kv::params {

int editNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // Capping after each digit keeps the next multiplication within long long and the final
        // cast within int.
        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;  // a long run of digits stays a large number
    }
    return static_cast<int>(negative ? -v : v);
}

Clamped ValidateEdit(int typed, int minimum, int maximum) {
    if (typed < minimum) return {minimum, true};
    if (typed > maximum) return {maximum, true};
    return {typed, false};
}

std::string rangeText(int minimum, int maximum) {
    char text[48];
    std::snprintf(text, sizeof text, "Range : %d ~ %d", minimum, maximum);
    return text;
}

LevelButtons levelButtons(int minimum, int value, int maximum) {
    return {minimum < value, value < maximum};
}

// With range 0 to 5, pressing - at 1 gives value 0, minus off and plus on; pressing it again
// reports no change.
Step StepValue(int value, int minimum, int maximum, bool up) {
    Step s{value, false, std::nullopt, std::nullopt};
    if (!up) {
        if (value <= maximum) s.plus = true;
        if (value <= minimum) return s;
        s.value = value - 1;
        if (s.value <= minimum) s.minus = false;
    } else {
        if (value >= minimum) s.minus = true;
        if (value >= maximum) return s;
        s.value = value + 1;
        if (s.value >= maximum) s.plus = false;
    }
    s.changed = true;
    return s;
}

int fingerLevel(int value, int upperLimit) {
    // With upper limit 15 the middle is 8, so values 0 to 15 show as -8 to 7.
    return value - ((upperLimit + 1) >> 1);
}

namespace {
// A value beyond the known texts shows its number.
std::string textOf(const char* const* texts, int count, int value) {
    if (value >= 0 && value < count) return texts[value];
    return std::to_string(value);
}
}  // namespace

std::string scanIntervalText(int value) {
    static const char* const kTexts[] = {"50 ms", "30 ms", "20 ms", "10 ms"};
    return textOf(kTexts, 4, value);
}

std::string voltageText(int value) {
    static const char* const kTexts[] = {"OFF",  "6 V",  "8 V",  "10 V",
                                         "12 V", "14 V", "16 V", "18 V"};
    return textOf(kTexts, 8, value);
}

std::string currentText(int value) {
    static const char* const kTexts[] = {"200 mA", "600 mA", "1000 mA", "1500 mA"};
    return textOf(kTexts, 4, value);
}

int waterModeIndex(int value) {
    // Bit 4 counts only while bit 0 is set: 0x01 gives 1, 0x11 gives 2, 0x10 gives 0.
    return !waterOn(value) ? 0 : 1 + (value >> 4 & 1);
}

uint8_t waterModeValue(int index) {
    static constexpr uint8_t kValues[] = {0x00, 0x01, 0x11};
    return index >= 0 && index < 3 ? kValues[index] : 0;
}

// The edited field wins and its partner gives way. With total 40 and partner 30, typing 15 sets
// the partner to 25, and typing 50 stores 40 and leaves the partner 0.
PinChange pinCountRule(int typed, bool used, int partner, int total) {
    PinChange c{typed, false, std::nullopt};
    if (used && typed == 0) c = {1, true, std::nullopt};
    const int b = c.own;
    if (b + partner > total) {
        if (b > total) c = {total, true, std::nullopt};
        c.partner = total - c.own;
    }
    return c;
}

Clamped i2cAddressRule(int typed, int upperLimit) {
    if (typed > upperLimit) return {upperLimit, true};
    if (typed == 0) return {1, true};
    return {typed, false};
}

Clamped inwardRule(int typed) {
    if (typed > 5) return {5, true};
    if (typed < 2) return {2, true};
    return {typed, false};
}

void storeCoordinateRange(KVCoordinate& record, const int fields[4]) {
    KVWordItem* w = record.word;
    // All four values are copied first because each minimum is tested against its maximum. A
    // negative field wraps to a large word and is caught by the 2048 test.
    for (int k = 0; k < 4; ++k) w[k].value = uint16_t(fields[k]);
    for (int axis = 0; axis < 4; axis += 2) {
        KVWordItem& low = w[axis];
        KVWordItem& high = w[axis + 1];
        // The minimum is settled first, since the maximum is then compared with the corrected
        // minimum.
        if (low.value >= 2048 || high.value < low.value) low.value = low.upperLimit;
        if (high.value >= 2048 || high.value < low.value) high.value = high.upperLimit;
    }
}

}  // namespace kv::params
