// A back end whose every call is a replaceable function, for the byte-level rules of the
// exchanges. Calls not set up fail; every call is recorded.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "kv_standard.h"
#include "null_backend.h"

namespace kvtest {

using Bytes = std::vector<uint8_t>;

// One entry in the log. For most calls `what` is a fixed word, but an open writes its kind and
// path together, such as "openSerial:/dev/x", so a search has to give that whole string. `code`
// carries the request code of a driver request or the baud rate of a setState, and stays 0
// otherwise.
struct Call {
    std::string what;
    Bytes bytes;
    uint32_t code = 0;
};

// What an unset hook means depends on the call: HID and driver exchanges fail, while the serial
// line works, with a write reporting all n bytes taken, a read giving 0 bytes and a new state
// accepted. Service lookups, port listing, state reads, timeouts and the event mask leave no entry
// in `calls`.
class FakeBackend : public NullBackend {
  public:
    std::vector<Call> calls;

    // Where a call is logged, its entry is added before the hook runs, so a hook that looks at
    // `calls` finds its own call last.
    std::function<std::vector<kv::platform::HidInterface>()> hidList;
    std::function<bool(const Bytes&)> setFeature;
    std::function<bool(uint8_t*, size_t)> getFeature;
    std::function<bool(const Bytes&)> setOutput;
    std::function<bool(uint32_t code, const Bytes& in, uint8_t* out, size_t outLength,
                       size_t* returned)>
        request;
    std::function<std::optional<std::string>(const std::string&, const std::string&)> service;
    // An empty list says there are no ports; setting nullopt instead passes the caller a missing
    // list, which is a different result.
    std::optional<std::vector<std::string>> serialPorts = std::vector<std::string>{};
    std::function<int(const Bytes&)> serialWriteFn;
    std::function<int(uint8_t*, size_t)> serialReadFn;
    std::function<bool(const kv::platform::SerialState&)> setState;
    std::vector<std::string> openable;  // paths that open successfully
    // One state for all handles, handed back by serialGetState.
    kv::platform::SerialState lastState;
    // Goes up by one per successful open and close() gives nothing back, so two opens of one path
    // yield 100 and then 101.
    int nextHandle = 100;

