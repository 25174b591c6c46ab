// The eight-piece header of the diagnostic result files (open/short, noise level,
// environment reference): log time, application version, function, firmware versions,
// panel and cover lens, batch numbers. Its line ends are "\n" only.
#pragma once

#include <string>

#include "binding/device_access.h"

namespace kv::diag {

struct BatchRecord;

struct LogHeaderInfo {
    std::string logTime;
    std::string function;         // "Open Short Test", "Noise Level", ...
    std::string firmwareVersion;  // the master's version text
    bool hasSlaves = false;
    std::string slaveVersion;  // the first slave's version text
    std::string panel, coverLens;
    std::string batch1, batch2;
};

// The header pieces from the controller's version record and firmware information.
LogHeaderInfo headerInfo(const std::string& function, const KVVersionRecordA& versions,
                         const KVFirmwareInfo& info, const BatchRecord& batch);

// The same for the connected controller.
LogHeaderInfo headerInfo(const std::string& function, const binding::DeviceAccess& device,
                         const BatchRecord& batch);

std::string logHeader(const LogHeaderInfo& h);

// The first five pieces (up to panel and cover lens), as the environment-reference logs
// start; the first-generation builder's log spaces its master and slave lines its own way.
std::string logHeaderStart(const LogHeaderInfo& h, bool firstGeneration = false);

}  // namespace kv::diag
