#pragma once

#include "kv_standard.h"

namespace kv::info {

// Fills the record (its size field must be 100) from the current device.
bool readFirmwareInfo(KVFirmwareInfo& info);

}  // namespace kv::info
