/*
 * Routes platform calls for HID, driver and serial devices to simulated controllers held in
 * memory. An open call hands out a handle tied to the controller's current generation; later calls
 * resolve it through valid(), apply an injected failure if one is due, pass the data to the
 * device's endpoint and log the outcome. Public functions take mutex_ themselves, while the
 * helpers find, valid, injectedFailure, record and watchPresence expect it to be held. Changes of
 * presence are queued under the lock and handed to the sinks after it is released. Blocked reads
 * sleep on changed_.
 */
#include "kvsim/inprocess_backend.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "kvsim/states.h"

namespace kvsim {

using kv::platform::Handle;
using kv::platform::kNoHandle;
using kv::platform::NoticeClass;

namespace {

enum Kind { kHid, kDriver, kSerial };

// With a test's clock, waits for input take at most this much real time.
constexpr int kInjectedClockWaitMs = 5;

// Reads only the digits at the very end of the text: "1-1.4" gives 4, "hub12" gives 12, and "1-1."
// gives -1 because no digit ends it. A number too large for int makes std::stoi throw.
int lastNumber(const std::string& text) {
    size_t end = text.size();
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1]))) --begin;
    if (begin == end) return -1;
    return std::stoi(text.substr(begin, end - begin));
}

// The slash ties the match to the start of a path component, and case is ignored: "/dev/KVS0" is
// serially attached, "/dev/kvuqtxm_api0" is not.
bool serialAttached(const std::string& path) {
    std::string lower = path;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("/kvs") != std::string::npos;
}

}  // namespace

const char* opName(Op op) {
    // Indexed by the enum value, so the order must follow Op exactly: Op::DriverRequest is 7 and
    // names[7] is its text. A new Op needs its name at the same position.
    static const char* const names[] = {
        "ListHid",        "OpenHid",           "SetFeature",        "GetFeature",
        "SetOutput",      "ReadInput",         "OpenDriver",        "DriverRequest",
        "ServiceValue",   "ListSerial",        "OpenSerial",        "SerialGetState",
        "SerialSetState", "SerialGetTimeouts", "SerialSetTimeouts", "SerialEventMask",
        "SerialPurge",    "SerialWrite",       "SerialRead",        "Close"};
    return names[static_cast<int>(op)];
}

// One simulated device. kind decides which of the three endpoints exists; the other two stay null,
// so callers test kind before they use an endpoint.
struct InProcessBackend::Device {
    int kind = kHid;
    std::string path;
    HidDeviceSpec hid;
    DriverDeviceSpec driver;
    // Declared before the endpoints, which hold a reference to it: members are destroyed in
    // reverse order, so the controller outlives them.
    std::unique_ptr<Controller> controller;
    std::unique_ptr<HidEndpoint> hidEndpoint;
    std::unique_ptr<DriverEndpoint> driverEndpoint;
    std::unique_ptr<SerialEndpoint> serialEndpoint;
    // Failures still to be injected per operation; a negative count never runs out.
    std::map<Op, int> failures;
    // The presence last turned into a notice. It starts as true, so adding a device that is
    // present queues no arrival.
    bool seenPresent = true;
    // A serial port has one owner at a time; set by openDevice and cleared only by close.
    bool serialOpen = false;
    // The settings the host stored last, handed back by serialGetState; they are not read from the
    // controller.
    kv::platform::SerialState line;
    kv::platform::SerialTimeouts timeouts;

    // Meaningful for HID and driver devices only; watchPresence skips serial ports before it asks.
    NoticeClass noticeClass() const {
        if (kind == kHid) return NoticeClass::Hid;
        return serialAttached(path) ? NoticeClass::DriverSerial : NoticeClass::DriverUsb;
    }
    // A product id given in the HID spec wins; 0 there, or a driver device, falls back to the id
    // derived from the controller's product number, such as 0x3500 for 3500.
    uint16_t productId() const {
        if (kind == kHid && hid.productId) return hid.productId;
        return HidEndpoint(*controller).productId();
    }
    uint16_t vendorId() const { return kind == kHid ? hid.vendorId : kv::platform::kVendorId; }
};

