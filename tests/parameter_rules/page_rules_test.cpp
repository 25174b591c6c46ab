// The controls' arithmetic of the parameter pages: clamping of typed numbers, the step
// buttons, the level texts and the rules of fields that depend on each other.
#include "parameters/page_rules.h"

#include <gtest/gtest.h>

namespace kv::params {
namespace {

// One typed text with its limits. rewrite tells whether the field's text has to be replaced
// because the stored number differs from the one typed.
struct EditCase {
    const char* name;
    std::string text;
    int minimum, maximum;
    int value;
    bool rewrite;
};

class EditClamp : public ::testing::TestWithParam<EditCase> {};

// The text goes through two steps: editNumber turns it into a number, then ValidateEdit clamps
// that number.
TEST_P(EditClamp, StoresTheClampedNumberAndRewritesOnlyWhenClamped) {
    const EditCase& c = GetParam();
    const Clamped r = ValidateEdit(editNumber(c.text), c.minimum, c.maximum);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.rewrite, c.rewrite);
}

// Text without leading digits counts as 0 and is then clamped like a typed 0. "12ab" is taken as
// 12, and since 12 is in range the text is not rewritten. The long run of digits doesn't fit a
// 32-bit int and must still end at the maximum.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditClamp,
    ::testing::Values(EditCase{"ZeroIntoMaxContactsGivesOne", "0", 1, 10, 1, true},
                      EditCase{"AboveTheLimitGivesTheLimit", "999", 0, 20, 20, true},
                      EditCase{"InsideTheRange", "7", 0, 20, 7, false},
                      EditCase{"TheMinimumItself", "1", 1, 10, 1, false},
                      EditCase{"TheMaximumItself", "20", 0, 20, 20, false},
                      EditCase{"NoNumberCountsAsZero", "x", 1, 10, 1, true},
                      EditCase{"LeadingDigitsCount", "12ab", 0, 20, 12, false},
                      EditCase{"NegativeBelowTheMinimum", "-3", 0, 20, 0, true},
                      EditCase{"LongRunOfDigitsIsLarge", "99999999999", 0, 255, 255, true}),
    [](const auto& info) { return info.param.name; });

// Some fields show the stored value plus one. Typed numbers are therefore lowered by one before
// storing, and the maximum shown is one above the stored limit: 256 on screen is 255 in the
// record.
TEST(EditFields, RangeTextAndShownPlusOne) {
    EXPECT_EQ(rangeText(1, 23), "Range : 1 ~ 23");
    // Base item 0 with value 3 shows 4; typing 1 stores 0.
    EXPECT_EQ(storedFromShown(1), 0);
    EXPECT_EQ(storedFromShown(4), 3);
    // An upper limit of 255 still lets the largest value be typed.
    EXPECT_EQ(shownMaximum(255), 256);
    EXPECT_EQ(storedFromShown(256), 255);
}

// minus and plus are the new states of the two buttons: true switches one on, false switches it
// off, and nullopt leaves it as it is.
struct StepCase {
    const char* name;
    int value, minimum, maximum;
    bool up;
    int result;
    bool changed;
    std::optional<bool> minus, plus;
};

class Steps : public ::testing::TestWithParam<StepCase> {};

// A step away from one end switches the opposite button on again, so the result covers the buttons
// as well as the value.
TEST_P(Steps, MovesOneAndSwitchesTheButtonsAtTheEnds) {
    const StepCase& c = GetParam();
    const Step s = StepValue(c.value, c.minimum, c.maximum, c.up);
    EXPECT_EQ(s.value, c.result);
    EXPECT_EQ(s.changed, c.changed);
    EXPECT_EQ(s.minus, c.minus);
    EXPECT_EQ(s.plus, c.plus);
}

// From 9 of 10, plus gives 10 and switches itself off. Pressed again at 10 it changes nothing and
// says nothing about its own state, but minus is still switched on. The minus cases mirror this at
// the lower end.
INSTANTIATE_TEST_SUITE_P(
    Cases, Steps,
    ::testing::Values(
        StepCase{"PlusInTheMiddle", 3, 0, 10, true, 4, true, true, std::nullopt},
        StepCase{"PlusReachesTheMaximum", 9, 0, 10, true, 10, true, true, false},
        StepCase{"PlusAtTheMaximumChangesNothing", 10, 0, 10, true, 10, false, true, std::nullopt},
        StepCase{"MinusInTheMiddle", 3, 0, 10, false, 2, true, std::nullopt, true},
        StepCase{"MinusReachesTheMinimum", 2, 1, 7, false, 1, true, false, true},
        StepCase{"MinusAtTheMinimumChangesNothing", 1, 1, 7, false, 1, false, std::nullopt, true}),
    [](const auto& info) { return info.param.name; });

// levelButtons takes the value, minimum and maximum and gives a definite state for both buttons,
// where StepValue may leave one open.
TEST(Levels, ButtonsFollowTheEnds) {
    EXPECT_FALSE(levelButtons(1, 1, 7).minus);  // Driving IC at "6 V"
    EXPECT_TRUE(levelButtons(1, 1, 7).plus);
    EXPECT_FALSE(levelButtons(0, 10, 10).plus);
    EXPECT_TRUE(levelButtons(0, 10, 10).minus);
}

// The finger level is shown relative to the middle of its range: with a maximum of 10, a stored 3
// shows as 3 - 5 = -2.
TEST(Levels, Texts) {
    EXPECT_EQ(fingerLevel(3, 10), -2);
    EXPECT_EQ(fingerLevel(0, 10), -5);
    EXPECT_EQ(fingerLevel(10, 10), 5);
    EXPECT_EQ(scanIntervalText(0), "50 ms");
    EXPECT_EQ(scanIntervalText(2), "20 ms");
    EXPECT_EQ(scanIntervalText(3), "10 ms");
    EXPECT_EQ(voltageText(0), "OFF");
    EXPECT_EQ(voltageText(1), "6 V");
    EXPECT_EQ(voltageText(7), "18 V");
    EXPECT_EQ(currentText(3), "1500 mA");
    // Beyond the known texts the number shows.
    EXPECT_EQ(scanIntervalText(4), "4");
}

