// Writes valid process setting files into the folder given.
#include <cstdio>
#include <fstream>
#include <string>

#include "production/process_setting.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using namespace kv::production;
    // The two settings span the format: one has each field filled, the other is value-initialised.
    ProcessSetting full{"/fw/a.kvf", "/fw", "/p/b.kvp", "/p", "/results", "B1", 0x7F, 12};
    ProcessSetting empty{};
    bool ok = true;
    int n = 0;
    for (const auto& s : {full, empty}) {
        // The counter is read before it moves on, so the settings land in seed0 and seed1.
        std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary);
        out << formatProcessSetting(s);
        ok &= static_cast<bool>(out);
    }
    if (!ok) std::fprintf(stderr, "cannot write the seeds\n");
    return ok ? 0 : 1;
}
