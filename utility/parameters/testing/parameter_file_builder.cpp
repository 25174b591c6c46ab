/*
 * Builds parameter file images in memory, along with sample firmware and records to fill them.
 * fileSpecOf turns a record set into a spec, whose fields can be altered before buildParameterFile
 * lays out the bytes, so a wrong magic, length or checksum can be produced on purpose.
 */
#include "parameters/testing/parameter_file_builder.h"

#include <cstring>

#include "common/bytes.h"
#include "parameters/parameter_file.h"

namespace kv::params::testing {
namespace {

uint16_t sum16(const std::vector<uint8_t>& v, size_t from, size_t to) {
    return bytes::sum<uint16_t>(v.data() + from, to - from);
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
// The 4 extra bytes are the group number, the following length byte and the two checksum bytes, so
// a 16-byte record gives 20. An explicit length replaces this unchecked.
uint8_t lengthOf(const ChunkSpec& c) {
    return c.length.value_or(static_cast<uint8_t>(c.record.size() + 4));
}

void setU32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

std::vector<uint8_t> buildParameterFile(const FileSpec& spec) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < 4; ++i) v.push_back(i < spec.magic.size() ? spec.magic[i] : 0);
    v.insert(v.end(), spec.identity.begin(), spec.identity.end());
    v.push_back(spec.formatVersion);
    v.push_back(spec.chunks.empty() ? 0 : lengthOf(spec.chunks[0]));
    // Sums the 14 bytes written so far and stores the complement, low byte first: a sum of 0x0123
    // gives 0xFEDC. A nonzero delta spoils it.
    put16(v, static_cast<uint16_t>(~sum16(v, 0, 14) + spec.headerChecksumDelta));
    for (size_t k = 0; k < spec.chunks.size(); ++k) {
        const auto& c = spec.chunks[k];
        const size_t start = v.size();
        v.push_back(static_cast<uint8_t>(c.group));
        v.insert(v.end(), c.record.begin(), c.record.end());
        // Each chunk announces the length of the one after it, the header that of the first; 0
        // ends the chain.
        v.push_back(k + 1 < spec.chunks.size() ? lengthOf(spec.chunks[k + 1]) : 0);
        put16(v, static_cast<uint16_t>(~sum16(v, start, v.size()) + c.checksumDelta));
    }
    return v;
}

KVFirmwareInfo sampleFirmware() {
    KVFirmwareInfo fw{};
    fw.size = sizeof fw;
    fw.product = 3500;
    fw.letter = 1;
    fw.variant = 5;
    fw.major = 2;
    fw.minor = 3;
    fw.build = 4;
    fw.bootMajor = 6;
    fw.bootMinor = 4;
    return fw;
}

ParameterRecordSet sampleRecords(uint16_t groupMask, uint8_t seed) {
    ParameterRecordSet set;
    for (int g = 0; g < kGroupCount; ++g) {
        uint8_t* p = set.bytes(g);
        for (size_t i = 0; i < kGroupSizes[g]; ++i)
            p[i] = static_cast<uint8_t>(seed * 17 + g * 31 + i * 7);
        setU32(p, kGroupSizes[g]);
        // Has to follow the pattern fill, which would leave absent groups with a nonzero present
        // field. Group 3 in the mask stores 8.
        if (g > 0) setU32(p + offsetof(KVGroupHeader, present), (groupMask >> g) & 1 ? 1u << g : 0);
    }
    set.general.groupMask = groupMask;
    return set;
}

FileSpec fileSpecOf(const KVFirmwareInfo& firmware, const ParameterRecordSet& records) {
    FileSpec spec;
    spec.identity = firmwareIdentity(firmware);
    for (int g = 0; g < kGroupCount; ++g) {
        if (!records.present(g)) continue;
        const uint8_t* p = records.bytes(g);
        ChunkSpec chunk;
        chunk.group = g;
        chunk.record.assign(p, p + kGroupSizes[g]);
        spec.chunks.push_back(chunk);
    }
    return spec;
}

}  // namespace kv::params::testing