// What a handle stands for. The device pointer stays good because devices are never removed and
// each lives in its own allocation, so growth of devices_ does not move it.
struct InProcessBackend::Open {
    Device* device;
    // The controller's generation at the time of opening; valid() refuses the handle once the two
    // differ.
    uint64_t generation;
};

// ownClock_ records that no clock was passed in. serialRead then waits out the full time-out
// instead of the short cap used with a test's clock.
InProcessBackend::InProcessBackend(kv::platform::Clock* clock)
    : clock_(clock ? clock : &kv::platform::systemClock()), ownClock_(clock == nullptr) {}

// Defined here because Device and Open are incomplete in the header, and destroying their
// unique_ptrs needs the full types.
InProcessBackend::~InProcessBackend() = default;

InProcessBackend::Device& InProcessBackend::add(std::unique_ptr<Device> device) {
    std::lock_guard<std::mutex> guard(mutex_);
    // The listener only notifies and takes no lock, so the controller may run it while mutex_ is
    // already held, as it is during pushInput.
    device->controller->setInputListener([this] { changed_.notify_all(); });
    devices_.push_back(std::move(device));
    // The reference stays valid when more devices are added, since the vector holds pointers.
    return *devices_.back();
}

Controller& InProcessBackend::addHid(const HidDeviceSpec& spec, Config config) {
    auto d = std::make_unique<Device>();
    d->kind = kHid;
    d->path = spec.path;
    d->hid = spec;
    d->controller = std::make_unique<Controller>(std::move(config), Link::Hid, clock_);
    d->hidEndpoint = std::make_unique<HidEndpoint>(*d->controller);
    return *add(std::move(d)).controller;
}

Controller& InProcessBackend::addDriver(const DriverDeviceSpec& spec, Config config) {
    auto d = std::make_unique<Device>();
    d->kind = kDriver;
    d->path = spec.path;
    d->driver = spec;
    Link link = serialAttached(spec.path) ? Link::DriverSerial : Link::DriverUsb;
    d->controller = std::make_unique<Controller>(std::move(config), link, clock_);
    d->driverEndpoint = std::make_unique<DriverEndpoint>(*d->controller);
    Device& device = add(std::move(d));
    // Done after add() has returned and released mutex_: setServiceValue locks it again, and a
    // std::mutex cannot be locked twice by one thread.
    if (link == Link::DriverUsb && spec.serviceValues) {
        std::string port = std::to_string(device.controller->shared<DriverState>().port);
        char pid[8];
        std::snprintf(pid, sizeof pid, "%04x", device.productId());
        // A parent id without a trailing number yields -1, which becomes port index 0 here.
        int portIndex = std::max(0, lastNumber(spec.parentId));
        std::string vidpid = "vid_2c9a&pid_" + std::string(pid);
        // With product 3500 and parent "1-1.4" the middle of the value reads
        // "#vid_2c9a&pid_3500#1-1.4&4#": the final 4 is the port index.
        setServiceValue("Parameters", port,
                        "\\\\?\\hid#" + vidpid + "#" + spec.parentId + "&" +
                            std::to_string(portIndex) + "#{4d1e55b2-f16f-11cf-88cb-001111000030}");
        std::string upper = vidpid;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The same ids in upper case, so that example gives "USB\VID_2C9A&PID_3500\1-1.4".
        setServiceValue("Enum", port, "USB\\" + upper + "\\" + spec.parentId);
    }
    return *device.controller;
}

Controller& InProcessBackend::addSerial(const SerialDeviceSpec& spec, Config config) {
    auto d = std::make_unique<Device>();
    d->kind = kSerial;
    d->path = spec.path;
    d->controller = std::make_unique<Controller>(std::move(config), Link::Serial, clock_);
    d->serialEndpoint = std::make_unique<SerialEndpoint>(*d->controller);
    return *add(std::move(d)).controller;
}

Controller* InProcessBackend::controller(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    Device* d = find(path);
    return d ? d->controller.get() : nullptr;
}

