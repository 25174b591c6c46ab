// Process-wide state of the library: the slot table, the current device, the transfer
// settings, the shared five-byte command buffer and the device back end.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kvplatform/backend.h"

namespace kv {

using platform::Handle;
using platform::kNoHandle;

inline constexpr int kSlotCount = 16;
inline constexpr size_t kLocationMax = 19;  // the location text field holds 19 characters
inline constexpr size_t kPathMax = 259;

enum DeviceType : int {
    kDeviceHid = 1,
    kDeviceDriverUsb = 2,
    kDeviceDriverSerial = 4,
    kDeviceSerial = 8,
};

enum SeriesFlags : uint8_t {
    kSeriesStandard = 0,
    kSeriesLyra = 1,
    kSeriesVega = 2,
};

// One registered controller.
struct DeviceSlot {
    Handle handle = kNoHandle;
    int deviceType = kDeviceHid;
    int portIndex = -1;
    uint8_t seriesFlags = 0;
    int reportIdFlag = 0;
    int baudRate = 38400;
    std::string devicePath;
    std::string instanceId;
    std::string locationText;
    int productId = 3500;
    int itemProtocol = 0;
    std::array<uint8_t, 8> featureFlags{};
    int parameterVersion = 0;
    uint8_t orientationIndex = 0;
    // Why the library refused the last operation on the device itself (not the system's
    // reason, which the back end keeps); empty when it refused none.
    std::string refusal;
};

// The device every exchange works on: a copy of one slot's fields.
struct CurrentDevice {
    Handle handle = kNoHandle;
    int deviceType = kDeviceHid;
    int portIndex = -1;
    uint8_t seriesFlags = 0;
    int reportIdFlag = 0;
    int baudRate = 38400;
    int itemProtocol = 0;
    int productId = 3500;
    std::string locationText;
    std::string instanceId;
    int slotIndex = -1;
    std::string devicePath;
};

struct TransferSettings {
    bool replySwitch = true;
    int settleMs = 5;
    bool enumerationMode = false;
    int newerDriver = 0;
    bool driverVersionKnown = false;
};

// Serial plug-and-play test of one slot; written by that slot's reader thread.
struct PnpTest {
    std::atomic<bool> readerRunning{false};
    std::atomic<bool> active{false};
    std::atomic<int> result{0};        // 1 match, 0xFF mismatch
    std::atomic<unsigned> started{0};  // counts the tests: each compares from the first byte
    // The handle whose line the slot's reader saw go (hung up, failing): its controller has
    // left, and the next call that selects the handle closes it.
    std::atomic<Handle> lostLine{kNoHandle};
};

// The device of the last raw touch input (written by the touch-notification threads).
struct RawInputRecord {
    std::mutex lock;
    bool any = false;
    std::string deviceName;
};

// Set by the touch-notification code when it starts threads, so that closing a slot and
// unloading the library stop them.
struct NotifyHooks {
    void (*slotClosed)(int slotIndex) = nullptr;
    void (*slotOpened)(int slotIndex) = nullptr;  // the slot holds a new open handle
    void (*unloading)() = nullptr;
};

class LibraryState {
  public:
    ~LibraryState();

    std::array<DeviceSlot, kSlotCount> slots;
    CurrentDevice current;
    TransferSettings settings;
    std::array<uint8_t, 5> shared{};  // the library-wide command/reply buffer
    std::array<PnpTest, kSlotCount> pnp;
    RawInputRecord rawInput;
    NotifyHooks hooks;
    // Why the last search or open could not open the controllers it found (permission, busy,
    // in use by another program): one reason per controller, each naming its path, in the
    // order met.
    std::vector<std::string> openFailures;

    platform::Backend& backend();
    platform::Clock& clock() { return *clock_; }

    // Tests put an in-process back end and a virtual clock in place; nullptr restores the
    // system ones. Either call first closes every open slot and resets all state.
    void useBackend(std::unique_ptr<platform::Backend> backend);
    void useClock(platform::Clock* clock);
    void reset();

    // Slot helpers.
    DeviceSlot* slotOf(Handle h);
    DeviceSlot* currentSlot();

  private:
    std::unique_ptr<platform::Backend> backend_;
    platform::Clock* clock_ = &platform::systemClock();
};

LibraryState& state();

}  // namespace kv
