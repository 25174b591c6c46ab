// Input: one control byte, then the file. Control bit 0 selects the combined parser; bits
// 1 and 2 answer the head-version questions of the two images (1 = Yes).
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "firmware/firmware_parser.h"

namespace {

class Answers : public kv::Prompts {
  public:
    // The shift drops the parser bit. Control 0x05 selects the combined parser, then answers No to
    // the first question and Yes to the second.
    explicit Answers(uint8_t control) : bits_(control >> 1) {}
    bool askYesNo(const std::string&, const std::string&) override {
        const bool yes = bits_ & 1;
        bits_ >>= 1;
        return yes;
    }
    void showMessage(const std::string&, const std::string&, kv::PromptIcon) override {}
    std::optional<std::string> chooseOpenFile(const kv::FileDialogRequest&) override {
        return std::nullopt;
    }

  private:
    unsigned bits_;
};

// A trap stops the fuzzer in every build, whereas assert disappears under NDEBUG.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Answers answers(data[0]);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
                          std::ios::binary);
    kv::firmware::FirmwareImage a, b;
    if (data[0] & 1) {
        if (kv::firmware::parseCombinedFile(in, answers, a, b)) {
            check(b.product == a.product + kv::firmware::kSlaveBit && b.subType == a.subType);
            // Each image needs at least 20 bytes besides its data, hence 40 for two. The size
            // still includes the control byte, so the bound is one byte loose.
            check(a.data.size() + b.data.size() + 40 <= size);
        }
    } else if (kv::firmware::parseProgrammingFile(in, answers, a)) {
        check(a.data.size() + 20 <= size);
    }
    // Also holds for a rejected file: the data is either complete or empty.
    check(a.data.size() == a.dataSize || a.data.empty());
    return 0;
}
