// The batch record: the two batch numbers and the time stamps fixed when the batch dialog
// opens; the open/short and noise result files read it.
#pragma once

#include <ctime>
#include <string>

namespace kv::diag {

struct BatchRecord {
    std::string batch1;
    std::string batch2;    // always empty: the dialog keeps its field disabled
    std::string logTime;   // "%Y/%m/%d %H:%M:%S"
    std::string fileTime;  // "%H%M%S"
};

// Fixes both time stamps at the moment given.
inline void stampBatchTimes(BatchRecord& b, const std::tm& at) {
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &at);
    b.logTime = text;
    std::strftime(text, sizeof text, "%H%M%S", &at);
    b.fileTime = text;
}

inline std::tm localTimeNow() {
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    return now;
}

}  // namespace kv::diag
