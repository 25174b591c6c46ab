// Appending records to a file that several programs append to at once (a results journal):
// the writers take turns on a lock of the file, so records of two writers never mix and an
// existing record is never rewritten. A record that could not be written whole (a full
// disk) is taken back, and one that follows a line cut short starts on a line of its own.
// Only a regular file is appended to: never a link planted at the name, never a FIFO.
#pragma once

#include <string>

namespace kv::platform {

// Opens a regular file for appending, creating it when needed (a descriptor to close, or -1
// with the reason in error). A link or anything but a regular file at path is refused.
int openAppendFile(const std::string& path, std::string& error);

// Appends text as it is to the file opened so (a log); false with the reason in error.
bool appendText(const std::string& path, const std::string& text, std::string& error);

// Appends the record (a complete line, its line end included) to path, creating the file
// when needed. False with the reason in error.
bool appendRecord(const std::string& path, const std::string& record, std::string& error);

}  // namespace kv::platform
