/*
 * Turns a status value into the line shown to the user. forms() supplies the wording for both
 * output forms, and updateText() picks one and fills in its values. The arguments come from a
 * second switch, so the placeholders in a wording must agree with the group its value belongs to
 * there.
 */
#include "firmware/update_texts.h"

#include <cstdio>

namespace kv::firmware {
namespace {

// Both pointers refer to string literals, so the pair can be returned by value and its texts stay
// valid.
struct Forms {
    const char* fieldUpdate;
    const char* production;
};

Forms forms(UpdateText text) {
    switch (text) {
        case UpdateText::Idle:
            return {" Result :", ""};
        case UpdateText::ProductMismatch:
            return {" Error : Product number or Sub Type not match.", "Product number not match."};
        case UpdateText::ScanOffFailed:
            return {" Error : Send 0xF0 Command Failed.", "0xF0 Command Failed."};
        case UpdateText::RouteFailed:
            return {" Error : Send 0xF4 command Failed.", "0xF4 Command Failed."};
        case UpdateText::BootEntryFailed:
            return {" Error : Send 0xFF command Failed.", "0xFF Command Failed."};
        case UpdateText::FindingBootDevice:
            return {" Result : Find Boot Device. Please wait...", "Find Boot Device. Please wait."};
        case UpdateText::NoBootDevice:
            return {" Error : No Boot Device Detected.", "Error : No Boot Device."};
        case UpdateText::BufferSizeFailed:
            return {" Error : Send 0xD3 command Failed.", "0xD3 command Failed."};
        case UpdateText::BlockSizeFailed:
            return {" Error : Send 0xD2 command Failed.", "0xD2 command Failed."};
        case UpdateText::ReportLengthZero:
            return {" Error : Report length 0 from the controller.", "Report length 0."};
        case UpdateText::BlockSizeUnusable:
            return {" Error : Block size %d not usable.", "Block size %d not usable."};
        case UpdateText::TooManyBlocks:
            return {" Error : Image needs more than 65536 blocks.",
                    "Image needs more than 65536 blocks."};
        case UpdateText::NewBootFailed:
            return {" Error : Send 0xD4 command Failed.", "0xD4 command Failed."};
        case UpdateText::Programming:
            return {" Result : Now Programing. Please Wait %d.%03d(s)",
                    "Programing. Please Wait %d.%03d(s)"};
        // The production wording has no placeholders. It still goes through snprintf with the two
        // time values, which ignores surplus arguments.
        case UpdateText::ProgramFinished:
            return {" Result : Programing finish. %d.%03d(s)", "Programing finish."};
        case UpdateText::WriteFailed:
            return {" Error : Write Data Failed. 0x%02X", "Write Data Failed. 0x%02X"};
        case UpdateText::FileRefused:
            return {" Error : Load Firmware Failed (%s).", "Load Firmware Failed (%s)."};
        case UpdateText::StillInBootLoader:
            return {" Error : Device still in Boot Mode. Firmware not started.",
                    "Device still in Boot Mode."};
        case UpdateText::MissingEntry:
            return {" Error : KV_Standard lacks %s.", "KV_Standard lacks %s."};
        case UpdateText::UpdateFailed:
            return {"", "Firmware Update Failed."};
        case UpdateText::UpdateSucceeded:
            return {"", "Firmware Update Success."};
    }
    // Reached only by a value that none of the cases lists.
    return {"", ""};
}

}  // namespace

std::string updateText(OutputForm form, UpdateText text, uint64_t elapsedMs, int code,
                       const std::string& detail) {
    const Forms f = forms(text);
    const char* format = form == OutputForm::FieldUpdate ? f.fieldUpdate : f.production;
    // snprintf cuts a longer line at 159 characters and still terminates it, which matters for the
    // texts that take a detail of open length.
    char buffer[160];
    switch (text) {
        case UpdateText::Programming:
        case UpdateText::ProgramFinished:
            // 12045 ms becomes 12 and 45 and prints as 12.045; without the zero padding it would
            // read 12.45.
            std::snprintf(buffer, sizeof buffer, format, static_cast<int>(elapsedMs / 1000),
                          static_cast<int>(elapsedMs % 1000));
            return buffer;
        case UpdateText::WriteFailed:
        case UpdateText::BlockSizeUnusable:
            // One int serves both wordings: a write result of 5 prints as 0x05, while a block size
            // prints in decimal.
            std::snprintf(buffer, sizeof buffer, format, code);
            return buffer;
        case UpdateText::FileRefused:
        case UpdateText::MissingEntry:
            std::snprintf(buffer, sizeof buffer, format, detail.c_str());
            return buffer;
        default:
            // Returned without formatting, so a new wording with a placeholder needs its value
            // added to a case above, or the placeholder itself would be shown.
            return format;
    }
}

}  // namespace kv::firmware
