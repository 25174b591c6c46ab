// One firmware image as loaded from a firmware file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::firmware {

enum class ImageKind : uint8_t { Master = 0, Slave = 1, Lyra = 2 };

inline constexpr uint16_t kSlaveBit = 0x8000;

struct FirmwareImage {
    uint16_t product = 0;  // bit 15 kept (set for a slave image)
    uint8_t subType = 0;   // 0 for a Lyra image
    uint8_t versionMajor = 0;
    ImageKind kind = ImageKind::Master;
    uint8_t versionMinor = 0;
    uint8_t variant = 0;
    uint8_t headVersion = 0;
    uint32_t dataSize = 0;
    uint16_t flags = 0;        // extended header, 0 when there is none
    uint16_t buildNumber = 0;  // extended header, 0 when there is none
    std::string name;          // see imageName
    std::vector<uint8_t> data;
};

// The name text of an image, e.g. "3500A.D05.1.2.7" (master) or "3500AS.D05.1.2.7" (slave).
std::string imageName(const FirmwareImage& image);

const char* kindText(ImageKind kind);

}  // namespace kv::firmware