void InProcessBackend::setSerialPorts(std::optional<std::vector<std::string>> ports) {
    std::lock_guard<std::mutex> guard(mutex_);
    serialPorts_ = std::move(ports);
    // Needed besides the optional itself: it separates a list set to nullopt, which reads as a
    // failure, from one never set, which falls back to the added devices.
    serialPortsSet_ = true;
}

void InProcessBackend::setServiceValue(const std::string& key, const std::string& name,
                                       std::optional<std::string> value) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (value) {
        serviceValues_[{key, name}] = *value;
    } else {
        serviceValues_.erase({key, name});
    }
}

void InProcessBackend::failNext(const std::string& path, Op op, int count) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Replaces any count left from an earlier call rather than adding to it; 0 therefore cancels a
    // pending failure. An unknown path is ignored.
    if (Device* d = find(path)) d->failures[op] = count;
}

void InProcessBackend::unplug(const std::string& path) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (Device* d = find(path)) d->controller->unplug();
        // Queues the removal notice while the lock is held, so that deliver() below finds it.
        watchPresence();
    }
    // Wakes readers blocked in hidReadInput or serialRead; their handle is no longer valid, so
    // they return -1 without waiting for the time-out.
    changed_.notify_all();
    // Must stay outside the locked block: deliver() takes mutex_ itself, and a sink may call back
    // into this class.
    deliver();
}

void InProcessBackend::plug(const std::string& path) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (Device* d = find(path)) d->controller->plug();
        watchPresence();
    }
    deliver();
}

void InProcessBackend::pump() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        watchPresence();
    }
    deliver();
}

void InProcessBackend::pushInput(const std::string& path, std::vector<uint8_t> report) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (Device* d = find(path)) d->controller->pushInput(std::move(report));
}

std::vector<TransportCall> InProcessBackend::log() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Returns a copy, so a test can walk through it while other threads go on recording.
    return log_;
}

std::vector<TransportCall> InProcessBackend::log(Op op) const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<TransportCall> out;
    for (const auto& call : log_) {
        if (call.op == op) out.push_back(call);
    }
    return out;
}

void InProcessBackend::clearLog() {
    std::lock_guard<std::mutex> guard(mutex_);
    log_.clear();
}

// The first device added wins when two share a path, which leaves the later one unreachable by
// path.
InProcessBackend::Device* InProcessBackend::find(const std::string& path) {
    for (auto& d : devices_) {
        if (d->path == path) return d.get();
    }
    return nullptr;
}

// Resolves a handle, or gives null if it is unknown, its device is absent, or the device has
// re-enumerated since. A handle opened at generation 1 stays refused at generation 2 even though
// the device is back; the host has to open it anew. The stale entry remains in handles_ until
// close.
InProcessBackend::Open* InProcessBackend::valid(Handle h) {
    watchPresence();
    auto it = handles_.find(h);
    if (it == handles_.end()) return nullptr;
    Open* open = it->second.get();
    Controller& c = *open->device->controller;
    if (!c.present() || c.generation() != open->generation) return nullptr;
    return open;
}

// Tells whether this call has to fail and uses up one failure. With a count of 2 the first two
// calls fail and the third passes; -1 is never decremented. Callers test the handle and kind
// first, so a call refused for those reasons does not consume a failure.
bool InProcessBackend::injectedFailure(Device& device, Op op) {
    auto it = device.failures.find(op);
    if (it == device.failures.end() || it->second == 0) return false;
    if (it->second > 0) --it->second;
    return true;
}

void InProcessBackend::record(TransportCall call) {
    log_.push_back(std::move(call));
}

