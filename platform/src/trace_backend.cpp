#include "trace_backend.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "kvplatform/append_file.h"
#include "kvplatform/trace_record.h"

namespace kv::platform {
namespace {

// UTC with microseconds, cut off rather than rounded: 1234567 ns prints as .001234. gmtime_r fills
// a local tm, so threads do not share a buffer.
std::string now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    gmtime_r(&ts.tv_sec, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ts.tv_nsec / 1000);
    return text;
}

std::vector<uint8_t> copy(const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    // A null pointer gives no bytes whatever the length says, so callers may pass their arguments
    // on unchecked.
    return p ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>();
}

class TracingBackend final : public Backend {
  public:
    TracingBackend(std::unique_ptr<Backend> inner, int fd) : inner_(std::move(inner)), fd_(fd) {}
    ~TracingBackend() override {
        inner_.reset();  // its threads end before the trace closes
        ::close(fd_);
    }

    std::vector<HidInterface> listHid(uint16_t vendorId) override {
        auto list = inner_->listHid(vendorId);
        std::lock_guard lock(mutex_);
        // A later listing replaces the entry of the same path. Entries are not removed, so a
        // device can still be named when it is opened after dropping out of the list.
        for (const auto& i : list) listed_[i.path] = i;
        return list;
    }

    Handle openHid(const std::string& path) override {
        return traceOpen(inner_->openHid(path), path);
    }
    // Input handles are not the program's own lock, but their reports are traced alike.
    Handle openHidInput(const std::string& path) override {
        return traceOpen(inner_->openHidInput(path), path);
    }

    Handle traceOpen(Handle h, const std::string& path) {
        if (h == kNoHandle) return h;
        // opened takes mutex_ itself and releases it on return, so the lock below must come after
        // it; std::mutex cannot be locked twice by one thread.
        TraceRecord r = opened(h, "hid", path, 0);
        std::lock_guard lock(mutex_);
        // A path that was not listed through this object is still traced, just without ids,
        // location and manufacturer.
        if (auto it = listed_.find(path); it != listed_.end()) {
            char id[8];
            // Four digits with leading zeros: 0x12 becomes "0012".
            std::snprintf(id, sizeof id, "%04x", it->second.vendorId);
            r.vid = id;
            std::snprintf(id, sizeof id, "%04x", it->second.productId);
            r.pid = id;
            r.location = it->second.parentId;
            r.manufacturer = it->second.manufacturer;
        }
        write(r);
        return h;
    }

    bool hidSetFeature(Handle h, const uint8_t* data, size_t length) override {
        auto sent = copy(data, length);
        const bool ok = inner_->hidSetFeature(h, data, length);
        trace(h, "out", "feature", std::move(sent), ok);
        return ok;
    }

    bool hidGetFeature(Handle h, uint8_t* data, size_t length) override {
        const bool ok = inner_->hidGetFeature(h, data, length);
        // After a failure the buffer holds no answer, so the record gets no bytes and only ok =
        // false.
        trace(h, "in", "feature", ok ? copy(data, length) : std::vector<uint8_t>(), ok);
        return ok;
    }

    bool hidSetOutput(Handle h, const uint8_t* data, size_t length) override {
        auto sent = copy(data, length);
        const bool ok = inner_->hidSetOutput(h, data, length);
        trace(h, "out", "output", std::move(sent), ok);
        return ok;
    }

    // Time-outs carry nothing and are not traced: the reader thread waits in short steps.
    int hidReadInput(Handle h, uint8_t* data, size_t length, int timeoutMs) override {
        const int n = inner_->hidReadInput(h, data, length, timeoutMs);
        // A negative n is traced as a failed input without bytes; a positive n copies only the n
        // bytes that arrived, not the whole buffer.
        if (n != 0) trace(h, "in", "input", copy(data, n > 0 ? size_t(n) : 0), n > 0);
        return n;
    }

    std::string hidPath(Handle h) override { return inner_->hidPath(h); }

