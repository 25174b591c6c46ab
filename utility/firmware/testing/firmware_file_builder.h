// Builds firmware files byte by byte for tests and the simulator: valid by default, with
// switches that break one field at a time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::firmware::testing {

struct ImageSpec {
    uint16_t product = 3500;  // written little-endian at header bytes 4 and 5
    std::optional<std::array<uint8_t, 2>> productBytes;  // raw bytes 4 and 5 instead
    uint8_t versionMajor = 1;
    uint8_t subType = 1;
    uint8_t versionMinor = 2;
    uint8_t variant = 5;
    uint8_t headVersion = 16;  // 16 or more adds the extended header
    uint16_t flags = 0;        // bit 0: the optional block follows the extended header
    uint16_t buildNumber = 7;
    std::vector<uint8_t> optionalBlock;
    std::vector<uint8_t> data = {0x10, 0x20, 0x30, 0x40, 0x55, 0xAA, 0xFF, 0x00};

    // Faults (defaults give a valid image).
    std::string magic = "KVFF";
    std::optional<bool> complementHeaderChecksum;  // default: complemented below 16
    uint8_t headerChecksumDelta = 0;
    uint8_t extendedChecksumDelta = 0;
    uint32_t dataChecksumDelta = 0;
    std::optional<uint32_t> sizeField;  // the data size the header announces
};

// The slave image that belongs to a master image (bit 15 set).
ImageSpec slaveOf(ImageSpec master);

// One image: header, extended header and optional block when present, data, checksum.
// In a programming file an empty optional block puts the data right after the extended
// header (so the data's first two bytes read as the block length and should be 0).
std::vector<uint8_t> imageBytes(const ImageSpec& spec, bool programmingFile);

std::vector<uint8_t> programmingFile(const ImageSpec& spec);
std::vector<uint8_t> combinedFile(const ImageSpec& master, const ImageSpec& slave);

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace kv::firmware::testing
