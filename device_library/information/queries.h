#pragma once

#include <cstdint>

#include "kv_standard.h"

// Queries and switches on the current device (already selected).
namespace kv::info {

bool stateFlags(uint8_t out[4]);
bool stateFlagsEx(KVStateFlags& flags);
bool dataReportState(int& enabled);
bool enableDataReport(bool enable);
bool setTouchEnable(bool enable);
bool enableScan(bool enable);
bool monitorId(int& id);
bool setMonitorId(const uint8_t id[4]);
bool parameterCrc(uint16_t& crc);
bool checkNewBoot(int& newBoot);
bool bufferSize(int slave, int& flag, uint16_t& size);
bool driverVersion(uint32_t out[3]);

}  // namespace kv::info
