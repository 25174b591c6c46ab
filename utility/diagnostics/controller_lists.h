// The controllers "QTXUtility.ini" beside the program names for special treatment: the
// sensor check's special model, the orientation exception list and the environment-reference
// exception list. All three are empty unless the file fills them.
//
//   [Sensor Check Special Model]
//   Model = <model text>            both texts must match in full, and the eighth
//   Panel = <panel information>     character of the firmware version text be "1"
//
//   [Orientation Exception List]
//   Controllers = 3500 * 2 5, 4100 * * 7
//
//   [Environment Reference Exception List]
//   Controllers = 3500 1 2 *
//
// A controller entry is the product number, major version, minor version and variant
// ("*" takes any); entries are separated by commas.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "binding/device_access.h"

namespace kv::platform {
class PrivateProfile;
}

namespace kv::diag {

inline constexpr const char* kSpecialModelSection = "Sensor Check Special Model";
inline constexpr const char* kOrientationExceptionSection = "Orientation Exception List";
inline constexpr const char* kReferenceExceptionSection = "Environment Reference Exception List";

struct ControllerPattern {
    int product = 0;
    std::optional<int> major, minor, variant;  // none: any
    bool matches(const KVFirmwareInfo& info) const;
    bool operator==(const ControllerPattern&) const = default;
};

// "3500 * 2 5, 4100 * * 7": the entries that read as four fields; others are skipped.
std::vector<ControllerPattern> parseControllerList(const std::string& text);

struct ControllerLists {
    std::string specialModel, specialPanel;  // empty: no special model
    std::vector<ControllerPattern> orientationExceptions, referenceExceptions;

    // The sensor check's special model: model text, panel information text and the eighth
    // character of the master's version text.
    bool specialModelOf(const binding::DeviceAccess& device) const;
    bool orientationException(const KVFirmwareInfo& info) const;
    bool referenceException(const KVFirmwareInfo& info) const;
};

ControllerLists readControllerLists(const platform::PrivateProfile* file);
// The same from "QTXUtility.ini" in programFolder; empty lists without the file.
ControllerLists loadControllerLists(const std::string& programFolder);

}  // namespace kv::diag