    std::vector<kv::platform::HidInterface> listHid(uint16_t) override {
        calls.push_back({"listHid", {}});
        return hidList ? hidList() : std::vector<kv::platform::HidInterface>{};
    }
    kv::platform::Handle open(const std::string& kind, const std::string& path) {
        // Logged before the lookup, so refused opens show in the log too.
        calls.push_back({kind + ":" + path, {}});
        for (const auto& p : openable)
            if (p == path) return nextHandle++;
        return kv::platform::kNoHandle;
    }
    kv::platform::Handle openHid(const std::string& path) override { return open("openHid", path); }
    bool hidSetFeature(kv::platform::Handle, const uint8_t* d, size_t n) override {
        // Copied because the caller's buffer need not outlive the call, while the log entry does.
        Bytes b(d, d + n);
        calls.push_back({"setFeature", b});
        return setFeature && setFeature(b);
    }
    bool hidGetFeature(kv::platform::Handle, uint8_t* d, size_t n) override {
        // Holds the buffer as the caller passed it in, before the hook writes the answer over it.
        calls.push_back({"getFeature", Bytes(d, d + n)});
        return getFeature && getFeature(d, n);
    }
    bool hidSetOutput(kv::platform::Handle, const uint8_t* d, size_t n) override {
        Bytes b(d, d + n);
        calls.push_back({"setOutput", b});
        return setOutput && setOutput(b);
    }
    kv::platform::Handle openDriver(const std::string& path) override {
        return open("openDriver", path);
    }
    bool driverRequest(kv::platform::Handle, uint32_t code, const void* in, size_t inLength,
                       void* out, size_t outLength, size_t* returned) override {
        const auto* p = static_cast<const uint8_t*>(in);
        // A null `in` becomes an empty request, whatever inLength says.
        Bytes b = p ? Bytes(p, p + inLength) : Bytes{};
        calls.push_back({"request", b, code});
        *returned = 0;
        // The count was zeroed first, so a missing hook, or one that leaves it alone, reports 0
        // bytes.
        return request && request(code, b, static_cast<uint8_t*>(out), outLength, returned);
    }
    std::optional<std::string> driverServiceValue(const std::string& key,
                                                  const std::string& name) override {
        return service ? service(key, name) : std::nullopt;
    }
    std::optional<std::vector<std::string>> listSerialPorts() override { return serialPorts; }
    kv::platform::Handle openSerial(const std::string& path) override {
        return open("openSerial", path);
    }
    bool serialGetState(kv::platform::Handle, kv::platform::SerialState& s) override {
        s = lastState;
        return true;
    }
    bool serialSetState(kv::platform::Handle, const kv::platform::SerialState& s) override {
        calls.push_back({"setState", {}, static_cast<uint32_t>(s.baudRate)});
        // Stored before the hook is asked, so even a refused state is what serialGetState returns
        // next.
        lastState = s;
        return !setState || setState(s);
    }
    bool serialGetTimeouts(kv::platform::Handle, kv::platform::SerialTimeouts&) override {
        return true;
    }
    bool serialSetTimeouts(kv::platform::Handle, const kv::platform::SerialTimeouts&) override {
        return true;
    }
    bool serialSetEventMask(kv::platform::Handle) override { return true; }
    bool serialPurge(kv::platform::Handle) override {
        calls.push_back({"purge", {}});
        return true;
    }
    int serialWrite(kv::platform::Handle, const uint8_t* d, size_t n) override {
        Bytes b(d, d + n);
        calls.push_back({"serialWrite", b});
        return serialWriteFn ? serialWriteFn(b) : static_cast<int>(n);
    }
    int serialRead(kv::platform::Handle, uint8_t* d, size_t n) override {
        calls.push_back({"serialRead", {}});
        return serialReadFn ? serialReadFn(d, n) : 0;
    }
    void close(kv::platform::Handle) override { calls.push_back({"close", {}}); }

    // Returns copies in call order, matched on the whole of `what`.
    std::vector<Call> named(const std::string& what) const {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.what == what) out.push_back(c);
        return out;
    }
};

// Virtual time: sleeps only add up.
class CountingClock : public kv::platform::Clock {
  public:
    uint64_t now = 0;
    std::vector<int> sleeps;
    // Returns at once; a test reads `sleeps` for the single waits and `now` for their sum.
    void sleepMs(int ms) override {
        sleeps.push_back(ms);
        now += ms;
    }
    uint64_t nowMs() override { return now; }
};

// The library linked into a test (kv_core) over a FakeBackend and a counting clock, in
// place for the life of the object. Test fixtures derive from it beside ::testing::Test.
class ScriptedLibrary {
  public:
    ScriptedLibrary() { install(); }
    ~ScriptedLibrary() {
        // This body runs before the members are destroyed, so the library lets go of `clock` while
        // it still exists.
        kv::state().useBackend(nullptr);
        kv::state().useClock(nullptr);
    }
    ScriptedLibrary(const ScriptedLibrary&) = delete;
    ScriptedLibrary& operator=(const ScriptedLibrary&) = delete;

    // Puts a fresh back end in place (the library forgets its devices).
    void install() {
        auto backend = std::make_unique<FakeBackend>();
        // Taken before the move, since the library owns the back end from then on. A pointer kept
        // from an earlier install() must not be used afterwards. The clock is not reset: its time
        // and sleeps carry on.
        io = backend.get();
        kv::state().useBackend(std::move(backend));
        kv::state().useClock(&clock);
    }
    // Registers an open HID controller in slot 0 under handle h.
    void registerHid(KVHandle h) {
        // Fills the slot directly, without an open, so the log gets no openHid entry.
        auto& slot = kv::state().slots[0];
        slot.handle = h;
        slot.deviceType = kv::kDeviceHid;
    }

    FakeBackend* io = nullptr;
    CountingClock clock;
};

}  // namespace kvtest
