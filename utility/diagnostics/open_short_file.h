// The open/short result file: log header, result, thresholds, the six mutual frames with
// their failure marks, the sector and self copies, and the failed checks with their lists.
#pragma once

#include <string>

#include "diagnostics/log_header.h"
#include "diagnostics/open_short_checks.h"
#include "diagnostics/result_files.h"

namespace kv::diag {

struct BatchRecord;

inline constexpr const char* kOpenShortFunction = "Open Short Test";

struct OpenShortReport {
    LogHeaderInfo header;  // function "Open Short Test"
    int hoppingMode = 0;
    Thresholds thresholds;
    const CaptureBuffers* buffers = nullptr;
    const CheckResults* results = nullptr;
};

std::string openShortText(const OpenShortReport& r);

// "_" + batch 1 + "_" + the file time.
std::string openShortStem(const BatchRecord& batch);

// folder + model + stem + ".csv", or with "_1", "_2" ... after the stem when that name is
// taken: never over another file.
WriteResult writeOpenShortFile(const std::string& folder, const std::string& model,
                               const std::string& stem, const OpenShortReport& r);

}  // namespace kv::diag
