// The Linux back end: hidapi for HID, the vendor driver's character devices, termios serial
// ports, udev and inotify for notices, and the simulator's sockets as virtual devices.
#include <memory>
#include <mutex>

#include "device_lock.h"
#include "driver_device.h"
#include "handle_table.h"
#include "hid_device.h"
#include "kvplatform/backend.h"
#include "notice_hub.h"
#include "rate_memory.h"
#include "serial_list.h"
#include "serial_port.h"
#include "trace_backend.h"
#include "virtual_device.h"

namespace kv::platform {

namespace {

// Maps handles to devices and forwards each call to the device behind the handle. A handle that is
// not in the table makes a call fail with its own neutral value (false, -1 or an empty string), so
// callers need no separate check that it is open.
class SystemBackend final : public Backend {
  public:
    ~SystemBackend() override {
        notices_.reset();  // its thread ends before the devices close
        handles_.clear();
    }

    std::vector<HidInterface> listHid(uint16_t vendorId) override {
        // Real devices first: a connected controller wins over a simulated one.
        auto list = listSystemHid(vendorId);
        auto virtuals = listVirtualHid(vendorId);
        list.insert(list.end(), virtuals.begin(), virtuals.end());
        return list;
    }

    Handle openHid(const std::string& path) override { return add(openAnyHid(path), true); }

    // Opens without a lock, so an input handle can exist beside the exclusive one on the same
    // path. Its failure text is dropped on purpose: openError_ keeps describing the last exclusive
    // open.
    Handle openHidInput(const std::string& path) override {
        std::string ignored;
        auto device = isVirtualDevicePath(path) ? openVirtualHid(path, ignored)
                                                : openSystemHid(path, ignored);
        return add(std::move(device), false);
    }

    bool hidSetFeature(Handle h, const uint8_t* data, size_t length) override {
        // The local pointer shares ownership, so a close from another thread during the call
        // cannot destroy the device under it.
        auto device = handles_.find(h);
        return device && device->setFeature(data, length);
    }

    bool hidGetFeature(Handle h, uint8_t* data, size_t length) override {
        auto device = handles_.find(h);
        return device && device->getFeature(data, length);
    }

    bool hidSetOutput(Handle h, const uint8_t* data, size_t length) override {
        auto device = handles_.find(h);
        return device && device->setOutput(data, length);
    }

    int hidReadInput(Handle h, uint8_t* data, size_t length, int timeoutMs) override {
        auto device = handles_.find(h);
        return device ? device->readInput(data, length, timeoutMs) : -1;
    }

    std::string hidPath(Handle h) override {
        auto device = handles_.find(h);
        return device ? device->hidPath() : std::string();
    }

    Handle openDriver(const std::string& path) override {
        std::string error;
        auto device = openVirtualDriver(path, error);
        // The system driver is tried only when the virtual one gave neither a device nor a reason.
        // A virtual open that failed with a reason ends here, and that reason is what errorText
        // reports.
        if (!device && error.empty()) device = openSystemDriver(path, error);
        return opened(std::move(device), error);
    }

    bool driverRequest(Handle h, uint32_t code, const void* in, size_t inLength, void* out,
                       size_t outLength, size_t* returned) override {
        // Zeroed before the lookup, so that an unknown handle also leaves a defined count.
        if (returned) *returned = 0;
        auto device = handles_.find(h);
        return device && device->request(code, in, inLength, out, outLength, returned);
    }

    std::optional<std::string> driverServiceValue(const std::string& key,
                                                  const std::string& name) override {
        return driverServiceSetting(key, name);
    }

    std::optional<std::vector<std::string>> listSerialPorts() override {
        return listSerialPortPaths();
    }
    std::optional<int> rememberedRate(const std::string& port) override {
        // A RateMemory is made for each call; this class holds no copy of the rates.
        return RateMemory().rate(port);
    }
    void rememberRate(const std::string& port, int rate) override {
        RateMemory().remember(port, rate);
    }

    Handle openSerial(const std::string& path) override {
        std::string error;
        // The text can stay empty on failure, for instance when the path is no terminal, so only
        // the returned handle tells whether the open worked.
        auto port = SerialPort::open(path, error);
        return opened(std::move(port), error);
    }

