// Runs kvsim as a child process for end-to-end tests and stops it at the end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kvtest {

class KvsimProcess {
  public:
    KvsimProcess() = default;
    ~KvsimProcess() { stop(); }
    KvsimProcess(const KvsimProcess&) = delete;
    KvsimProcess& operator=(const KvsimProcess&) = delete;

    // kvsim --serial ARGS...: returns the pty path it prints first ("" on failure).
    std::string startSerial(const std::vector<std::string>& args = {});
    // kvsim --usbip ARGS...: returns the "127.0.0.1:PORT BUSID" line it prints first.
    std::string startUsbip(const std::vector<std::string>& args = {});
    // kvsim --hid|--driver --socket PATH ARGS...: waits until the socket exists.
    bool startSocket(const std::string& kind, const std::string& socketPath,
                     const std::vector<std::string>& args = {});
    void stop();
    pid_t pid() const { return pid_; }

    // Path of the kvsim program (env KVSIM, set by the test set-up).
    static std::string program();

  private:
    bool spawn(const std::vector<std::string>& args, int* stdoutFd);
    std::string startWithFirstLine(const std::string& mode, const std::vector<std::string>& args);
    pid_t pid_ = -1;
    int out_ = -1;
};

// A fresh temporary folder, removed with its contents at destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// For a program that is not run by the test set-up (a benchmark): settings, data, cache and
// runtime folders below root, no serial port of the machine, and the offscreen platform
// unless one is set.
void useOwnFolders(const std::string& root);

}  // namespace kvtest