// Compares each device's presence with the value seen last and queues one notice per change found.
// It runs at the start of opens, HID listings and handle checks, so a departure is noticed there,
// but the notice waits in notices_ until unplug, plug or pump delivers it.
void InProcessBackend::watchPresence() {
    for (auto& d : devices_) {
        if (d->kind == kSerial) continue;
        bool present = d->controller->present();
        if (present == d->seenPresent) continue;
        d->seenPresent = present;
        Notice n{d->noticeClass(),
                 present ? kv::platform::kEventArrival : kv::platform::kEventRemoval,
                 {}};
        char name[sizeof n.header.name];
        // Named like the platform's notices: the path, then the ids.
        std::snprintf(name, sizeof name, "%s#vid_%04x&pid_%04x", d->path.c_str(), d->vendorId(),
                      d->productId());
        std::memcpy(n.header.name, name, sizeof name);
        // The size covers the header up to name, the text and its terminating zero. For
        // "/dev/hidraw0" the text is 12 characters of path plus 18 of ids, so 31 bytes are added
        // to the offset of name.
        n.header.size = static_cast<uint32_t>(offsetof(kv::platform::DeviceNotice, name) +
                                              std::strlen(name) + 1);
        notices_.push_back(n);
    }
}

// Takes the whole queue and a copy of the sinks under the lock, then calls the sinks without it,
// so a sink may open devices or change registrations without a deadlock. A notice whose class has
// no sink is dropped.
void InProcessBackend::deliver() {
    std::vector<Notice> notices;
    std::vector<std::pair<NoticeClass, kv::platform::NoticeSink>> sinks;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Swapping empties the queue in the same step, so two threads delivering at once do not
        // send the same notice twice.
        notices.swap(notices_);
        for (const auto& [token, sink] : sinks_) sinks.push_back(sink);
    }
    for (const auto& n : notices) {
        for (const auto& [cls, sink] : sinks) {
            if (cls == n.cls) sink(n.event, n.header);
        }
    }
}

Handle InProcessBackend::openDevice(Op op, const std::string& path, int kind) {
    std::lock_guard<std::mutex> guard(mutex_);
    watchPresence();
    Device* d = find(path);
    // The kind must match the opening function, so a driver path cannot be opened as HID. HID and
    // driver devices accept several handles at once; a serial port that is still open refuses,
    // even if its old handle has gone stale, until that handle is closed.
    bool ok = d && d->kind == kind && d->controller->present() && !injectedFailure(*d, op) &&
              !(kind == kSerial && d->serialOpen);
    Handle h = kNoHandle;
    if (ok) {
        // Numbers only go up and are not given out again after close, so an old handle cannot come
        // to mean a newer opening.
        h = nextHandle_++;
        handles_[h] = std::make_unique<Open>(Open{d, d->controller->generation()});
        if (kind == kSerial) d->serialOpen = true;
    }
    record({op, path, h, 0, {}, {}, ok});
    return h;
}

std::vector<kv::platform::HidInterface> InProcessBackend::listHid(uint16_t vendorId) {
    std::lock_guard<std::mutex> guard(mutex_);
    watchPresence();
    std::vector<kv::platform::HidInterface> out;
    for (auto& d : devices_) {
        // Absent devices are left out, as an unplugged device would be from a real enumeration.
        if (d->kind != kHid || d->hid.vendorId != vendorId || !d->controller->present()) continue;
        kv::platform::HidInterface i;
        i.path = d->path;
        i.vendorId = d->hid.vendorId;
        i.productId = d->productId();
        i.parentId = d->hid.parentId;
        i.portIndex = d->hid.portIndex >= 0 ? d->hid.portIndex : lastNumber(d->hid.parentId);
        i.manufacturer = d->hid.manufacturer;
        out.push_back(i);
    }
    // The vendor id asked for is logged in the code field.
    record({Op::ListHid, "", kNoHandle, vendorId, {}, {}, true});
    return out;
}

Handle InProcessBackend::openHid(const std::string& path) {
    return openDevice(Op::OpenHid, path, kHid);
}

bool InProcessBackend::hidSetFeature(Handle h, const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> guard(mutex_);
    Open* o = valid(h);
    // The order of the tests matters: each protects the next, and an injected failure stops the
    // report before it reaches the controller.
    bool ok = o && o->device->kind == kHid && !injectedFailure(*o->device, Op::SetFeature) &&
              o->device->hidEndpoint->setFeature(data, length);
    // The report is logged even when the call fails, so data must be readable for length bytes in
    // every case. The path is empty if the handle did not resolve.
    record({Op::SetFeature,
            o ? o->device->path : "",
            h,
            0,
            std::vector<uint8_t>(data, data + length),
            {},
            ok});
    return ok;
}

