// Writes valid firmware files (with the fuzz target's control byte) into the folder given.
#include <cstdio>
#include <string>

#include "firmware/testing/firmware_file_builder.h"

using kv::firmware::testing::ImageSpec;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    int n = 0;
    // The file is taken by value so that the control byte can be put in front of it. Each call
    // uses the next number, giving seed0 to seed12.
    auto put = [&](uint8_t control, std::vector<uint8_t> file) {
        file.insert(file.begin(), control);
        return kv::firmware::testing::writeFile(
            std::string(argv[1]) + "/seed" + std::to_string(n++), file);
    };
    ImageSpec old;
    old.headVersion = 15;
    ImageSpec current;
    ImageSpec newer;
    newer.headVersion = 17;
    ImageSpec block;
    block.flags = 1;
    block.optionalBlock = {1, 2, 3};
    ImageSpec emptyBlock;
    emptyBlock.flags = 1;
    emptyBlock.data = {0, 0, 5, 6};
    ImageSpec lyra;
    lyra.productBytes = {{0x17, 0x70}};
    bool ok = true;
    for (const ImageSpec* s : {&old, &current, &newer, &block, &emptyBlock, &lyra}) {
        // 0x06 selects the single-image parser and 0x07 the combined one; both answer Yes twice.
        // With &= the remaining seeds are written even after one has failed.
        ok &= put(0x06, kv::firmware::testing::programmingFile(*s));
        ok &=
            put(0x07, kv::firmware::testing::combinedFile(*s, kv::firmware::testing::slaveOf(*s)));
    }
    // A pair of unlike images: head version 15 for the master, an optional block for the slave.
    ok &=
        put(0x07, kv::firmware::testing::combinedFile(old, kv::firmware::testing::slaveOf(block)));
    if (!ok) std::fprintf(stderr, "cannot write the seeds\n");
    return ok ? 0 : 1;
}
