// Writes valid parameter files into the folder given.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "parameters/parameter_file.h"
#include "parameters/testing/parameter_file_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using namespace kv::params;
    const auto fw = testing::sampleFirmware();
    int n = 0;
    bool ok = true;
    // A file that could not be opened also clears ok, since writing to it puts the stream into a
    // failed state.
    auto put = [&](const std::string& bytes) {
        std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary);
        out << bytes;
        ok &= static_cast<bool>(out);
    };
    // Bits 0 to 3 and 6 to 8, which makes 0x01CF.
    const uint16_t earlier = 1 << 0 | 1 << 1 | 1 << 2 | 1 << 3 | 1 << 6 | 1 << 7 | 1 << 8;
    // Three seeds: all fourteen record bits, the seven above, and none.
    for (uint16_t mask : {uint16_t(0x3FFF), earlier, uint16_t(0)}) {
        std::ostringstream file(std::ios::binary);
        ok &= WriteParameterFile(file, fw, testing::sampleRecords(mask));
        put(file.str());
    }
    // The fourth seed starts from a full file description and changes it before the bytes are
    // built: format version 2, and a fourth chunk whose record is set to 20 bytes.
    auto spec = testing::fileSpecOf(fw, testing::sampleRecords(0x3FFF));
    spec.formatVersion = 2;
    spec.chunks[3].record.resize(20);
    const auto bytes = testing::buildParameterFile(spec);
    put(std::string(bytes.begin(), bytes.end()));
    if (!ok) std::fprintf(stderr, "cannot write the seeds\n");
    return ok ? 0 : 1;
}
