// Firmware images the simulated controller can start: the file builder's image spec with
// data that carries the simulated firmware's identity record. Product 3500 (2100 for
// serial tests), sub type 1, version 3.4, variant 5, build 99 unless changed.
#pragma once

#include "firmware/testing/firmware_file_builder.h"
#include "kvsim/boot_loader.h"

namespace kvtest {

inline kv::firmware::testing::ImageSpec simulatedImage(size_t size, uint8_t seed = 0,
                                                       uint16_t product = 3500, bool slave = false,
                                                       uint8_t minor = 4) {
    kv::firmware::testing::ImageSpec spec;
    spec.product = slave ? static_cast<uint16_t>(product | 0x8000) : product;
    spec.subType = 1;
    spec.versionMajor = 3;
    spec.versionMinor = minor;
    spec.variant = 5;
    spec.buildNumber = 99;
    spec.data = kvsim::simulatedFirmware({spec.product, 3, minor, 1, 5, 99}, size, seed);
    return spec;
}

}  // namespace kvtest