bool InProcessBackend::hidGetFeature(Handle h, uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> guard(mutex_);
    Open* o = valid(h);
    bool ok = o && o->device->kind == kHid && !injectedFailure(*o->device, Op::GetFeature) &&
              o->device->hidEndpoint->getFeature(data, length);
    // Bytes are logged only on success, because otherwise data may still hold the caller's request
    // and not a report.
    record({Op::GetFeature,
            o ? o->device->path : "",
            h,
            0,
            ok ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>{},
            {},
            ok});
    return ok;
}

bool InProcessBackend::hidSetOutput(Handle h, const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> guard(mutex_);
    Open* o = valid(h);
    bool ok = o && o->device->kind == kHid && !injectedFailure(*o->device, Op::SetOutput) &&
              o->device->hidEndpoint->setOutput(data, length);
    record({Op::SetOutput,
            o ? o->device->path : "",
            h,
            0,
            std::vector<uint8_t>(data, data + length),
            {},
            ok});
    return ok;
}

// Returns the byte count, 0 when no report came in time, or -1 for a bad handle or an injected
// failure. A negative time-out counts as 0, which checks once without sleeping.
int InProcessBackend::hidReadInput(Handle h, uint8_t* data, size_t length, int timeoutMs) {
    std::unique_lock<std::mutex> guard(mutex_);
    // A handle that has become invalid also counts as ready; otherwise a reader would sleep
    // through an unplug until its time-out.
    auto ready = [&] {
        Open* o = valid(h);
        return !o || o->device->kind != kHid || o->device->controller->hasInput();
    };
    changed_.wait_for(guard, std::chrono::milliseconds(std::max(0, timeoutMs)), ready);
    // Looked up again after the wait: the mutex was released meanwhile, so the device may have
    // left or the handle may have been closed.
    Open* o = valid(h);
    if (!o || o->device->kind != kHid || injectedFailure(*o->device, Op::ReadInput)) {
        record({Op::ReadInput, o ? o->device->path : "", h, 0, {}, {}, false});
        return -1;
    }
    auto report = o->device->hidEndpoint->takeInput();
    if (!report) return 0;  // time-outs are not logged: readers poll all the time
    // A report longer than the caller's buffer is cut: 6 bytes read with a length of 4 return 4,
    // and the remainder is not kept here.
    size_t n = std::min(length, report->size());
    std::copy(report->begin(), report->begin() + n, data);
    record({Op::ReadInput, o->device->path, h, 0, std::vector<uint8_t>(data, data + n), {}, true});
    return static_cast<int>(n);
}

std::string InProcessBackend::hidPath(Handle h) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Looks in handles_ directly instead of through valid(), so the path can still be asked for
    // after the device has left, until the handle is closed.
    auto it = handles_.find(h);
    return it == handles_.end() || it->second->device->kind != kHid ? std::string()
                                                                    : it->second->device->path;
}

Handle InProcessBackend::openDriver(const std::string& path) {
    return openDevice(Op::OpenDriver, path, kDriver);
}

bool InProcessBackend::driverRequest(Handle h, uint32_t code, const void* in, size_t inLength,
                                     void* out, size_t outLength, size_t* returned) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Set before any test, so the caller reads 0 on every failure.
    if (returned) *returned = 0;
    Open* o = valid(h);
    auto input = in ? std::vector<uint8_t>(static_cast<const uint8_t*>(in),
                                           static_cast<const uint8_t*>(in) + inLength)
                    : std::vector<uint8_t>{};
    // Sized to the caller's buffer, which tells the endpoint how much may be returned; a null out
    // asks for nothing.
    std::vector<uint8_t> output(out ? outLength : 0);
    bool ok = o && o->device->kind == kDriver && !injectedFailure(*o->device, Op::DriverRequest) &&
              o->device->driverEndpoint->request(code, input, output);
    if (ok) {
        // Clamped to the caller's buffer as well, so the copy cannot overrun it. If the endpoint
        // shrinks a 6-byte output to 5, then 5 bytes are copied, reported and logged.
        size_t n = std::min(output.size(), out ? outLength : 0);
        if (n) std::memcpy(out, output.data(), n);
        if (returned) *returned = n;
        output.resize(n);
    } else {
        output.clear();
    }
    record({Op::DriverRequest, o ? o->device->path : "", h, code, input, output, ok});
    return ok;
}

