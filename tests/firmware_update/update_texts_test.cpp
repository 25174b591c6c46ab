// The texts of both output forms, byte for byte.
#include "firmware/update_texts.h"

#include <gtest/gtest.h>

namespace kv::firmware {
namespace {

// Covers the texts that carry neither time nor code. Neither form can be made from the other by
// cutting the prefix: NoBootDevice keeps "Error :" in production, and ProductMismatch loses "or
// Sub Type" there.
TEST(UpdateTexts, BothForms) {
    struct Case {
        UpdateText text;
        const char* fieldUpdate;
        const char* production;
    };
    const Case cases[] = {
        {UpdateText::ProductMismatch, " Error : Product number or Sub Type not match.",
         "Product number not match."},
        {UpdateText::ScanOffFailed, " Error : Send 0xF0 Command Failed.", "0xF0 Command Failed."},
        {UpdateText::RouteFailed, " Error : Send 0xF4 command Failed.", "0xF4 Command Failed."},
        {UpdateText::BootEntryFailed, " Error : Send 0xFF command Failed.", "0xFF Command Failed."},
        {UpdateText::FindingBootDevice, " Result : Find Boot Device. Please wait...",
         "Find Boot Device. Please wait."},
        {UpdateText::NoBootDevice, " Error : No Boot Device Detected.", "Error : No Boot Device."},
        {UpdateText::BufferSizeFailed, " Error : Send 0xD3 command Failed.",
         "0xD3 command Failed."},
        {UpdateText::BlockSizeFailed, " Error : Send 0xD2 command Failed.", "0xD2 command Failed."},
        {UpdateText::NewBootFailed, " Error : Send 0xD4 command Failed.", "0xD4 command Failed."},
    };
    // EXPECT rather than ASSERT, so one wrong text does not hide the rows after it.
    for (const auto& c : cases) {
        EXPECT_EQ(updateText(OutputForm::FieldUpdate, c.text), c.fieldUpdate);
        EXPECT_EQ(updateText(OutputForm::Production, c.text), c.production);
    }
}

// The third argument is a time in milliseconds, the fourth a command byte. 12034 splits into 12
// seconds and a rest of 34, written as "12.034".
TEST(UpdateTexts, TimesAndCodes) {
    EXPECT_EQ(updateText(OutputForm::FieldUpdate, UpdateText::Programming, 12034),
              " Result : Now Programing. Please Wait 12.034(s)");
    EXPECT_EQ(updateText(OutputForm::Production, UpdateText::Programming, 1500),
              "Programing. Please Wait 1.500(s)");
    EXPECT_EQ(updateText(OutputForm::FieldUpdate, UpdateText::ProgramFinished, 2005),
              " Result : Programing finish. 2.005(s)");
    // The rest of 50 ms must be padded to three digits; unpadded, it would read as 1.50 seconds.
    EXPECT_EQ(updateText(OutputForm::FieldUpdate, UpdateText::ProgramFinished, 1050),
              " Result : Programing finish. 1.050(s)");
    // Below one second the leading zero stays, and two zeros pad the 7.
    EXPECT_EQ(updateText(OutputForm::Production, UpdateText::Programming, 7),
              "Programing. Please Wait 0.007(s)");
    // The production form leaves the time out even though one is passed.
    EXPECT_EQ(updateText(OutputForm::Production, UpdateText::ProgramFinished, 2005),
              "Programing finish.");
    // The 0 only fills the time's place to reach the code, which appears as "0x" and two
    // upper-case hex digits.
    EXPECT_EQ(updateText(OutputForm::FieldUpdate, UpdateText::WriteFailed, 0, 0xD1),
              " Error : Write Data Failed. 0xD1");
    EXPECT_EQ(updateText(OutputForm::Production, UpdateText::WriteFailed, 0, 0xD0),
              "Write Data Failed. 0xD0");
}

}  // namespace
}  // namespace kv::firmware
