// Choosing and opening a parameter file for reading.
#pragma once

#include <istream>
#include <memory>
#include <string>

#include "common/prompts.h"

namespace kv::params {

inline constexpr const char* kParameterFilterName = "Korvanta Parameter";
inline constexpr const char* kParameterFilterPattern = "*.kvp";
inline constexpr const char* kParameterDefaultExtension = "kvp";

// The parameter file name shared by the open and save dialogs, and the folder of the last
// file used (the KVPPath setting).
struct ParameterFileLocation {
    std::string fileName;
    std::string folder;
};

// With ask, the user chooses the file first (the name is emptied; cancel gives no file).
// Opens the file name for binary reading (only a regular file opens); when that works the
// folder becomes the name without its last component.
std::unique_ptr<std::istream> OpenParameterFile(bool ask, ParameterFileLocation& where,
                                                Prompts& prompts);

// The request for the open and save dialogs of parameter files.
FileDialogRequest parameterFileDialog(const ParameterFileLocation& where);

}  // namespace kv::params
