// The item-addressed parameter protocol (opcode 0xF6): reading and writing single items.
#pragma once

#include <cstdint>

#include "kv_parameter_layout.hpp"
#include "parameters/record_bytes.h"

namespace kv::params {

// F6 g n b3 b4 through the shared buffer; false when the exchange fails or the controller
// answers 0xFF in r1 or r2. The reply stays in the shared buffer (kv::r).
bool itemCommand(uint8_t group, uint8_t n, uint8_t b3 = 0, uint8_t b4 = 0);
// A write: also refused when r4 is 0xFF; otherwise r4 is ORed into status.
bool itemWrite(uint8_t group, uint8_t n, uint8_t b3, uint8_t b4, uint8_t& status);

// F6 g 00: the item mask of group g (the group mask for group 0).
bool readItemMask(uint8_t group, uint16_t& mask);

// Reads one item as the mask says: a clear bit zeroes it, a set bit reads it from the
// controller and marks it supported.
bool readItem(RecordBytes& rec, uint8_t group, const ItemSlot& slot, uint16_t mask);
// Writes one item when it is supported, changed and (with a limit test) within its limit.
bool writeItem(RecordBytes& rec, uint8_t group, const ItemSlot& slot, uint8_t& status);

// The record's header and items at the start of a Get: present from the group mask and
// every supported field that the record's size covers cleared. Returns present != 0.
bool beginGet(RecordBytes& rec, const GroupLayout& layout, int groupMask);

}  // namespace kv::params
