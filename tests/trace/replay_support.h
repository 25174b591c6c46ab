// kvsim --replay as a child process whose exit code and messages the test reads.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "text_files.h"

namespace kvtest {

class ReplayServer {
  public:
    ~ReplayServer();
    // kvsim --replay TRACE --socket SOCKET ARGS...: true once the socket exists; false
    // when kvsim ended first (its exit code and messages are then at hand).
    bool start(const std::string& trace, const std::string& socket,
               const std::vector<std::string>& args = {});
    // kvsim --replay TRACE of a serial trace: the pty path it prints ("" when it ended).
    std::string startSerial(const std::string& trace, const std::string& folder);
    // Ends kvsim (SIGTERM unless it ended by itself) and returns its exit code.
    int finish();
    // What kvsim wrote to standard error.
    std::string messages() const;

  private:
    bool spawn(const std::vector<std::string>& args, const std::string& errorFile, int* out);
    bool ended();

    pid_t pid_ = -1;
    int code_ = -1;
    std::string errorFile_;
};

}  // namespace kvtest
