// A device back end for unit tests: simulated HID, driver and serial devices, each bound to
// its own controller model, reached without the operating system. Every transport call is
// recorded in a log that tests read and clear; transport faults can be injected per device.
//
// Typical use:
//     auto backend = std::make_unique<kvsim::InProcessBackend>(&clock);
//     auto* sim = backend.get();               // keep a non-owning pointer
//     kvsim::Controller& c = sim->addHid({});  // a standard controller, product 3500
//     kv::state().useBackend(std::move(backend));
//
// Calls are serialised by one mutex. Test code that touches a controller directly while
// library threads run (touch readers) holds lock() meanwhile and calls no back-end function
// while holding it.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kvplatform/backend.h"
#include "kvplatform/ids.h"
#include "kvsim/controller.h"
#include "kvsim/endpoints.h"

namespace kvsim {

struct HidDeviceSpec {
    std::string path = "/dev/hidraw0";
    uint16_t vendorId = kv::platform::kVendorId;
    uint16_t productId = 0;  // 0: the product number's digits as hexadecimal (3500 -> 0x3500)
    std::string parentId = "1-1.4";
    int portIndex = -1;  // -1: the last number of parentId
    std::string manufacturer = "Generic USB Hub";
};

struct DriverDeviceSpec {
    // "kvs..." paths are serially attached controllers, all others USB-attached.
    std::string path = "/dev/kvuqtxm_api0";
    std::string parentId = "1-1.4";
    // USB devices: add the driver's service values "Parameters" and "Enum" named after the
    // port number (driver_port) the driver reports.
    bool serviceValues = true;
};

struct SerialDeviceSpec {
    std::string path = "/dev/ttySIM0";
};

// The transport operations, as logged and as targets of injected failures.
enum class Op {
    ListHid,
    OpenHid,
    SetFeature,
    GetFeature,
    SetOutput,
    ReadInput,
    OpenDriver,
    DriverRequest,
    ServiceValue,
    ListSerial,
    OpenSerial,
    SerialGetState,
    SerialSetState,
    SerialGetTimeouts,
    SerialSetTimeouts,
    SerialEventMask,
    SerialPurge,
    SerialWrite,
    SerialRead,
    Close,
};
const char* opName(Op op);

struct TransportCall {
    Op op;
    std::string path;  // the device the call went to (empty for lists)
    kv::platform::Handle handle = kv::platform::kNoHandle;
    uint32_t code = 0;  // driver request code; serial: the rate set
    // SetFeature, SetOutput: the report written (report id first); GetFeature, ReadInput:
    // the report read; SerialWrite: the bytes written; SerialRead: the bytes read;
    // DriverRequest: the input bytes (the output is in reply).
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> reply;  // DriverRequest: the output bytes
    bool ok = false;
};

class InProcessBackend final : public kv::platform::Backend {
  public:
    // clock: the time base of the controllers (slow answers, re-enumeration after a reset);
    // nullptr: the system clock.
    explicit InProcessBackend(kv::platform::Clock* clock = nullptr);
    ~InProcessBackend() override;

    // --- devices; a device's controller lives as long as the back end
    Controller& addHid(const HidDeviceSpec& spec = {}, Config config = {});
    Controller& addDriver(const DriverDeviceSpec& spec = {}, Config config = {});
    Controller& addSerial(const SerialDeviceSpec& spec = {}, Config config = {});
    Controller* controller(const std::string& path);

    // The serial port list; by default the serial devices in the order they were added.
    // nullopt: the list cannot be read.
    void setSerialPorts(std::optional<std::vector<std::string>> ports);
    // A driver service value (key "Parameters" or "Enum"); nullopt removes it.
    void setServiceValue(const std::string& key, const std::string& name,
                         std::optional<std::string> value);

    // --- transport faults: the next count calls of op on the device at path fail
    // (count -1: every call, 0: none).
    void failNext(const std::string& path, Op op, int count = 1);

    // --- plug and play; notices are delivered to the registered sinks on the calling thread
    void unplug(const std::string& path);
    void plug(const std::string& path);
    // Delivers the notices of devices that left or came back by themselves (reset).
    void pump();
    // Input reports (HID) or unsolicited bytes (serial) from the device at path.
    void pushInput(const std::string& path, std::vector<uint8_t> report);

    // --- the log of transport calls
    std::vector<TransportCall> log() const;
    std::vector<TransportCall> log(Op op) const;
    void clearLog();

    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }

    // --- kv::platform::Backend
    std::vector<kv::platform::HidInterface> listHid(uint16_t vendorId) override;
    kv::platform::Handle openHid(const std::string& path) override;
    bool hidSetFeature(kv::platform::Handle h, const uint8_t* data, size_t length) override;
    bool hidGetFeature(kv::platform::Handle h, uint8_t* data, size_t length) override;
    bool hidSetOutput(kv::platform::Handle h, const uint8_t* data, size_t length) override;
    int hidReadInput(kv::platform::Handle h, uint8_t* data, size_t length, int timeoutMs) override;
    std::string hidPath(kv::platform::Handle h) override;
    kv::platform::Handle openDriver(const std::string& path) override;
    bool driverRequest(kv::platform::Handle h, uint32_t code, const void* in, size_t inLength,
                       void* out, size_t outLength, size_t* returned) override;
    std::optional<std::string> driverServiceValue(const std::string& key,
                                                  const std::string& name) override;
    std::optional<std::vector<std::string>> listSerialPorts() override;
    kv::platform::Handle openSerial(const std::string& path) override;
    bool serialGetState(kv::platform::Handle h, kv::platform::SerialState& state) override;
    bool serialSetState(kv::platform::Handle h, const kv::platform::SerialState& state) override;
    bool serialGetTimeouts(kv::platform::Handle h, kv::platform::SerialTimeouts& timeouts) override;
    bool serialSetTimeouts(kv::platform::Handle h,
                           const kv::platform::SerialTimeouts& timeouts) override;
    bool serialSetEventMask(kv::platform::Handle h) override;
    bool serialPurge(kv::platform::Handle h) override;
    int serialWrite(kv::platform::Handle h, const uint8_t* data, size_t length) override;
    int serialRead(kv::platform::Handle h, uint8_t* data, size_t length) override;
    void close(kv::platform::Handle h) override;
    uintptr_t registerNotices(kv::platform::NoticeClass cls,
                              kv::platform::NoticeSink sink) override;
    void unregisterNotices(uintptr_t token) override;

  private:
    struct Device;
    struct Open;
    struct Notice {
        kv::platform::NoticeClass cls;
        int event;
        kv::platform::DeviceNotice header;
    };

    Device& add(std::unique_ptr<Device> device);
    Device* find(const std::string& path);
    Open* valid(kv::platform::Handle h);
    bool injectedFailure(Device& device, Op op);
    kv::platform::Handle openDevice(Op op, const std::string& path, int kind);
    void record(TransportCall call);
    void watchPresence();
    void deliver();

    kv::platform::Clock* clock_;
    bool ownClock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::map<kv::platform::Handle, std::unique_ptr<Open>> handles_;
    kv::platform::Handle nextHandle_ = 100;
    std::optional<std::vector<std::string>> serialPorts_;
    bool serialPortsSet_ = false;
    std::map<std::pair<std::string, std::string>, std::string> serviceValues_;
    std::vector<TransportCall> log_;
    std::map<uintptr_t, std::pair<kv::platform::NoticeClass, kv::platform::NoticeSink>> sinks_;
    uintptr_t nextToken_ = 1;
    std::vector<Notice> notices_;
};

}  // namespace kvsim
