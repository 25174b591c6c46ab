// The reader: every rejection in its order, the limits of the format, short files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

#include "parameters/merge.h"
#include "parameters/parameter_file.h"
#include "parameters/testing/parameter_file_builder.h"

namespace kv::params {
namespace {

using testing::FileSpec;

// Fixture for the reader. A test turns device_ into file bytes, changes them or builds its own,
// and reads them back into fileRecords_. Since fileRecords_ starts out equal to before_, a
// comparison afterwards tells records taken from the file or from device_ from records that were
// left alone.
class ReadParameterFileTest : public ::testing::Test {
  protected:
    // Gives the reader's verdict: -1 accepted, -2 accepted with a higher format version, 0 not a
    // parameter file, 1 header checksum, 2 other firmware identity, 3 broken chunk. It uses
    // firmware_ and device_ as they are at the call, so a test may change them after writing.
    // fileRecords_ is not reset between calls, so one comparison after a loop covers all its
    // reads.
    int read(const std::vector<uint8_t>& bytes) {
        std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
        return ReadParameterFile(in, firmware_, device_, fileRecords_, &groupsRead_);
    }
    // Uses EXPECT_TRUE because the ASSERT macros return without a value and can't be used in a
    // function that returns one.
    std::vector<uint8_t> written() {
        std::ostringstream out(std::ios::binary);
        EXPECT_TRUE(WriteParameterFile(out, firmware_, device_));
        const auto s = out.str();
        return {s.begin(), s.end()};
    }
    // Header bytes 14 and 15 made right again after a change.
    static void fixHeaderChecksum(std::vector<uint8_t>& f) {
        // The checksum is the complement of the 16-bit sum of bytes 0 to 13, low byte first. Tests
        // that change a header byte call this to get past the checksum and reach a later check.
        uint16_t sum = 0;
        for (int i = 0; i < 14; ++i) sum = static_cast<uint16_t>(sum + f[i]);
        f[14] = static_cast<uint8_t>(~sum);
        // ~sum is a negative int after promotion. The inner cast brings it back to 16 bits before
        // the shift.
        f[15] = static_cast<uint8_t>(static_cast<uint16_t>(~sum) >> 8);
    }
    FileSpec spec() { return testing::fileSpecOf(firmware_, device_); }

