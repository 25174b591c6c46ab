// Parsers of the two firmware file kinds. Each reads from a seekable stream and fails on
// the first fault; the images it filled are then not to be used.
#pragma once

#include <istream>

#include "common/prompts.h"
#include "firmware/firmware_image.h"

namespace kv::firmware {

// No controller's flash holds more than this: an image announcing more is refused before
// anything is allocated for it.
inline constexpr uint32_t kMaxImageBytes = 4u * 1024 * 1024;

// Asked when an image's head version is newer than this program knows (Yes goes on).
inline constexpr int kNewestHeadVersion = 16;
inline constexpr const char* kHeadVersionQuestion =
    "This AP is only support Head Version under %d. Do you want to continue?";
inline constexpr const char* kHeaderFlagMessage = "This AP cannot support KVF header flag.";
inline constexpr const char* kWarningCaption = "Warning";

// Why a file was refused (the first fault found).
enum class FirmwareFault {
    None,
    NotOpened,    // the file could not be opened
    NotFirmware,  // no "KVFF" magic
    HeaderChecksum,
    HeadVersionDeclined,  // the user answered No to the head-version question
    ExtendedChecksum,
    UnsupportedFlags,
    Truncated,  // the file ends before the data or checksum the header announces
    NotAPair,   // combined file: the second image is not the first one's slave
    DataChecksum,
    NoData,    // an image holds no byte to program
    TooLarge,  // an image announces more than any controller's flash holds (kMaxImageBytes)
};

const char* faultText(FirmwareFault fault);

// A programming file: one image.
bool parseProgrammingFile(std::istream& in, Prompts& prompts, FirmwareImage& image,
                          FirmwareFault* fault = nullptr);

// A combined file: a master image followed by its slave image.
bool parseCombinedFile(std::istream& in, Prompts& prompts, FirmwareImage& master,
                       FirmwareImage& slave, FirmwareFault* fault = nullptr);

}  // namespace kv::firmware
