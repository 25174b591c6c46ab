// The identity record of simulated firmware images.
#include <algorithm>
#include <cstring>

#include "kvsim/boot_loader.h"

namespace kvsim {
namespace {
constexpr char kMagic[8] = {'K', 'V', 'S', 'I', 'M', 'F', 'W', 0};
}

std::vector<uint8_t> simulatedFirmware(const FirmwareIdentity& id, size_t size, uint8_t seed) {
    // A smaller request is raised so that the identity record fits inside the image.
    size = std::max(size, kIdentityOffset + kIdentitySize);
    std::vector<uint8_t> image(size);
    // The filler comes from a linear congruential generator, so the same size and seed give the
    // same bytes every time.
    uint32_t x = 0x12345u + seed * 7919u;
    for (auto& byte : image) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(x >> 16);
    }
    // Written after the filler, which would otherwise overwrite it. Two-byte fields are stored low
    // byte first, and readIdentity relies on the same offsets.
    uint8_t* r = image.data() + kIdentityOffset;
    std::memcpy(r, kMagic, sizeof kMagic);
    r[8] = id.product & 0xFF;
    r[9] = id.product >> 8;
    r[10] = id.major;
    r[11] = id.minor;
    r[12] = id.letter;
    r[13] = id.variant;
    r[14] = id.build & 0xFF;
    r[15] = id.build >> 8;
    return image;
}

std::optional<FirmwareIdentity> readIdentity(const std::vector<uint8_t>& image) {
    // The length is checked before the record is touched, so a short image gives no identity
    // instead of a read past its end.
    if (image.size() < kIdentityOffset + kIdentitySize) return std::nullopt;
    const uint8_t* r = image.data() + kIdentityOffset;
    if (std::memcmp(r, kMagic, sizeof kMagic) != 0) return std::nullopt;
    FirmwareIdentity id;
    id.product = static_cast<uint16_t>(r[8] | (r[9] << 8));
    id.major = r[10];
    id.minor = r[11];
    id.letter = r[12];
    id.variant = r[13];
    id.build = static_cast<uint16_t>(r[14] | (r[15] << 8));
    return id;
}

}  // namespace kvsim
