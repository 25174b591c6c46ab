// The log's text file: 8-bit text appended as it is formatted, line ends as written.
#pragma once

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "kvplatform/append_file.h"

namespace kv::debug {

class LogFile {
  public:
    LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile() { close(); }

    // Opens for appending; false when the file cannot be created.
    bool open(const std::string& path) {
        close();
        // Never through a planted link, never waiting for a FIFO's reader.
        std::string error;
        const int fd = platform::openAppendFile(path, error);
        if (fd < 0) return false;
        file_ = ::fdopen(fd, "ab");
        if (!file_) ::close(fd);
        return file_ != nullptr;
    }
    void close() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }
    bool isOpen() const { return file_ != nullptr; }

    __attribute__((format(printf, 2, 3))) void print(const char* format, ...) {
        if (!file_) return;
        va_list args;
        va_start(args, format);
        std::vfprintf(file_, format, args);
        va_end(args);
    }

  private:
    std::FILE* file_ = nullptr;
};

}  // namespace kv::debug
