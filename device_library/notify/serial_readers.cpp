#include "notify/serial_readers.h"

#include <array>

#include "notify/pnp_matcher.h"
#include "notify/serial_assembler.h"

namespace kv::notify {
namespace {

constexpr size_t kReadSize = 300;
// A port read waits out the line's read time-out; these pauses only keep a port that
// answers at once (nothing there, or failing) from spinning.
constexpr int kIdlePauseMs = 2;
constexpr int kFailurePauseMs = 50;
// A line that fails this many reads in a row has gone: a terminal that hung up (a pty
// whose other end closed, a USB adapter pulled out) never reads again. A silent line
// reads nothing without failing.
constexpr int kFailuresOfALostLine = 3;

}  // namespace

bool SerialReaders::start(platform::Backend& io, int slot, Handle handle, uint8_t seriesFlags,
                          PnpTest& test) {
    if (slot < 0 || slot >= kSlotCount) return false;
    std::lock_guard guard(lock_);
    Reader& r = readers_[slot];
    if (r.thread.joinable()) {
        if (test.readerRunning) return false;
        r.thread.join();  // ended on its own earlier
    }
    r.stop.reset();
    r.handle = handle;
    test.lostLine = kNoHandle;
    test.readerRunning = true;
    r.thread = std::thread([this, &io, slot, handle, seriesFlags, &test] {
        run(io, slot, handle, seriesFlags, test);
    });
    return true;
}

void SerialReaders::stop(int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    std::lock_guard guard(lock_);
    Reader& r = readers_[slot];
    if (!r.thread.joinable()) return;
    r.stop.set();
    r.thread.join();
    r.handle = kNoHandle;
}

void SerialReaders::stopAll() {
    for (int i = 0; i < kSlotCount; ++i) stop(i);
}

bool SerialReaders::running(int slot) {
    std::lock_guard guard(lock_);
    return slot >= 0 && slot < kSlotCount && readers_[slot].thread.joinable();
}

Handle SerialReaders::handleOf(int slot) {
    std::lock_guard guard(lock_);
    return slot >= 0 && slot < kSlotCount && readers_[slot].thread.joinable()
               ? readers_[slot].handle
               : kNoHandle;
}

void SerialReaders::run(platform::Backend& io, int slot, Handle handle, uint8_t seriesFlags,
                        PnpTest& test) {
    StopSignal& stop = readers_[slot].stop;
    SerialAssembler assembler(seriesFlags);
    PnpMatcher matcher;
    std::array<uint8_t, kReadSize> bytes;
    const auto deliver = [&](const KVTouchRecord& record) { handler_(record, handle); };
    unsigned matching = test.started;  // the test the matcher's position belongs to
    int failures = 0;
    while (!stop.isSet()) {
        const int n = io.serialRead(handle, bytes.data(), bytes.size());
        if (n < 0 && ++failures >= kFailuresOfALostLine) {
            // The controller has left: the library closes the handle at its next use.
            test.lostLine = handle;
            break;
        }
        if (n >= 0) failures = 0;
        if (n <= 0) {
            stop.waitFor(n < 0 ? kFailurePauseMs : kIdlePauseMs);
            continue;
        }
        if (test.active) {
            assembler.reset();
            if (test.started != matching) {
                matcher.reset();
                matching = test.started;
            }
            matcher.feed(bytes.data(), static_cast<size_t>(n), seriesFlags, test.result);
        } else {
            matcher.reset();
            assembler.feed(bytes.data(), static_cast<size_t>(n), deliver);
        }
    }
    test.readerRunning = false;
}

}  // namespace kv::notify
