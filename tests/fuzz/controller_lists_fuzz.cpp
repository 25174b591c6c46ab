// "QTXUtility.ini" as outside input for the controller lists: any text reads, every entry
// read holds numbers of at most six digits, and a list written back from what was read reads
// to the same entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "diagnostics/controller_lists.h"
#include "kvplatform/private_profile.h"

namespace {

std::string field(const std::optional<int>& v) {
    return v ? std::to_string(*v) : "*";
}

void checkList(const std::vector<kv::diag::ControllerPattern>& list) {
    std::string text;
    for (const auto& p : list) {
        for (const std::optional<int>& v :
             {std::optional<int>(p.product), p.major, p.minor, p.variant})
            if (v && (*v < 0 || *v > 999999)) __builtin_trap();
        text += std::to_string(p.product) + " " + field(p.major) + " " + field(p.minor) + " " +
                field(p.variant) + ",";
    }
    if (kv::diag::parseControllerList(text) != list) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto profile = kv::platform::PrivateProfile::parse(text);
    const auto lists = kv::diag::readControllerLists(&profile);
    checkList(lists.orientationExceptions);
    checkList(lists.referenceExceptions);
    checkList(kv::diag::parseControllerList(text));
    return 0;
}
