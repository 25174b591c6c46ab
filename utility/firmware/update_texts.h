// The texts of a firmware update, in the two forms the engine reports in: the Field Update
// page's status line and the process page's list.
#pragma once

#include <cstdint>
#include <string>

namespace kv::firmware {

enum class OutputForm { FieldUpdate, Production };

enum class UpdateText {
    Idle,  // the empty result line
    ProductMismatch,
    ScanOffFailed,
    RouteFailed,
    BootEntryFailed,
    FindingBootDevice,
    NoBootDevice,
    BufferSizeFailed,
    BlockSizeFailed,
    NewBootFailed,
    Programming,      // with the time since the start
    ProgramFinished,  // with the time since the start
    WriteFailed,      // with the code of the failed block
    UpdateFailed,     // the process page's result lines
    UpdateSucceeded,
};

// The text as the form shows it; elapsedMs and code fill the texts that carry them.
std::string updateText(OutputForm form, UpdateText text, uint64_t elapsedMs = 0, int code = 0);

// The master image's version line of the page: "KV File Version : " and the image name.
inline constexpr const char* kFileVersionPrefix = "KV File Version : ";
inline constexpr const char* kFileVersionEmpty = "KV File Version :";

}  // namespace kv::firmware
