// Parameter files (".kvp"): a 16-byte header bound to the firmware that wrote the file,
// then one checksummed chunk per group record, each record stored byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "kv_standard.h"
#include "parameters/parameter_records.h"

namespace kv::params {

inline constexpr size_t kParameterHeaderSize = 16;
using ParameterFileHeader = std::array<uint8_t, kParameterHeaderSize>;

// The most record bytes the chunks of one file may carry together.
inline constexpr size_t kMaxFileRecordBytes = 1028;

// Results of ReadParameterFile: a read file, or the index of the rejection.
enum ReadResult : int {
    kReadVersion1 = -1,      // read, format version 1 or lower
    kReadNewerVersion = -2,  // read, format version above 1 (the caller warns)
    kNotParameterFile = 0,   // also every file outside the format's limits
    kHeaderChecksumWrong = 1,
    kFirmwareMismatch = 2,
    kChunkChecksumWrong = 3,
};

// Results of CheckParameterFileHeader.
enum HeaderCheck : int {
    kHeaderWrongMagic = 0,
    kHeaderWrongChecksum = 1,
    kHeaderNewerVersion = 2,
    kHeaderValid = 255,
};

// Header bytes 4..11: the firmware identity as the file stores it.
std::array<uint8_t, 8> firmwareIdentity(const KVFirmwareInfo& firmware);

// A firmware information record carrying just the identity of a file's header: reading
// the file against it checks everything but the controller match.
KVFirmwareInfo firmwareOfHeader(const ParameterFileHeader& header);

// Writes the header and a chunk for group 0 and every present group. False when the
// stream reports a write error.
bool WriteParameterFile(std::ostream& out, const KVFirmwareInfo& firmware,
                        const ParameterRecordSet& records);

// Reads a whole file into fileRecords. The file must carry the firmware identity of
// firmware. Bytes a short chunk does not hold come from the same group in records. On a
// rejection fileRecords is unchanged. groupsRead, when given, receives the mask of the
// groups the file held.
int ReadParameterFile(std::istream& in, const KVFirmwareInfo& firmware,
                      const ParameterRecordSet& records, ParameterRecordSet& fileRecords,
                      uint16_t* groupsRead = nullptr);

int CheckParameterFileHeader(const ParameterFileHeader& header);

// The firmware version the file was written for, e.g. "3500A.D05.2.3.4".
std::string ParameterFileVersionText(const ParameterFileHeader& header);

}  // namespace kv::params
