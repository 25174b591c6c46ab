/*
 * Loads a firmware file into the two image slots. LoadFirmwareFile takes a chosen or previously
 * set name, lets its last letter select the parser, and publishes the data pointer only after
 * parsing and the empty-data check have passed.
 */
#include "firmware/firmware_loader.h"

#include "kvplatform/files.h"

namespace kv::firmware {

bool isProgrammingFileName(const std::string& name) {
    return !name.empty() && (name.back() == 'F' || name.back() == 'f');
}

void FirmwareLoader::resetSlots() {
    slots_ = {};
    // The pointer aims into slot 0, whose data has just been released.
    programData_ = nullptr;
}

bool FirmwareLoader::LoadFirmwareFile(bool ask) {
    if (ask) {
        fileName_.clear();
        const auto chosen = prompts_.chooseOpenFile(
            {kFirmwareFilterName, kFirmwareFilterPattern, kFirmwareDefaultExtension, folder_});
        if (chosen) fileName_ = *chosen;
    }
    std::unique_ptr<std::istream> file;
    if (!fileName_.empty()) file = platform::openInputFile(fileName_);
    if (!file) {
        resetSlots();
        fault_ = FirmwareFault::NotOpened;
        return false;
    }
    resetSlots();
    combined_ = false;
    bool ok;
    if (isProgrammingFileName(fileName_)) {
        ok = parseProgrammingFile(*file, prompts_, slots_[0], &fault_);
    } else {
        // The parser takes the master first, so slot 1 is passed before slot 0.
        ok = parseCombinedFile(*file, prompts_, slots_[1], slots_[0], &fault_);
        combined_ = ok;
    }
    file.reset();
    // An image without data has no block to program.
    if (ok && (slots_[0].data.empty() || (combined_ && slots_[1].data.empty()))) {
        fault_ = FirmwareFault::NoData;
        ok = false;
    }
    if (!ok) {
        combined_ = false;
        // A parser may have filled a slot before it met the fault.
        resetSlots();
        return false;
    }
    programData_ = &slots_[0].data;
    const auto slash = fileName_.rfind('/');
    // "/a/b.kvf" gives "/a"; a name without a slash gives an empty folder.
    folder_ = slash == std::string::npos ? std::string() : fileName_.substr(0, slash);
    return true;
}

}  // namespace kv::firmware
