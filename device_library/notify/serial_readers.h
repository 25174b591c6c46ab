// One reader thread per serial controller. It takes every byte that arrives on the slot's
// port: while the slot's plug-and-play test is active the bytes go to the identification
// matcher, otherwise to the slot's own record assembler, so two ports never mix bytes. A
// reader whose line goes ends and marks the slot's handle lost.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <thread>

#include "core/library_state.h"
#include "kv_notify.h"
#include "notify/stop_signal.h"

namespace kv::notify {

class SerialReaders {
  public:
    using RecordHandler = std::function<void(const KVTouchRecord& record, Handle device)>;

    explicit SerialReaders(RecordHandler handler) : handler_(std::move(handler)) {}
    ~SerialReaders() { stopAll(); }

    // Starts a reader for the slot (caller's thread); false when one runs already.
    bool start(platform::Backend& io, int slot, Handle handle, uint8_t seriesFlags, PnpTest& test);
    // Sets the slot's stop request and waits for its reader to end.
    void stop(int slot);
    void stopAll();
    bool running(int slot);
    // The handle the slot's reader reads, or read until its line went (-1 when none runs).
    Handle handleOf(int slot);

  private:
    struct Reader {
        std::thread thread;
        StopSignal stop;
        Handle handle = kNoHandle;
    };
    void run(platform::Backend& io, int slot, Handle handle, uint8_t seriesFlags, PnpTest& test);

    RecordHandler handler_;
    std::mutex lock_;  // the thread objects; stop() may come from any library thread
    std::array<Reader, kSlotCount> readers_;
};

}  // namespace kv::notify
