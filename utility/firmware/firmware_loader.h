// The firmware loader: the chosen firmware file, its folder and the two image slots.
// Slot 0 holds the image of a programming file or the slave image of a combined file;
// slot 1 holds the master image of a combined file.
#pragma once

#include <array>
#include <string>

#include "common/prompts.h"
#include "firmware/firmware_image.h"
#include "firmware/firmware_parser.h"

namespace kv::firmware {

inline constexpr const char* kFirmwareFilterName = "Korvanta Firmware";
inline constexpr const char* kFirmwareFilterPattern = "*.kvc;*.kvf";
inline constexpr const char* kFirmwareDefaultExtension = "kvf";

class FirmwareLoader {
  public:
    explicit FirmwareLoader(Prompts& prompts) : prompts_(prompts) {}

    // With ask, the user chooses the file first (a cancelled dialog leaves no name and the
    // load fails). A name ending in "F" or "f" is a programming file, any other a combined
    // file. True when the file was opened and parsed; after a failure both slots are empty.
    bool LoadFirmwareFile(bool ask);

    const std::string& FirmwareImageName(int slot) const { return slots_.at(slot).name; }

    // Empties both slots and releases their data.
    void resetSlots();

    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string name) { fileName_ = std::move(name); }
    // Initialised from and written back to the KVFPath setting by the caller.
    const std::string& folder() const { return folder_; }
    void setFolder(std::string folder) { folder_ = std::move(folder); }

    bool combined() const { return combined_; }
    const FirmwareImage& slot(int index) const { return slots_.at(index); }
    // The data of the image to be programmed (slot 0), null when nothing is loaded.
    const std::vector<uint8_t>* programData() const { return programData_; }
    // Why the last load failed (None after a success).
    FirmwareFault lastFault() const { return fault_; }

  private:
    Prompts& prompts_;
    std::string fileName_;
    std::string folder_;
    bool combined_ = false;
    std::array<FirmwareImage, 2> slots_;
    const std::vector<uint8_t>* programData_ = nullptr;
    FirmwareFault fault_ = FirmwareFault::None;
};

// True when the file name marks a programming file (last character "F" or "f").
bool isProgrammingFileName(const std::string& name);

}  // namespace kv::firmware
