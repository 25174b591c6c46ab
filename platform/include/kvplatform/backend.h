// The device back end: everything the device library needs from the operating system.
//
// The library's logic (exchanges, discovery, information, parameters, diagnostics) is
// written against this interface only. The Linux implementation (hidapi, udev, termios,
// the vendor driver's character devices and the virtual devices of KV_VIRTUAL_DEVICES)
// lives in platform/; the simulator provides an in-process one for unit tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform {

using Handle = int32_t;
inline constexpr Handle kNoHandle = -1;

// One HID interface of a USB device, as listed by the system.
struct HidInterface {
    std::string path;  // opened with openHid; /dev/hidrawN on Linux
    uint16_t vendorId = 0;
    uint16_t productId = 0;    // the USB product id as the system reports it
    std::string parentId;      // location of the USB parent: its port path, e.g. "1-1.4"
    int portIndex = -1;        // last port number of the parent's port path, -1 when unknown
    std::string manufacturer;  // the parent's manufacturer text
};

// Serial line state, read and written as a whole (like a device-control block).
struct SerialState {
    int baudRate = 9600;
    int dataBits = 8;
    bool parity = false;
    bool twoStopBits = false;
    bool ctsFlow = false;
    bool dsrFlow = false;
    bool dtrEnabled = false;
    bool rtsEnabled = false;
    bool abortOnError = false;
};

// Serial time-outs in milliseconds (interval, total multiplier, total constant).
struct SerialTimeouts {
    int readInterval = 0;
    int readTotalMultiplier = 0;
    int readTotalConstant = 0;
    int writeTotalMultiplier = 0;
    int writeTotalConstant = 0;
};

// Device-change notice, laid out like a device-interface broadcast header so that the
// library classifies it from raw bytes: size, device type (5 = device interface),
// reserved, class id, then the NUL-terminated interface name.
struct DeviceNotice {
    uint32_t size = 0;
    uint32_t deviceType = 5;
    uint32_t reserved = 0;
    uint8_t classId[16] = {};
    char name[512] = {};
};
inline constexpr int kEventArrival = 0x8000;
inline constexpr int kEventRemoval = 0x8004;
// Which source published a notice; RegisterNotify keeps one registration per class.
enum class NoticeClass { DriverUsb = 0, DriverSerial = 1, Hid = 2 };
using NoticeSink = std::function<void(int event, const DeviceNotice& notice)>;

class Backend {
  public:
    virtual ~Backend() = default;

    // --- HID (feature, output and input reports; byte 0 of every buffer is the report id)
    virtual std::vector<HidInterface> listHid(uint16_t vendorId) = 0;
    // Opens the device for exchanges: the program then has it to itself (another program
    // holding it is refused with errorText(kNoHandle) saying so).
    virtual Handle openHid(const std::string& path) = 0;
    // Opens the device only to read its input reports, beside whoever exchanges with it.
    virtual Handle openHidInput(const std::string& path) { return openHid(path); }
    virtual bool hidSetFeature(Handle h, const uint8_t* data, size_t length) = 0;
    // data[0] holds the report id on entry; the whole report is written over data.
    virtual bool hidGetFeature(Handle h, uint8_t* data, size_t length) = 0;
    virtual bool hidSetOutput(Handle h, const uint8_t* data, size_t length) = 0;
    // Waits up to timeoutMs for one input report; returns its length, 0 on time-out, -1 on error.
    virtual int hidReadInput(Handle h, uint8_t* data, size_t length, int timeoutMs) = 0;
    // Path of the interface the handle was opened on (empty when unknown).
    virtual std::string hidPath(Handle h) = 0;

    // --- vendor kernel driver
    // Its nodes on Linux stand for the driver's device names in this order:
    //   \\.\KVUQTXM_API%d -> /dev/kvuqtxm_api%d    \\.\KVULyra_API%d -> /dev/kvulyra_api%d
    //   \\.\KVSQTXM_API%d -> /dev/kvsqtxm_api%d    \\.\KVSLyra_API%d -> /dev/kvslyra_api%d
    // openDriver opens the path it is given; a virtual driver device that announced that
    // path in its hello is used in its place.
    virtual Handle openDriver(const std::string& path) = 0;
    // One buffered request; *returned receives the number of output bytes. On a node this is
    // ioctl(fd, code, buffer): the request code is the ioctl number, the buffer holds
    // max(inLength, outLength) bytes with the input first, the driver writes its output over
    // it and the ioctl's non-negative result is the number of output bytes.
    virtual bool driverRequest(Handle h, uint32_t code, const void* in, size_t inLength, void* out,
                               size_t outLength, size_t* returned) = 0;
    // A value of the driver's service settings: key "Parameters" or "Enum", value name.
    virtual std::optional<std::string> driverServiceValue(const std::string& key,
                                                          const std::string& name) = 0;

    // --- serial ports
    // The ports to probe, in order; nullopt when the list cannot be read at all.
    virtual std::optional<std::vector<std::string>> listSerialPorts() = 0;
    virtual Handle openSerial(const std::string& path) = 0;
    virtual bool serialGetState(Handle h, SerialState& state) = 0;
    virtual bool serialSetState(Handle h, const SerialState& state) = 0;
    virtual bool serialGetTimeouts(Handle h, SerialTimeouts& timeouts) = 0;
    virtual bool serialSetTimeouts(Handle h, const SerialTimeouts& timeouts) = 0;
    virtual bool serialSetEventMask(Handle h) = 0;  // character-received events only
    virtual bool serialPurge(Handle h) = 0;
    // The rate the port's controller last answered at, kept for the next programs (nullopt
    // when none is known), and keeping it.
    virtual std::optional<int> rememberedRate(const std::string&) { return std::nullopt; }
    virtual void rememberRate(const std::string&, int) {}
    // Returns the bytes written, or -1 when the call fails.
    virtual int serialWrite(Handle h, const uint8_t* data, size_t length) = 0;
    // Reads what arrives within the read time-outs; returns the count (0 = nothing), -1 on error.
    virtual int serialRead(Handle h, uint8_t* data, size_t length) = 0;

    // --- any handle
    virtual void close(Handle h) = 0;
    // The system's text for the last failed operation on h; for kNoHandle, why the last
    // open failed when the system gave a reason (permission, busy, in use by another
    // program). Empty when unknown.
    virtual std::string errorText(Handle) { return {}; }

    // --- device-change notices: the sink is called from a back-end thread.
    // Returns a registration token (0 = failed).
    virtual uintptr_t registerNotices(NoticeClass cls, NoticeSink sink) = 0;
    virtual void unregisterNotices(uintptr_t token) = 0;
};

// Time, injectable so that waits take no real time in tests.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual void sleepMs(int ms) = 0;
    virtual uint64_t nowMs() = 0;
};

// The system's clock.
Clock& systemClock();

// The Linux back end (hidapi, udev, termios, driver devices, virtual devices).
std::unique_ptr<Backend> makeSystemBackend();

}  // namespace kv::platform