    KVFirmwareInfo firmware_ = testing::sampleFirmware();
    // Mask 0x3FFF has bits 0 to 13 set, one for each of the 14 groups.
    ParameterRecordSet device_ = testing::sampleRecords(0x3FFF, 1);
    // What an earlier file left behind.
    const ParameterRecordSet before_ = testing::sampleRecords(0x3FFF, 9);
    // Members are initialised in the order of declaration, so before_ has to stay above this line.
    ParameterRecordSet fileRecords_ = before_;
    // One bit per group found in the file, bit 0 for group 0.
    uint16_t groupsRead_ = 0;
};

// Besides the round trip, this checks that merging a controller's own file into its records is a
// no-op. The copy is needed because the merge writes into device_.
TEST_F(ReadParameterFileTest, RoundTripGivesTheSameRecordsAndMergingChangesNothing) {
    EXPECT_EQ(read(written()), -1);
    EXPECT_TRUE(fileRecords_ == device_);
    const auto copy = device_;
    MergeFileRecords(device_, fileRecords_);
    EXPECT_TRUE(device_ == copy);
}

TEST_F(ReadParameterFileTest, GroupsNotInTheFileKeepTheirRecords) {
    // Bits 0 to 3 and 6 to 8 make 0x01CF, the set that the writer tests call the earlier
    // generation.
    const uint16_t mask = 1 << 0 | 1 << 1 | 1 << 2 | 1 << 3 | 1 << 6 | 1 << 7 | 1 << 8;
    device_ = testing::sampleRecords(mask);
    EXPECT_EQ(read(written()), -1);
    EXPECT_EQ(groupsRead_, mask);
    for (int g : {0, 1, 2, 3, 6, 7, 8})
        EXPECT_EQ(0, std::memcmp(fileRecords_.bytes(g), device_.bytes(g), kGroupSizes[g])) << g;
    // Groups missing from the file must still hold what was there before the read, not the
    // controller's records.
    for (int g : {4, 5, 9, 10, 11, 12, 13})
        EXPECT_EQ(0, std::memcmp(fileRecords_.bytes(g), before_.bytes(g), kGroupSizes[g])) << g;
}

// Byte 12 is the format version. A higher one is reported as -2, yet the records are filled,
// unlike the rejections, which leave them untouched.
TEST_F(ReadParameterFileTest, FormatVersion2IsReadInFull) {
    auto f = written();
    f[12] = 2;
    fixHeaderChecksum(f);
    EXPECT_EQ(read(f), -2);
    EXPECT_TRUE(fileRecords_ == device_);
}

// Flipping bit 0 moves the sum by exactly one, so the stored checksum can't match for bytes 4 to
// 13. Bytes 0 to 3 are the magic and give 0 instead.
TEST_F(ReadParameterFileTest, AnyChangedHeaderByteWithoutItsChecksum) {
    const auto good = written();
    for (int i = 0; i < 14; ++i) {
        auto f = good;
        f[i] ^= 0x01;
        // The magic is looked at before the checksum.
        EXPECT_EQ(read(f), i < 4 ? 0 : 1) << "byte " << i;
    }
    auto f = good;
    // Here the sum stays right and the stored high byte is wrong, which shows that both checksum
    // bytes are compared.
    f[15] ^= 0x80;
    EXPECT_EQ(read(f), 1);
    EXPECT_TRUE(fileRecords_ == before_);
}

TEST_F(ReadParameterFileTest, ChangedMagicWithItsChecksumIsNotAParameterFile) {
    auto f = written();
    f[1] = 'X';
    fixHeaderChecksum(f);
    EXPECT_EQ(read(f), 0);
}

// Bytes 4 to 11 hold the identity; byte 12 is the format version and byte 13 the first chunk's
// length. The checksum is repaired each time, otherwise the verdict would be 1 before the identity
// is looked at.
TEST_F(ReadParameterFileTest, AnyOtherFirmwareIdentity) {
    const auto good = written();
    for (int i = 4; i < 12; ++i) {
        auto f = good;
        f[i] += 1;
        fixHeaderChecksum(f);
        EXPECT_EQ(read(f), 2) << "byte " << i;
    }
    EXPECT_TRUE(fileRecords_ == before_);
}

TEST_F(ReadParameterFileTest, FirmwareWithAnotherBuild) {
    const auto f = written();
    // The file was written with build 4, so only the firmware it is compared with changes here.
    firmware_.build = 5;
    EXPECT_EQ(read(f), 2);
    firmware_.build = 4;
    firmware_.bootMajor = 9;  // not part of the identity
    EXPECT_EQ(read(f), -1);
}

// firmwareOfHeader turns the header back into a firmware identity that the same file must pass.
// Bytes 0xAC 0x0D are the product, low byte first: 0x0DAC is 3500.
TEST_F(ReadParameterFileTest, AFileChecksAgainstItsOwnHeader) {
    const auto f = written();
    ParameterFileHeader header;
    std::copy(f.begin(), f.begin() + 16, header.begin());
    firmware_ = firmwareOfHeader(header);
    EXPECT_EQ(firmware_.product, 3500);
    EXPECT_EQ(firmware_.build, 4);
    EXPECT_EQ(read(f), -1);
}

// A zero length means an empty chunk chain. With a matching identity and a right checksum it still
// gets verdict 2, the same as a foreign firmware.
TEST_F(ReadParameterFileTest, FirstChunkLengthZero) {
    auto f = written();
    f[13] = 0;
    fixHeaderChecksum(f);
    EXPECT_EQ(read(f), 2);
}

// The chunks before the last one are intact, yet none of their records may show up in
// fileRecords_: a file is taken whole or not at all.
TEST_F(ReadParameterFileTest, FlippedByteInTheLastChunk) {
    auto f = written();
    f[f.size() - 10] ^= 0x04;
    EXPECT_EQ(read(f), 3);
    EXPECT_TRUE(fileRecords_ == before_);
}

TEST_F(ReadParameterFileTest, FlippedChunkChecksum) {
    auto f = written();
    // The first chunk starts at 16 and is 20 bytes long, so offset 19 in it is its last byte.
    f[16 + 19] ^= 0x01;  // high checksum byte of the general information chunk
    EXPECT_EQ(read(f), 3);
    EXPECT_TRUE(fileRecords_ == before_);
}

// Below 16 bytes the header itself is incomplete, which gives 0. From 16 on the header passes and
// the chain breaks off, which gives 3. That includes cuts exactly between two chunks, since the
// length stored in the chunk before promises another one.
TEST_F(ReadParameterFileTest, EveryShortFileIsRejected) {
    const auto good = written();
    for (size_t n = 0; n < good.size(); ++n) {
        const int r = read({good.begin(), good.begin() + static_cast<long>(n)});
        EXPECT_EQ(r, n < 16 ? 0 : 3) << "cut at " << n;
    }
    EXPECT_TRUE(fileRecords_ == before_);
}

TEST_F(ReadParameterFileTest, ShortChunkKeepsTheRestOfTheSameRecord) {
    auto s = spec();
    s.chunks = {s.chunks[0], s.chunks[3]};  // general information and finger
    s.chunks[1].record.resize(20);
    for (auto& b : s.chunks[1].record) b = 0xEE;
    EXPECT_EQ(read(testing::buildParameterFile(s)), -1);
    const uint8_t* finger = fileRecords_.bytes(3);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(finger[i], 0xEE);
    // The finger record has 88 bytes. The file supplies 20 and the other 68 come from device_, not
    // from what fileRecords_ held before.
    EXPECT_EQ(0, std::memcmp(finger + 20, device_.bytes(3) + 20, kGroupSizes[3] - 20));
}

// An empty chunk differs from a missing one: the group counts as present, so its record is taken
// from device_ instead of staying at before_.
TEST_F(ReadParameterFileTest, ChunkWithoutRecordBytesTakesTheCurrentRecord) {
    auto s = spec();
    s.chunks = {s.chunks[0], s.chunks[3]};
    s.chunks[1].record.clear();  // four bytes: group, next length, checksum
    EXPECT_EQ(read(testing::buildParameterFile(s)), -1);
    EXPECT_EQ(0, std::memcmp(fileRecords_.bytes(3), device_.bytes(3), kGroupSizes[3]));
}

TEST_F(ReadParameterFileTest, LongChunkFillsOnlyItsRecord) {
    auto s = spec();
    s.chunks = {s.chunks[0], s.chunks[13]};
    // The padding goes behind the real record bytes and has to be dropped by the reader.
    s.chunks[1].record.resize(200, 0x5A);
    EXPECT_EQ(read(testing::buildParameterFile(s)), -1);
    EXPECT_EQ(0, std::memcmp(fileRecords_.bytes(13), device_.bytes(13), kGroupSizes[13]));
    EXPECT_EQ(0, std::memcmp(fileRecords_.bytes(12), before_.bytes(12), kGroupSizes[12]));
}

// The group number in a chunk picks the record, not its place in the chain. Even general
// information may come last.
TEST_F(ReadParameterFileTest, ChunksInAnyOrder) {
    auto s = spec();
    std::reverse(s.chunks.begin(), s.chunks.end());
    EXPECT_EQ(read(testing::buildParameterFile(s)), -1);
    EXPECT_TRUE(fileRecords_ == device_);
}

// One way to break a limit. The change is made to the spec before the bytes are built, so the
// header stays valid.
struct LimitCase {
    const char* name;
    std::function<void(FileSpec&)> change;
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class OutOfLimits : public ReadParameterFileTest,
                    public ::testing::WithParamInterface<LimitCase> {};

// Chains beyond the limits get 0, the same verdict as a wrong magic, although the header is in
// order.
TEST_P(OutOfLimits, IsNotAParameterFile) {
    auto s = spec();
    GetParam().change(s);
    EXPECT_EQ(read(testing::buildParameterFile(s)), 0);
    EXPECT_TRUE(fileRecords_ == before_);
}

// The cases cover group numbers above 13, a repeated group, more than 14 chunks, lengths below the
// four bytes each chunk needs, and too many bytes in total. The names become part of the test
// names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutOfLimits,
    ::testing::Values(LimitCase{"Group14", [](FileSpec& s) { s.chunks[5].group = 14; }},
                      LimitCase{"Group255", [](FileSpec& s) { s.chunks.back().group = 255; }},
                      LimitCase{"GroupTwice", [](FileSpec& s) { s.chunks[6].group = 2; }},
                      LimitCase{"GroupZeroTwice",
                                [](FileSpec& s) {
                                    // The second group 0 doesn't follow the first directly, so
                                    // comparing neighbours would not find it.
                                    s.chunks = {s.chunks[0], s.chunks[1], s.chunks[0]};
                                }},
                      LimitCase{"FifteenChunks",
                                [](FileSpec& s) { s.chunks.push_back(s.chunks[4]); }},
                      LimitCase{"ChunkLength3", [](FileSpec& s) { s.chunks[2].length = 3; }},
                      LimitCase{"ChunkLength1", [](FileSpec& s) { s.chunks[0].length = 1; }},
                      LimitCase{"MoreThan1028Bytes",
                                [](FileSpec& s) {
                                    // A length byte holds at most 255, which is 251 record bytes
                                    // and 4 more. Four such chunks make only 1020 bytes; five make
                                    // 1275 and pass the limit.
                                    s.chunks.resize(5);
                                    for (auto& c : s.chunks) c.record.resize(251);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadParameterFileTest, ChecksumBeforeLimits) {
    // The first fault along the chain decides: here the chunk checksum of chunk 2 comes
    // before the out-of-range group of chunk 3.
    auto s = spec();
    // Alone, this fault gives 3 and the group below gives 0, so the verdict shows which was met
    // first.
    s.chunks[2].checksumDelta = 1;
    s.chunks[3].group = 20;
    EXPECT_EQ(read(testing::buildParameterFile(s)), 3);
}

// The empty input has no complete header, and the 2000 bytes are long enough but have no magic.
TEST_F(ReadParameterFileTest, NotAFileAtAll) {
    EXPECT_EQ(read({}), 0);
    EXPECT_EQ(read(std::vector<uint8_t>(2000, 0xFF)), 0);
}

}  // namespace
}  // namespace kv::params