    // A driver search tries every node name; only the nodes that open are traced.
    Handle openDriver(const std::string& path) override {
        const Handle h = inner_->openDriver(path);
        if (h != kNoHandle) {
            const TraceRecord r = opened(h, "driver", path, 0);
            std::lock_guard lock(mutex_);
            write(r);
        }
        return h;
    }

    bool driverRequest(Handle h, uint32_t code, const void* in, size_t inLength, void* out,
                       size_t outLength, size_t* returned) override {
        // Copied before the call because `in` and `out` may be the same buffer; afterwards it
        // could already hold the answer.
        auto sent = copy(in, inLength);
        // Always passed to the inner call, so the trace knows the answer's size even when the
        // caller gave no `returned`.
        size_t got = 0;
        const bool ok = inner_->driverRequest(h, code, in, inLength, out, outLength, &got);
        if (returned) *returned = got;
        auto traced = record(h, "out");
        if (!traced) return ok;
        TraceRecord& request = *traced;
        request.code = code;
        request.bytes = std::move(sent);
        request.ok = ok;
        // The answer starts as a copy of the request and so shares its code, result and time; that
        // time is taken after the call returned.
        TraceRecord answer = request;
        answer.direction = "in";
        answer.length = static_cast<uint32_t>(outLength);
        // Limited to the caller's buffer: a reported 80 bytes with outLength 64 copies 64. The
        // record's length field holds the room offered, not the bytes received.
        answer.bytes = copy(out, ok ? std::min(got, outLength) : 0);
        // One lock for both lines keeps the answer directly behind its request, whatever other
        // threads trace.
        std::lock_guard lock(mutex_);
        write(request);
        write(answer);
        return ok;
    }

    std::optional<std::string> driverServiceValue(const std::string& key,
                                                  const std::string& name) override {
        return inner_->driverServiceValue(key, name);
    }

    std::optional<std::vector<std::string>> listSerialPorts() override {
        return inner_->listSerialPorts();
    }
    std::optional<int> rememberedRate(const std::string& port) override {
        return inner_->rememberedRate(port);
    }
    void rememberRate(const std::string& port, int rate) override {
        inner_->rememberRate(port, rate);
    }
    std::string errorText(Handle h) override { return inner_->errorText(h); }

    Handle openSerial(const std::string& path) override {
        const Handle h = inner_->openSerial(path);
        if (h == kNoHandle) return h;
        SerialState state;
        const TraceRecord r =
            opened(h, "serial", path, inner_->serialGetState(h, state) ? state.baudRate : 0);
        std::lock_guard lock(mutex_);
        write(r);
        return h;
    }

    bool serialGetState(Handle h, SerialState& state) override {
        return inner_->serialGetState(h, state);
    }
    bool serialSetState(Handle h, const SerialState& state) override {
        const bool ok = inner_->serialSetState(h, state);
        {
            std::lock_guard lock(mutex_);
            // Only a rate the port accepted is stored, as later records of this handle repeat it.
            // The block ends the lock before record takes it again.
            if (auto it = open_.find(h); ok && it != open_.end()) it->second.rate = state.baudRate;
        }
        if (auto r = record(h, "line")) {
            // The line shows the rate asked for, even when it was refused; ok tells the two cases
            // apart.
            r->rate = state.baudRate;
            r->ok = ok;
            std::lock_guard lock(mutex_);
            write(*r);
        }
        return ok;
    }
    bool serialGetTimeouts(Handle h, SerialTimeouts& timeouts) override {
        return inner_->serialGetTimeouts(h, timeouts);
    }
    bool serialSetTimeouts(Handle h, const SerialTimeouts& timeouts) override {
        return inner_->serialSetTimeouts(h, timeouts);
    }
    bool serialSetEventMask(Handle h) override { return inner_->serialSetEventMask(h); }
    bool serialPurge(Handle h) override { return inner_->serialPurge(h); }

