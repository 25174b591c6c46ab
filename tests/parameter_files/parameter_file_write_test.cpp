// The writer: header, chunk chain and checksums, compared with files built independently.
#include <gtest/gtest.h>

#include <sstream>

#include "parameters/parameter_file.h"
#include "parameters/testing/parameter_file_builder.h"

namespace kv::params {
namespace {

// Gives the writer's output as bytes, and records a failure if the writer reports an error.
std::vector<uint8_t> written(const KVFirmwareInfo& fw, const ParameterRecordSet& records) {
    std::ostringstream out(std::ios::binary);
    EXPECT_TRUE(WriteParameterFile(out, fw, records));
    const auto s = out.str();
    return {s.begin(), s.end()};
}

// The group bytes along the chunk chain of a written file.
std::vector<int> chainGroups(const std::vector<uint8_t>& file) {
    // Byte 13 of the header holds the first chunk's length. Each chunk ends with the next length
    // and two checksum bytes, so once pos has moved past a chunk, the next length is at pos - 3.
    // With a first length of 20, pos goes from 16 to 36 and the next length is read at 33. Zero
    // ends the chain. at() throws on a broken chain instead of reading beyond the file.
    std::vector<int> groups;
    size_t pos = 16;
    for (uint8_t length = file.at(13); length != 0; pos += length, length = file.at(pos - 3))
        groups.push_back(file.at(pos));
    // The chain must end exactly at the end of the file, with no bytes left over.
    EXPECT_EQ(pos, file.size());
    return groups;
}

TEST(WriteParameterFile, FullSetMatchesTheFormat) {
    const auto fw = testing::sampleFirmware();
    const auto records = testing::sampleRecords(0x3FFF);
    const auto file = written(fw, records);
    // 16 header bytes, 928 record bytes and 4 more for each of 14 chunks make 1000. This is an
    // ASSERT because the lines below index into the file.
    ASSERT_EQ(file.size(), 16u + 928u + 14u * 4u);
    // Literal bytes pin the header down without the builder's help: magic, product 3500 low byte
    // first, the rest of the identity and format version 1.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 13),
              (std::vector<uint8_t>{'K', 'V', 'P', 'F', 0xAC, 0x0D, 0x01, 0x05, 0x02, 0x03, 0x04,
                                    0x00, 0x01}));
    EXPECT_EQ(file[13], 20);  // general information: 16 + 4
    EXPECT_EQ(file, testing::buildParameterFile(testing::fileSpecOf(fw, records)));
    EXPECT_EQ(chainGroups(file), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

// Groups missing from the mask leave no gap or empty chunk: group 6 follows group 3 directly. The
// size is 16 + 564 + 28 = 608 bytes.
TEST(WriteParameterFile, EarlierGenerationWritesSevenChunks) {
    const auto fw = testing::sampleFirmware();
    const uint16_t mask = 1 << 0 | 1 << 1 | 1 << 2 | 1 << 3 | 1 << 6 | 1 << 7 | 1 << 8;
    const auto records = testing::sampleRecords(mask);
    const auto file = written(fw, records);
    EXPECT_EQ(file[13], 20);
    EXPECT_EQ(chainGroups(file), (std::vector<int>{0, 1, 2, 3, 6, 7, 8}));
    EXPECT_EQ(file.size(), 16u + (16 + 48 + 72 + 88 + 88 + 76 + 176) + 7u * 4u);
    EXPECT_EQ(file, testing::buildParameterFile(testing::fileSpecOf(fw, records)));
}

// Even with an empty mask the general information is written, so the chain has one chunk of 20
// bytes.
TEST(WriteParameterFile, GeneralInformationAlone) {
    const auto fw = testing::sampleFirmware();
    const auto file = written(fw, testing::sampleRecords(0));
    EXPECT_EQ(chainGroups(file), std::vector<int>{0});
    EXPECT_EQ(file.size(), 16u + 20u);
}

// Accepts a fixed number of bytes, then refuses every further one.
class FullDisk : public std::streambuf {
  public:
    explicit FullDisk(size_t room) : room_(room) {}

  protected:
    // Takes single characters, as the buffer has no put area. not_eof makes sure that an accepted
    // character is never reported as a failure.
    int_type overflow(int_type c) override {
        if (room_ == 0) return traits_type::eof();
        --room_;
        return traits_type::not_eof(c);
    }
    // Taking fewer than n bytes makes std::ostream::write set badbit, which is how the writer can
    // notice a full disk.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        const auto taken = std::min<std::streamsize>(n, static_cast<std::streamsize>(room_));
        room_ -= static_cast<size_t>(taken);
        return taken;
    }

  private:
    size_t room_;
};

// The full file has 1000 bytes. The rooms stop it at the first byte, within the header, within the
// chunks and one byte before the end; a room of exactly 1000 must succeed.
TEST(WriteParameterFile, ReportsAWriteError) {
    for (size_t room : {0u, 15u, 500u, 999u}) {
        FullDisk disk(room);
        std::ostream out(&disk);
        EXPECT_FALSE(
            WriteParameterFile(out, testing::sampleFirmware(), testing::sampleRecords(0x3FFF)))
            << "room " << room;
    }
    FullDisk disk(1000);
    std::ostream out(&disk);
    EXPECT_TRUE(WriteParameterFile(out, testing::sampleFirmware(), testing::sampleRecords(0x3FFF)));
}

}  // namespace
}  // namespace kv::params
