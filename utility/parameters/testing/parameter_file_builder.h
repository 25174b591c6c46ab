// Builds parameter files chunk by chunk for tests and fuzz seeds: valid by default, with
// switches that break one field at a time. Independent of the writer, so that each can
// check the other.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "parameters/parameter_records.h"

namespace kv::params::testing {

struct ChunkSpec {
    int group = 0;
    std::vector<uint8_t> record;    // the record bytes the chunk carries
    std::optional<uint8_t> length;  // the stored length, else record size + 4
    uint16_t checksumDelta = 0;
};

struct FileSpec {
    std::string magic = "KVPF";
    std::array<uint8_t, 8> identity = {};
    uint8_t formatVersion = 1;
    std::vector<ChunkSpec> chunks;
    uint16_t headerChecksumDelta = 0;
};

std::vector<uint8_t> buildParameterFile(const FileSpec& spec);

// Product 3500, letter 1, variant 5, version 2.3, build 4: identity AC 0D 01 05 02 03 04 00.
KVFirmwareInfo sampleFirmware();

// Records as a controller with the given group mask would give them: every byte set to a
// pattern, sizes stamped, present set from the mask.
ParameterRecordSet sampleRecords(uint16_t groupMask, uint8_t seed = 1);

// The chunks the writer stores for these records (group 0 and every present group).
FileSpec fileSpecOf(const KVFirmwareInfo& firmware, const ParameterRecordSet& records);

}  // namespace kv::params::testing
