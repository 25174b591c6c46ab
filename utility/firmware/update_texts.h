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
    ReportLengthZero,   // output reports announced without a length
    BlockSizeUnusable,  // with the block size: it splits into no whole data command or report
    TooManyBlocks,      // the image needs more blocks than the start command can number
    NewBootFailed,
    Programming,        // with the time since the start
    ProgramFinished,    // with the time since the start
    WriteFailed,        // with the code of the failed block
    FileRefused,        // the file did not load; with the reason
    StillInBootLoader,  // the controller still runs its boot loader after the update
    MissingEntry,       // the library lacks an export the update needs; with its name
    UpdateFailed,       // the process page's result lines
    UpdateSucceeded,
};

// The text as the form shows it; elapsedMs, code and detail fill the texts that carry them.
// Times show as seconds with three digits of milliseconds.
std::string updateText(OutputForm form, UpdateText text, uint64_t elapsedMs = 0, int code = 0,
                       const std::string& detail = {});

// The master image's version line of the page: "KV File Version : " and the image name.
inline constexpr const char* kFileVersionPrefix = "KV File Version : ";
inline constexpr const char* kFileVersionEmpty = "KV File Version :";

}  // namespace kv::firmware
