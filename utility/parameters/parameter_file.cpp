#include "parameters/parameter_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "kv_version_text.hpp"

namespace kv::params {
namespace {

constexpr uint8_t kMagic[4] = {'K', 'V', 'P', 'F'};
constexpr uint8_t kFormatVersion = 1;
constexpr int kMinChunk = 4;  // group byte, next length, checksum

using bytes::le16;
uint16_t sum16(const uint8_t* p, size_t n) {
    return bytes::sum<uint16_t>(p, n);
}

bool readExact(std::istream& in, uint8_t* out, size_t n) {
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<size_t>(in.gcount()) == n;
}

void put8(std::ostream& out, uint8_t b) {
    out.put(static_cast<char>(b));
}
void put16(std::ostream& out, uint16_t v) {
    put8(out, static_cast<uint8_t>(v));
    put8(out, static_cast<uint8_t>(v >> 8));
}

struct Chunk {
    int group = 0;
    std::vector<uint8_t> record;  // the chunk's bytes 1 .. L - 4
};

}  // namespace

// Where each identity byte lives in the firmware information record.
constexpr size_t kIdentityOffsets[8] = {4, 5, 12, 13, 6, 8, 10, 11};

std::array<uint8_t, 8> firmwareIdentity(const KVFirmwareInfo& fw) {
    const auto* r = reinterpret_cast<const uint8_t*>(&fw);
    std::array<uint8_t, 8> id;
    for (size_t i = 0; i < id.size(); ++i) id[i] = r[kIdentityOffsets[i]];
    return id;
}

KVFirmwareInfo firmwareOfHeader(const ParameterFileHeader& header) {
    KVFirmwareInfo fw{};
    fw.size = sizeof fw;
    auto* r = reinterpret_cast<uint8_t*>(&fw);
    for (size_t i = 0; i < 8; ++i) r[kIdentityOffsets[i]] = header[4 + i];
    return fw;
}

bool WriteParameterFile(std::ostream& out, const KVFirmwareInfo& firmware,
                        const ParameterRecordSet& records) {
    uint8_t header[13];
    std::memcpy(header, kMagic, 4);
    const auto id = firmwareIdentity(firmware);
    std::memcpy(header + 4, id.data(), id.size());
    header[12] = kFormatVersion;
    out.write(reinterpret_cast<const char*>(header), sizeof header);

    // Each length is written one chunk ahead, and each checksum closes the bytes before
    // it including that length.
    uint16_t running = sum16(header, sizeof header);
    for (int g = 0; g < kGroupCount; ++g) {
        if (g >= 1 && !records.present(g)) continue;
        const uint8_t length = static_cast<uint8_t>(kGroupSizes[g] + kMinChunk);
        put8(out, length);
        put16(out, static_cast<uint16_t>(~(running + length)));
        running = static_cast<uint16_t>(g + sum16(records.bytes(g), kGroupSizes[g]));
        put8(out, static_cast<uint8_t>(g));
        out.write(reinterpret_cast<const char*>(records.bytes(g)), kGroupSizes[g]);
    }
    put8(out, 0);
    put16(out, static_cast<uint16_t>(~running));
    out.flush();
    return out.good();
}

int CheckParameterFileHeader(const ParameterFileHeader& h) {
    if (std::memcmp(h.data(), kMagic, 4) != 0) return kHeaderWrongMagic;
    if (static_cast<uint16_t>(~sum16(h.data(), 14)) != le16(h.data() + 14))
        return kHeaderWrongChecksum;
    return h[12] > kFormatVersion ? kHeaderNewerVersion : kHeaderValid;
}

std::string ParameterFileVersionText(const ParameterFileHeader& h) {
    const int product = h[4] + 256 * h[5];
    const int build = h[10] + 256 * h[11];
    char text[64];
    std::snprintf(text, sizeof text, "%04d%s.%s%d.%d.%d", product, text::letterText(h[6]).c_str(),
                  text::variantText(h[7]).c_str(), h[8], h[9], build);
    return text;
}

int ReadParameterFile(std::istream& in, const KVFirmwareInfo& firmware,
                      const ParameterRecordSet& records, ParameterRecordSet& fileRecords,
                      uint16_t* groupsRead) {
    ParameterFileHeader header;
    if (!readExact(in, header.data(), header.size())) return kNotParameterFile;
    const int check = CheckParameterFileHeader(header);
    if (check == kHeaderWrongMagic || check == kHeaderWrongChecksum) return check;
    const auto id = firmwareIdentity(firmware);
    if (std::memcmp(header.data() + 4, id.data(), id.size()) != 0) return kFirmwareMismatch;
    uint8_t length = header[13];
    if (length == 0) return kFirmwareMismatch;

    // Every chunk is read and checked before anything is copied, so that a rejected file
    // leaves the file record set as it was. Chunks outside the format's limits (group
    // 14 or above, a group twice, more than 14 chunks, a length below 4, more than 1028
    // record bytes in all) make the file not a parameter file.
    std::vector<Chunk> chunks;
    uint16_t seen = 0;
    size_t total = 0;
    while (length != 0) {
        if (chunks.size() == kGroupCount || length < kMinChunk) return kNotParameterFile;
        uint8_t c[255];
        if (!readExact(in, c, length)) return kChunkChecksumWrong;
        if (static_cast<uint16_t>(~sum16(c, length - 2u)) != le16(c + length - 2))
            return kChunkChecksumWrong;
        const int g = c[0];
        total += length - kMinChunk;
        if (g >= kGroupCount || (seen & (1u << g)) || total > kMaxFileRecordBytes)
            return kNotParameterFile;
        seen = static_cast<uint16_t>(seen | 1u << g);
        chunks.push_back({g, std::vector<uint8_t>(c + 1, c + length - 3)});
        length = c[length - 3];
    }

    for (const auto& chunk : chunks) {
        uint8_t* target = fileRecords.bytes(chunk.group);
        const size_t size = kGroupSizes[chunk.group];
        std::memcpy(target, records.bytes(chunk.group), size);
        if (!chunk.record.empty())  // a chunk of the minimum length carries no record bytes
            std::memcpy(target, chunk.record.data(), std::min(size, chunk.record.size()));
    }
    if (groupsRead) *groupsRead = seen;
    return check == kHeaderNewerVersion ? kReadNewerVersion : kReadVersion1;
}

}  // namespace kv::params