    bool serialGetState(Handle h, SerialState& state) override {
        return onPort(h, false, [&](SerialPort& p) { return p.getState(state); });
    }
    bool serialSetState(Handle h, const SerialState& state) override {
        return onPort(h, false, [&](SerialPort& p) { return p.setState(state); });
    }
    bool serialGetTimeouts(Handle h, SerialTimeouts& timeouts) override {
        return onPort(h, false, [&](SerialPort& p) { return p.getTimeouts(timeouts); });
    }
    bool serialSetTimeouts(Handle h, const SerialTimeouts& timeouts) override {
        return onPort(h, false, [&](SerialPort& p) { return p.setTimeouts(timeouts); });
    }
    // Reads wait with poll() whatever the mask; an open port is all it takes.
    bool serialSetEventMask(Handle h) override {
        return onPort(h, false, [](SerialPort&) { return true; });
    }
    bool serialPurge(Handle h) override {
        return onPort(h, false, [](SerialPort& p) { return p.purge(); });
    }
    int serialWrite(Handle h, const uint8_t* data, size_t length) override {
        // Failure is -1 here because 0 is a valid count: nothing to send, or a time-out before the
        // first byte.
        return onPort(h, -1, [&](SerialPort& p) { return p.write(data, length); });
    }
    int serialRead(Handle h, uint8_t* data, size_t length) override {
        return onPort(h, -1, [&](SerialPort& p) { return p.read(data, length); });
    }

    void close(Handle h) override { handles_.remove(h); }

    std::string errorText(Handle h) override {
        // No handle exists after a failed open, so kNoHandle asks for the text of the last
        // exclusive open. It is one slot for all threads: a later open replaces it.
        if (h == kNoHandle) {
            std::lock_guard guard(openErrorMutex_);
            return openError_;
        }
        auto device = handles_.find(h);
        return device ? device->lastError() : std::string();
    }

    uintptr_t registerNotices(NoticeClass cls, NoticeSink sink) override {
        return notices_->add(cls, std::move(sink));
    }
    void unregisterNotices(uintptr_t token) override { notices_->remove(token); }

  private:
    std::shared_ptr<Device> openAnyHid(const std::string& path) {
        std::string error;
        auto device =
            isVirtualDevicePath(path) ? openVirtualHid(path, error) : openSystemHid(path, error);
        // Recorded before openHid passes the device to add, so a lock failure there can still
        // replace the text.
        return remember(std::move(device), error);
    }

    // Keeps why an open failed (or that the last one succeeded).
    template <typename D>
    std::shared_ptr<D> remember(std::shared_ptr<D> device, const std::string& error) {
        std::lock_guard guard(openErrorMutex_);
        // A success clears the text, so an old failure is not reported after a later open that
        // worked.
        openError_ = device ? std::string() : error;
        return device;
    }

    // The order matters: remember first stores the result of the open itself, then add may
    // overwrite it with the lock's error. The other way round, the success would wipe out the
    // lock's error.
    template <typename D>
    Handle opened(std::shared_ptr<D> device, const std::string& error) {
        return add(remember(std::move(device), error), true);
    }

    // An exchange device is the program's alone while it is open.
    Handle add(std::shared_ptr<Device> device, bool exclusive) {
        if (!device) return kNoHandle;
        // A device without a lock path is opened without a lock, even when exclusive is asked for.
        if (exclusive && !device->lockPath().empty()) {
            LockResult lock = locks_.acquire(device->lockPath());
            if (!lock.lock) {
                // The null device makes remember keep the lock's text. The device just opened is
                // released on return, as no table entry refers to it yet.
                remember(std::shared_ptr<Device>(), lock.error);
                return kNoHandle;
            }
            // The device carries its lock from here on, so close needs no separate unlock step in
            // this class.
            device->holdLock(std::move(lock.lock));
        }
        // Read before the calls below: they move `device` away, and the order in which arguments
        // are evaluated is not fixed. A serial port with descriptor 7 goes to addWithNumber(7,
        // ...); a device with a negative descriptor goes to addPlain.
        const int fd = device->descriptor();
        return fd >= 0 ? handles_.addWithNumber(fd, std::move(device))
                       : handles_.addPlain(std::move(device));
    }

    // Runs f on the serial port of the handle; `failed` when the handle is no open port.
    template <typename T, typename F>
    T onPort(Handle h, T failed, F&& f) {
        auto device = handles_.find(h);  // keeps the port alive during the call
        // A handle of another kind of device that has no serial port behind it ends as `failed`,
        // just like an unknown handle.
        SerialPort* port = device ? device->serial() : nullptr;
        return port ? f(*port) : failed;
    }

    // Members are destroyed in reverse order, so the locks declared first outlive the handle table
    // and the devices in it. Keep this above handles_.
    DeviceLocks locks_;
    // Guards openError_ only, and is held just for the copy or the assignment, not while a device
    // is being opened.
    std::mutex openErrorMutex_;
    std::string openError_;
    HandleTable handles_;
    std::unique_ptr<NoticeHub> notices_ = std::make_unique<NoticeHub>();
};

}  // namespace

std::unique_ptr<Backend> makeSystemBackend() {
    // The result is either this back end itself or a tracing wrapper that owns it; callers see the
    // same interface.
    return traceWhenAsked(std::make_unique<SystemBackend>());
}

}  // namespace kv::platform
