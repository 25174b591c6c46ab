// State structs of the basic subsystems, kept per controller unit (Unit::state<T>()) or
// per device (Controller::shared<T>()). Later subsystems read them; tests inspect them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "kvsim/controller.h"

namespace kvsim {

// Identification and versions of one controller unit.
struct Identity {
    uint16_t product = 0;
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t letter = 0;
    uint8_t variant = 0;
    uint16_t build = 0;
    bool boot = false;  // the boot loader runs (build reads as the boot marker)
    uint8_t bootMajor = 0;
    uint8_t bootMinor = 0;
    uint8_t bootLetter = 0;
    uint8_t bootExtra = 0;  // r4 of the version detail
    uint16_t bufferSize = 64;
};

// Device-wide configuration answered by EF, and the new-boot-loader switch (D4).
struct DeviceConfiguration {
    uint8_t interfaceBits = 0;  // r2
    uint8_t r3 = 0;             // high nibble: configuration code
    bool newBootPending = false;
    uint8_t newBootWaitMs = 100;
    uint8_t newBootMajor = 0;
    uint8_t newBootMinor = 0;
    bool directSlaves = false;  // the master answers slave selectors itself
};

// Sensor scanning and the data (touch) report, switched by F0/F1.
struct ScanState {
    bool scanning = true;
    bool dataReport = true;
};

// Bank-0 registers of one unit: r1..r4 each.
struct RegisterFile {
    std::map<uint8_t, std::array<uint8_t, 4>> values;
    std::set<uint8_t> written;  // changed by the host; kept in the saved state
    std::array<uint16_t, 4> stateWords{};
    uint8_t interfaceCode = 0;  // register 0xF0 r3 bits 4..5
};

// Lyra-series registers (F3 read, F2 write): r3 and r4 of each.
struct LyraRegisters {
    std::map<uint8_t, std::pair<uint8_t, uint8_t>> values;
    std::set<uint8_t> written;
};

// Item-addressed parameters (F6 g n): r3 and r4 of each item.
struct ItemTable {
    std::map<std::pair<uint8_t, uint8_t>, std::pair<uint8_t, uint8_t>> values;
    std::set<std::pair<uint8_t, uint8_t>> written;
};

// The vendor driver's own values.
struct DriverState {
    std::array<uint32_t, 3> version{};
    uint32_t family = 0;
    uint32_t port = 0;
    uint32_t reportMode = 2;
    uint32_t dataReport = 1;
    std::array<uint8_t, 4> monitorId{};
};

// The serial line as the controller runs it.
struct SerialLine {
    int baud = 38400;
    std::string pnpId;  // sent at 1200 baud once RTS drops (Lyra and Vega)
    int hostBaud = 0;
    bool hostRts = false;
};

// The monitor id as every transport sees it (register 0x49, Lyra 0x7C, the driver's id).
uint8_t monitorId(Controller& device);
void setMonitorId(Controller& device, uint8_t id);

// The product number the master reports.
inline uint16_t productNumber(Controller& device) {
    return device.master().state<Identity>().product;
}

}  // namespace kvsim