// Without the low bit the mode is 0, whatever 0x10 says. Going back from the index is not exact:
// 0x10 gives mode 0, and mode 0 is stored as 0x00.
TEST(Water, ModeIndexAndValues) {
    EXPECT_EQ(waterModeIndex(0x10), 0);
    EXPECT_EQ(waterModeIndex(0x01), 1);
    EXPECT_EQ(waterModeIndex(0x11), 2);
    EXPECT_EQ(waterModeValue(0), 0x00);
    EXPECT_EQ(waterModeValue(1), 0x01);
    EXPECT_EQ(waterModeValue(2), 0x11);
}

// The arguments are the edited count, whether it is the used count, the other count and the total.
// The edited field wins and its partner gives way.
TEST(PinCounts, SkipFiveUsedThirtyEightOfForty) {
    // The skip field's rule: 5 + 38 > 40, so the used count becomes 35.
    PinChange c = pinCountRule(5, false, 38, 40);
    EXPECT_EQ(c.own, 5);
    EXPECT_FALSE(c.rewriteOwn);
    ASSERT_TRUE(c.partner);
    EXPECT_EQ(*c.partner, 35);
    // The used field then sees 35 + 5 = 40: nothing more to do.
    c = pinCountRule(35, true, 5, 40);
    EXPECT_EQ(c.own, 35);
    EXPECT_FALSE(c.partner);
}

// The used count can't be 0, while the skip count can. A typed 0 becomes 1, and 1 + 3 fits into
// 40, so the partner is left alone. A typed 50 is first cut to 40, which leaves 40 - 40 = 0 for
// the partner.
TEST(PinCounts, UsedZeroBecomesOneAndAnOverlargeNumberTheTotal) {
    PinChange c = pinCountRule(0, true, 3, 40);
    EXPECT_EQ(c.own, 1);
    EXPECT_TRUE(c.rewriteOwn);
    EXPECT_FALSE(c.partner);
    c = pinCountRule(50, true, 3, 40);
    EXPECT_EQ(c.own, 40);
    EXPECT_TRUE(c.rewriteOwn);
    ASSERT_TRUE(c.partner);
    EXPECT_EQ(*c.partner, 0);
}

// Address 0 is raised to 1, and the second argument is the highest address allowed.
TEST(Interface, I2cAddressClamps) {
    EXPECT_EQ(i2cAddressRule(0xFF, 0x7F).value, 0x7F);
    EXPECT_TRUE(i2cAddressRule(0xFF, 0x7F).rewrite);
    EXPECT_EQ(i2cAddressRule(0, 0x7F).value, 1);
    EXPECT_TRUE(i2cAddressRule(0, 0x7F).rewrite);
    EXPECT_EQ(i2cAddressRule(0x41, 0x7F).value, 0x41);
    EXPECT_FALSE(i2cAddressRule(0x41, 0x7F).rewrite);
}

// The percentage is held between 2 and 5: 9 falls to 5, 1 rises to 2, and 3 stays without a
// rewrite.
TEST(Coordinate, InwardPercentage) {
    EXPECT_EQ(inwardRule(9).value, 5);
    EXPECT_EQ(inwardRule(1).value, 2);
    EXPECT_EQ(inwardRule(3).value, 3);
    EXPECT_FALSE(inwardRule(3).rewrite);
}

// The four fields are X minimum, X maximum, Y minimum and Y maximum, in the order of c.word. Each
// word's upperLimit serves here as the value to fall back to, not as a bound.
TEST(Coordinate, RangeFieldsFallBackToTheSecondField) {
    KVCoordinate c{};
    c.word[0].upperLimit = 10;
    c.word[1].upperLimit = 2000;
    c.word[2].upperLimit = 20;
    c.word[3].upperLimit = 1900;
    // X min 2100 is restored to 10; X max 1800 is then above it and stays.
    const int fields[4] = {2100, 1800, 30, 40};
    // X has its minimum above its maximum, 2100 over 1800, and the minimum gives way. Y is in
    // order, so 30 and 40 are stored as typed.
    storeCoordinateRange(c, fields);
    EXPECT_EQ(c.word[0].value, 10);
    EXPECT_EQ(c.word[1].value, 1800);
    EXPECT_EQ(c.word[2].value, 30);
    EXPECT_EQ(c.word[3].value, 40);
    // A maximum below its minimum gives both their second fields.
    const int swapped[4] = {500, 100, 2048, 2047};
    // Both minimums are above their maximums: 500 over 100 and 2048 over 2047. They go back to 10
    // and 20, after which the maximums 100 and 2047 are above them and are kept.
    storeCoordinateRange(c, swapped);
    EXPECT_EQ(c.word[0].value, 10);
    EXPECT_EQ(c.word[1].value, 100);
    EXPECT_EQ(c.word[2].value, 20);
    EXPECT_EQ(c.word[3].value, 2047);
}

// In 0x2B, binary 0010 1011, bits 1 to 3 read 101, which is level 5. Storing level 3 gives 0010
// 0110: 011 in those bits, 0x20 kept and bit 0 cleared.
TEST(Coordinate, EdgeCompensation) {
    EXPECT_EQ(edgeLevel(0x2B), 5);
    EXPECT_EQ(edgeStored(0x2B, 3), 0x26);
}

}  // namespace
}  // namespace kv::params
