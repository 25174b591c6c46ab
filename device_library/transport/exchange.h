// The command channel: selection, the three exchanges and the builders that every part of
// the library composes its operations from.
#pragma once

#include <array>
#include <cstdint>

#include "core/library_state.h"

namespace kv {

using Command = std::array<uint8_t, 5>;

// Makes the device of handle h the current device (false: -1 or not registered). A serial
// controller whose line its reader saw go is closed here instead, as one that left.
bool selectDevice(Handle h);
// Closes h and takes it out of every slot and the current device; a slot's serial reader
// stops before the port closes.
void closeHandle(Handle h);
// Copies every field of a slot into the current device.
void makeCurrent(int slotIndex);

// One exchange on the current device; reply may be the command buffer itself.
int exchange(const uint8_t* command, uint8_t* reply, int delayMs = 0);

// One exchange through the shared buffer: it is loaded with cmd, exchanged in place, and
// holds the reply afterwards (state().shared).
bool sendShared(const Command& cmd);
// Sends cmd, then sends the five bytes it returned as the next command; both must succeed.
bool sendTwice(const Command& cmd);
// The reply bytes 1..4 of the last shared exchange.
inline uint8_t r(int i) {
    return state().shared[i];
}

bool readRegister(uint8_t bank, uint8_t reg, uint8_t out[4]);
bool writeRegister(uint8_t bank, uint8_t reg, uint8_t value);
bool routeToSlave(uint8_t n, uint8_t on);
bool resetController();
// Item-protocol read F6 group n 00 00; fails when r1 or r2 is 0xFF.
bool readItem(uint8_t group, uint8_t n, uint8_t* r3, uint8_t* r4);

// Serial line configuration of the current device (rates 1200 and 1201 retry each call).
void configureSerialPort(int rate);

// Bulk frame reads after the bulk-start command.
bool readBulkWords(int reportLength, int wordCount, uint16_t* destination);
bool probeBulkRead(int reportLength);

}  // namespace kv