    int serialWrite(Handle h, const uint8_t* data, size_t length) override {
        const int n = inner_->serialWrite(h, data, length);
        // Copied after the call, unlike the HID reports, because only the result tells how much
        // was taken: 3 of 8 bytes written traces those 3 with ok = true. A result of 0 is traced
        // too.
        trace(h, "out", "", copy(data, n > 0 ? size_t(n) : 0), n >= 0);
        return n;
    }
    // Reads that found nothing are not traced; every byte that arrived is.
    int serialRead(Handle h, uint8_t* data, size_t length) override {
        const int n = inner_->serialRead(h, data, length);
        if (n != 0) trace(h, "in", "", copy(data, n > 0 ? size_t(n) : 0), n > 0);
        return n;
    }

    void close(Handle h) override {
        // Built first, while the entry still exists to supply transport and path. A handle that
        // was not open gives no record, and so no close line.
        const auto r = record(h, "close");
        inner_->close(h);
        std::lock_guard lock(mutex_);
        open_.erase(h);
        if (r) write(*r);
    }

    uintptr_t registerNotices(NoticeClass cls, NoticeSink sink) override {
        return inner_->registerNotices(cls, std::move(sink));
    }
    void unregisterNotices(uintptr_t token) override { inner_->unregisterNotices(token); }

  private:
    // What later records of an open handle repeat, since the calls themselves carry only the
    // handle.
    struct Opened {
        std::string transport;
        std::string path;
        int rate = 0;
    };

    // Registers the handle and returns its open record unwritten, so that the caller can add
    // fields such as the HID ids first. A handle number used again replaces the old entry.
    TraceRecord opened(Handle h, const char* transport, const std::string& path, int rate) {
        std::lock_guard lock(mutex_);
        open_[h] = Opened{transport, path, rate};
        TraceRecord r;
        r.time = now();
        r.transport = transport;
        r.device = path;
        r.direction = "open";
        r.rate = rate;
        return r;
    }

    // A record of handle h; nothing for a handle that is not open (no byte went anywhere).
    std::optional<TraceRecord> record(Handle h, const char* direction) {
        std::lock_guard lock(mutex_);
        const auto it = open_.find(h);
        if (it == open_.end()) return std::nullopt;
        TraceRecord r;
        r.time = now();
        r.direction = direction;
        r.transport = it->second.transport;
        r.device = it->second.path;
        r.rate = it->second.transport == "serial" ? it->second.rate : 0;
        return r;
    }

    // Must be called without mutex_ held, as record and the write below each lock it in turn.
    void trace(Handle h, const char* direction, const char* report, std::vector<uint8_t> bytes,
               bool ok) {
        auto r = record(h, direction);
        if (!r) return;
        // Only HID has kinds of report; for other transports the field stays empty.
        r->report = r->transport == "hid" ? report : "";
        r->bytes = std::move(bytes);
        r->ok = ok;
        std::lock_guard lock(mutex_);
        write(*r);
    }

    // Called with mutex_ held: one write per line, so lines of several threads never mix.
    void write(const TraceRecord& r) {
        const std::string line = formatTraceLine(r) + "\n";
        size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
            // A signal before any byte was written is no failure, so the same rest is tried again.
            if (n < 0 && errno == EINTR) continue;
            // The rest of the line is given up without a report: a full disk, say, must not make
            // the traced call fail.
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    std::unique_ptr<Backend> inner_;
    const int fd_;
    // Guards open_, listed_ and the order of lines on fd_. It is not held during calls into
    // inner_, so a read that waits on one handle does not block the others.
    std::mutex mutex_;
    std::map<Handle, Opened> open_;
    std::map<std::string, HidInterface> listed_;
};

}  // namespace

std::unique_ptr<Backend> traceWhenAsked(std::unique_ptr<Backend> inner) {
    const char* target = std::getenv("KV_TRACE");
    if (!target || !*target) return inner;
    std::string error;
    const int fd = std::strcmp(target, "-") == 0 ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)
                                                 : openAppendFile(target, error);
    if (fd < 0) {
        if (error.empty()) error = std::strerror(errno);
        std::fprintf(stderr, "libKV_Standard: cannot open the trace file %s\n", error.c_str());
        return inner;
    }
    return std::make_unique<TracingBackend>(std::move(inner), fd);
}

}  // namespace kv::platform
