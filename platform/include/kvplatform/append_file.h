// Appending records to a file that several programs append to at once (a results journal):
// each record goes out in one write on a file opened for appending, so records of two
// writers never mix and an existing record is never rewritten.
#pragma once

#include <string>

namespace kv::platform {

// Appends the record (a complete line, its line end included) to path, creating the file
// when needed. False with the system's reason in error.
bool appendRecord(const std::string& path, const std::string& record, std::string& error);

}  // namespace kv::platform
