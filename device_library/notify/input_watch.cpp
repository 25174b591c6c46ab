#include "notify/input_watch.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "kvplatform/ids.h"

namespace kv::notify {
namespace {

// How long a reader waits for one report before it looks at its stop request again.
constexpr int kReadMs = 50;
// A device that keeps failing is not reopened more often than this.
constexpr auto kRescanPause = std::chrono::milliseconds(500);

}  // namespace

void InputWatch::start(platform::Backend& io, ReportHandler handler) {
    stop();
    io_ = &io;
    handler_ = std::move(handler);
    stopping_ = false;
    rescan_ = true;
    readerEnded_ = false;
    notices_ = io.registerNotices(platform::NoticeClass::Hid,
                                  [this](int event, const platform::DeviceNotice&) {
                                      if (event == platform::kEventArrival) rescan();
                                  });
    supervisor_ = std::thread([this] { supervise(); });
}

void InputWatch::stop() {
    if (!supervisor_.joinable()) return;
    // No notice may reach a watch that is going away.
    if (notices_) io_->unregisterNotices(notices_);
    notices_ = 0;
    stopping_ = true;
    wake(false);
    supervisor_.join();
}

void InputWatch::rescan() {
    wake(true);
}

void InputWatch::wake(bool rescan) {
    {
        std::lock_guard guard(lock_);
        if (rescan)
            rescan_ = true;
        else
            readerEnded_ = true;
    }
    woken_.notify_all();
}

void InputWatch::supervise() {
    auto lastSync = std::chrono::steady_clock::time_point{};
    while (!stopping_) {
        {
            std::unique_lock guard(lock_);
            woken_.wait(guard, [this] { return stopping_ || rescan_ || readerEnded_; });
            if (stopping_) break;
            const bool ended = readerEnded_;
            readerEnded_ = false;
            // A lost device is looked for again after a pause; an arrival at once.
            if (ended && !rescan_) rescan_ = true;
            const auto next = lastSync + kRescanPause;
            if (ended && woken_.wait_until(guard, next, [this] { return stopping_.load(); })) break;
            rescan_ = false;
        }
        lastSync = std::chrono::steady_clock::now();
        sync();
    }
    for (auto& r : readers_) {
        r->thread.join();
        io_->close(r->source.handle);
    }
    readers_.clear();
}

void InputWatch::sync() {
    // Readers whose device went away are done.
    for (auto it = readers_.begin(); it != readers_.end();) {
        if (!(*it)->ended) {
            ++it;
            continue;
        }
        (*it)->thread.join();
        io_->close((*it)->source.handle);
        it = readers_.erase(it);
    }
    for (const auto& itf : io_->listHid(platform::kVendorId)) {
        if (stopping_) return;
        const bool watched = std::any_of(readers_.begin(), readers_.end(),
                                         [&](const auto& r) { return r->source.path == itf.path; });
        if (watched) continue;
        // Input reports are read beside the program's own exchanges with the device.
        const platform::Handle h = io_->openHidInput(itf.path);
        if (h == platform::kNoHandle) continue;
        auto reader = std::make_unique<Reader>();
        reader->source = {++lastId_, h, itf.path, itf.parentId};
        Reader* raw = reader.get();
        reader->thread = std::thread([this, raw] { read(*raw); });
        readers_.push_back(std::move(reader));
    }
}

void InputWatch::read(Reader& reader) {
    std::array<uint8_t, 512> report;
    while (!stopping_) {
        const int n =
            io_->hidReadInput(reader.source.handle, report.data(), report.size(), kReadMs);
        if (n < 0) break;
        if (n > 0) handler_(reader.source, report.data(), static_cast<size_t>(n));
    }
    reader.ended = true;
    if (!stopping_) wake(false);
}

}  // namespace kv::notify