std::optional<std::string> InProcessBackend::driverServiceValue(const std::string& key,
                                                                const std::string& name) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = serviceValues_.find({key, name});
    std::optional<std::string> value;
    if (it != serviceValues_.end()) value = it->second;
    // The path field carries key and name joined by a backslash, and ok is false when the value
    // does not exist.
    record({Op::ServiceValue, key + "\\" + name, kNoHandle, 0, {}, {}, value.has_value()});
    return value;
}

std::optional<std::vector<std::string>> InProcessBackend::listSerialPorts() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::optional<std::vector<std::string>> ports;
    if (serialPortsSet_) {
        ports = serialPorts_;
    } else {
        ports.emplace();
        for (auto& d : devices_) {
            // Ports are listed whether or not their controller is present; presence is checked on
            // opening.
            if (d->kind == kSerial) ports->push_back(d->path);
        }
    }
    record({Op::ListSerial, "", kNoHandle, 0, {}, {}, ports.has_value()});
    return ports;
}

Handle InProcessBackend::openSerial(const std::string& path) {
    return openDevice(Op::OpenSerial, path, kSerial);
}

bool InProcessBackend::serialGetState(Handle h, kv::platform::SerialState& state) {
    std::lock_guard<std::mutex> guard(mutex_);
    Open* o = valid(h);
    bool ok = o && o->device->kind == kSerial && !injectedFailure(*o->device, Op::SerialGetState);
    if (ok) state = o->device->line;
    record({Op::SerialGetState, o ? o->device->path : "", h, 0, {}, {}, ok});
    return ok;
}

bool InProcessBackend::serialSetState(Handle h, const kv::platform::SerialState& state) {
    std::lock_guard<std::mutex> guard(mutex_);
    Open* o = valid(h);
    bool ok = o && o->device->kind == kSerial && !injectedFailure(*o->device, Op::SerialSetState);
    if (ok) {
        o->device->line = state;
        // Only here does the endpoint learn the line settings; storing them in line alone would
        // not reach the controller.
        o->device->serialEndpoint->setLine(state.baudRate, state.rtsEnabled);
    }
    record({Op::SerialSetState,
            o ? o->device->path : "",
            h,
            static_cast<uint32_t>(state.baudRate),
            {},
            {},
            ok});
    // New line settings can change what the controller sends, so a waiting reader checks again.
    changed_.notify_all();
    return ok;
}

bool InProcessBackend::serialGetTimeouts(Handle h, kv::platform::SerialTimeouts& timeouts) {
    std::lock_guard<std::mutex> guard(mutex_);
    Open* o = valid(h);
    bool ok =
        o && o->device->kind == kSerial && !injectedFailure(*o->device, Op::SerialGetTimeouts);
    if (ok) timeouts = o->device->timeouts;
    record({Op::SerialGetTimeouts, o ? o->device->path : "", h, 0, {}, {}, ok});
    return ok;
}

bool InProcessBackend::serialSetTimeouts(Handle h, const kv::platform::SerialTimeouts& timeouts) {
    std::lock_guard<std::mutex> guard(mutex_);
    Open* o = valid(h);
    bool ok =
        o && o->device->kind == kSerial && !injectedFailure(*o->device, Op::SerialSetTimeouts);
    if (ok) o->device->timeouts = timeouts;
    record({Op::SerialSetTimeouts, o ? o->device->path : "", h, 0, {}, {}, ok});
    return ok;
}

bool InProcessBackend::serialSetEventMask(Handle h) {
    std::lock_guard<std::mutex> guard(mutex_);
    Open* o = valid(h);
    bool ok = o && o->device->kind == kSerial && !injectedFailure(*o->device, Op::SerialEventMask);
    // The mask has no effect on the simulation; the call exists to be logged and to fail on
    // demand.
    record({Op::SerialEventMask, o ? o->device->path : "", h, 0, {}, {}, ok});
    return ok;
}

