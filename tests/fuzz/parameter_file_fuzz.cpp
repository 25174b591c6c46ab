// Input: a parameter file. The controller's firmware identity is taken from the input's
// own header so that the chunk chain is reached; a file that is read is merged, written
// again and must read back to the same records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "parameters/merge.h"
#include "parameters/parameter_file.h"
#include "parameters/testing/parameter_file_builder.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::params;
    KVFirmwareInfo fw{};
    fw.size = sizeof fw;
    if (size >= kParameterHeaderSize) {
        ParameterFileHeader header;
        std::memcpy(header.data(), data, header.size());
        const int verdict = CheckParameterFileHeader(header);
        check(verdict == 0 || verdict == 1 || verdict == 2 || verdict == 255);
        (void)ParameterFileVersionText(header);
        fw = firmwareOfHeader(header);
    }
    ParameterRecordSet device = testing::sampleRecords(0x3FFF);
    ParameterRecordSet fileRecords = testing::sampleRecords(0x3FFF, 2);
    const ParameterRecordSet before = fileRecords;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    const int r = ReadParameterFile(in, fw, device, fileRecords);
    check(r >= -2 && r <= 3);
    if (r >= 0) {
        check(fileRecords == before);
        return 0;
    }
    MergeFileRecords(device, fileRecords);
    std::ostringstream out(std::ios::binary);
    check(WriteParameterFile(out, fw, device));
    std::istringstream again(out.str(), std::ios::binary);
    ParameterRecordSet reread = device;
    check(ReadParameterFile(again, fw, device, reread) == kReadVersion1);
    check(reread == device);
    return 0;
}
