// The controller as a USB HID device: its descriptors (device, configuration, interface,
// HID, report, strings) and the answers to control transfers and to the interrupt
// endpoints, over the same HID endpoint every other transport uses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kvsim/controller.h"
#include "kvsim/endpoints.h"

namespace kvsim::server {

inline constexpr uint8_t kInterruptIn = 0x81;
inline constexpr uint8_t kInterruptOut = 0x02;

class UsbHidFunction {
  public:
    UsbHidFunction(Controller& device, std::string manufacturer)
        : device_(device), hid_(device), manufacturer_(std::move(manufacturer)) {}

    uint16_t vendorId() const;
    uint16_t productId() const { return hid_.productId(); }
    // The firmware's version, or the boot loader's while it runs (major.minor as BCD-like
    // bytes), so that a re-enumeration into the boot loader shows in the device's identity.
    uint16_t bcdDevice() const;
    bool numbered() const { return hid_.reportId() != 0; }

    std::vector<uint8_t> deviceDescriptor() const;
    std::vector<uint8_t> configurationDescriptor() const;
    std::vector<uint8_t> reportDescriptor() const;
    std::optional<std::vector<uint8_t>> stringDescriptor(uint8_t index) const;

    // A control transfer: the answer's data (IN) or nothing (OUT); nullopt stalls.
    std::optional<std::vector<uint8_t>> control(const std::array<uint8_t, 8>& setup,
                                                const std::vector<uint8_t>& data);
    // An output report on the interrupt OUT endpoint (report id first when numbered).
    bool interruptOut(const std::vector<uint8_t>& data);
    // The next input report as the interrupt IN endpoint carries it.
    std::optional<std::vector<uint8_t>> takeInput();

  private:
    std::optional<std::vector<uint8_t>> getDescriptor(uint8_t type, uint8_t index) const;
    std::optional<std::vector<uint8_t>> getReport(uint8_t type, uint8_t id, size_t length);
    bool setReport(uint8_t type, uint8_t id, const std::vector<uint8_t>& data);
    // The report with its id in front, as the HID endpoint takes it.
    std::vector<uint8_t> withId(uint8_t id, const std::vector<uint8_t>& data) const;

    Controller& device_;
    HidEndpoint hid_;
    std::string manufacturer_;
    uint8_t configuration_ = 0;
};

}  // namespace kvsim::server