bool InProcessBackend::serialPurge(Handle h) {
    std::lock_guard<std::mutex> guard(mutex_);
    Open* o = valid(h);
    bool ok = o && o->device->kind == kSerial && !injectedFailure(*o->device, Op::SerialPurge);
    if (ok) o->device->serialEndpoint->purge();
    record({Op::SerialPurge, o ? o->device->path : "", h, 0, {}, {}, ok});
    return ok;
}

int InProcessBackend::serialWrite(Handle h, const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> guard(mutex_);
    Open* o = valid(h);
    bool ok = o && o->device->kind == kSerial && !injectedFailure(*o->device, Op::SerialWrite);
    if (ok) o->device->serialEndpoint->hostWrite(data, length);
    record({Op::SerialWrite,
            o ? o->device->path : "",
            h,
            0,
            std::vector<uint8_t>(data, data + length),
            {},
            ok});
    // Lets a blocked reader on another thread recheck its condition after the controller has
    // received the bytes.
    changed_.notify_all();
    return ok ? static_cast<int>(length) : -1;
}

// Tries once at once, and only if nothing is there waits and tries a second time. Returns the byte
// count, 0 after a time-out, or -1 on failure; unlike hidReadInput it also logs empty reads.
int InProcessBackend::serialRead(Handle h, uint8_t* data, size_t length) {
    std::unique_lock<std::mutex> guard(mutex_);
    Open* o = valid(h);
    if (!o || o->device->kind != kSerial || injectedFailure(*o->device, Op::SerialRead)) {
        record({Op::SerialRead, o ? o->device->path : "", h, 0, {}, {}, false});
        return -1;
    }
    size_t n = o->device->serialEndpoint->hostRead(data, length);
    if (n == 0) {
        // Nothing there: wait out the read time-out (briefly in real time under a test's
        // clock) for unsolicited bytes.
        const auto& t = o->device->timeouts;
        // With a constant of 100, a multiplier of 2 and a length of 6 this is 112 ms, cut to 5 ms
        // under a test's clock.
        int wait = t.readTotalConstant + t.readTotalMultiplier * static_cast<int>(length);
        if (!ownClock_) wait = std::min(wait, kInjectedClockWaitMs);
        changed_.wait_for(guard, std::chrono::milliseconds(std::max(0, wait)), [&] {
            Open* again = valid(h);
            return !again || again->device->controller->hasInput();
        });
        // The earlier pointer must not be used after the wait: close() on another thread may have
        // destroyed the Open it pointed to.
        o = valid(h);
        if (!o) {
            record({Op::SerialRead, "", h, 0, {}, {}, false});
            return -1;
        }
        n = o->device->serialEndpoint->hostRead(data, length);
    }
    record({Op::SerialRead, o->device->path, h, 0, std::vector<uint8_t>(data, data + n), {}, true});
    return static_cast<int>(n);
}

// Works on stale handles too, which is how a serial port becomes available again after its device
// was unplugged or reset. An unknown handle is logged with ok false and changes nothing else.
void InProcessBackend::close(Handle h) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = handles_.find(h);
    std::string path;
    if (it != handles_.end()) {
        path = it->second->device->path;
        if (it->second->device->kind == kSerial) it->second->device->serialOpen = false;
        handles_.erase(it);
    }
    record({Op::Close, path, h, 0, {}, {}, !path.empty()});
    // Readers still blocked on this handle wake, find it gone and return -1.
    changed_.notify_all();
}

uintptr_t InProcessBackend::registerNotices(NoticeClass cls, kv::platform::NoticeSink sink) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Tokens start at 1. Sinks are looked up at delivery, so a new one also receives notices that
    // were queued before it registered.
    uintptr_t token = nextToken_++;
    sinks_[token] = {cls, std::move(sink)};
    return token;
}

void InProcessBackend::unregisterNotices(uintptr_t token) {
    std::lock_guard<std::mutex> guard(mutex_);
    sinks_.erase(token);
}

}  // namespace kvsim
