// Input reports of the USB controllers. Like the system's raw input for touch screens, the
// watch reads every HID interface of the vendor that is present, whether or not the library
// has opened it: a supervisor thread keeps one reader thread per interface, each on a handle
// of its own, and looks again whenever a HID device arrives or a reader loses its device.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvplatform/backend.h"

namespace kv::notify {

struct InputSource {
    uint64_t id = 0;                                // never the same for two opens
    platform::Handle handle = platform::kNoHandle;  // the watch's own handle
    std::string path;                               // the interface's path
    std::string parentId;                           // its USB parent
};

class InputWatch {
  public:
    using ReportHandler =
        std::function<void(const InputSource& source, const uint8_t* report, size_t length)>;

    ~InputWatch() { stop(); }
    void start(platform::Backend& io, ReportHandler handler);
    // Ends the supervisor and every reader; none runs once it returns.
    void stop();
    // Asks the supervisor to list the interfaces again (any thread).
    void rescan();

  private:
    struct Reader {
        InputSource source;
        std::thread thread;
        std::atomic<bool> ended{false};
    };

    void supervise();
    void sync();
    void read(Reader& reader);
    void wake(bool rescan);

    platform::Backend* io_ = nullptr;
    ReportHandler handler_;
    std::thread supervisor_;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::condition_variable woken_;
    bool rescan_ = false;
    bool readerEnded_ = false;
    uintptr_t notices_ = 0;
    std::vector<std::unique_ptr<Reader>> readers_;  // the supervisor's own
    uint64_t lastId_ = 0;                           // the supervisor's own
};

}  // namespace kv::notify
