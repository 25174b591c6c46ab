/*
 * Lays out firmware images in memory and writes them to disk. imageBytes() builds an image front
 * to back, because both header checksums sum bytes already in the vector. The two file functions
 * wrap it, and combinedFile() joins two finished images, master first. No state is kept between
 * calls.
 */
#include "firmware/testing/firmware_file_builder.h"

#include <fstream>

#include "common/bytes.h"

namespace kv::firmware::testing {
namespace {

uint8_t sum8(const std::vector<uint8_t>& v, size_t from, size_t n) {
    return bytes::sum<uint8_t>(v.data() + from, n);
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, static_cast<uint16_t>(x));
    put16(v, static_cast<uint16_t>(x >> 16));
}

}  // namespace

ImageSpec slaveOf(ImageSpec master) {
    // The default 3500 is 0x0DAC, so its slave carries 0x8DAC. The raw bytes are dropped because
    // imageBytes() would write them in place of product.
    master.product = static_cast<uint16_t>(master.product | 0x8000);
    master.productBytes.reset();
    return master;
}

std::vector<uint8_t> imageBytes(const ImageSpec& s, bool programmingFile) {
    std::vector<uint8_t> v;
    // A shorter magic is padded with zeros and a longer one cut, so the later offsets stay fixed.
    for (size_t i = 0; i < 4; ++i) v.push_back(i < s.magic.size() ? s.magic[i] : 0);
    if (s.productBytes) {
        v.push_back((*s.productBytes)[0]);
        v.push_back((*s.productBytes)[1]);
    } else {
        put16(v, s.product);
    }
    v.push_back(s.versionMajor);
    v.push_back(s.subType);
    put32(v, s.sizeField.value_or(static_cast<uint32_t>(s.data.size())));
    v.push_back(s.versionMinor);
    v.push_back(s.variant);
    v.push_back(s.headVersion);
    const uint8_t sum = sum8(v, 0, 15);
    const bool complement = s.complementHeaderChecksum.value_or(s.headVersion < 16);
    v.push_back(static_cast<uint8_t>((complement ? ~sum : sum) + s.headerChecksumDelta));

    if (s.headVersion >= 16) {
        put16(v, s.flags);
        put16(v, s.buildNumber);
        v.resize(v.size() + 11, 0);
        // Byte 31 closes the extended header. Its sum starts at byte 0 and includes the first
        // checksum as written, so a headerChecksumDelta leaves this one valid.
        v.push_back(static_cast<uint8_t>(~sum8(v, 0, 31) + s.extendedChecksumDelta));
        const bool block = (s.flags & 1) && !(programmingFile && s.optionalBlock.empty());
        if (block) {
            put16(v, static_cast<uint16_t>(s.optionalBlock.size()));
            put16(v, 0);
            v.insert(v.end(), s.optionalBlock.begin(), s.optionalBlock.end());
        }
    }
    v.insert(v.end(), s.data.begin(), s.data.end());
    uint32_t sum32 = 0;
    for (uint8_t b : s.data) sum32 += b;
    // The default data sums to 0x29E, so 0xFFFFFD61 is stored, as 61 FD FF FF.
    put32(v, ~sum32 + s.dataChecksumDelta);
    return v;
}

std::vector<uint8_t> programmingFile(const ImageSpec& spec) {
    return imageBytes(spec, true);
}

std::vector<uint8_t> combinedFile(const ImageSpec& master, const ImageSpec& slave) {
    auto v = imageBytes(master, false);
    const auto s = imageBytes(slave, false);
    v.insert(v.end(), s.begin(), s.end());
    return v;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer first, so a late write error still shows in fail().
    out.close();
    return !out.fail();
}

}  // namespace kv::firmware::testing
