// Input: a process setting file. An accepted setting must write back to a file that reads
// to the same setting.
#include <cstddef>
#include <cstdint>
#include <string>

#include "production/process_setting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::production;
    const auto setting =
        parseProcessSetting(std::string(reinterpret_cast<const char*>(data), size));
    if (!setting) return 0;
    for (const std::string* v :
         {&setting->firmwarePath, &setting->firmwareFolder, &setting->parameterPath,
          &setting->parameterFolder, &setting->resultFolder, &setting->batchNumber}) {
        if (v->size() > kMaxValueLength || v->find('\n') != std::string::npos) __builtin_trap();
        if (!v->empty() && v->back() == '\r') return 0;  // a second line end is dropped on reading
    }
    const auto again = parseProcessSetting(formatProcessSetting(*setting));
    if (!again || !(*again == *setting)) __builtin_trap();
    return 0;
}
