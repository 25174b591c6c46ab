// The group records as bytes: what a parameter file stores for a record filled through its
// fields.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kv_standard.h"

// Checks the group records by size and by raw bytes. Sizes come from C code through
// kvRecordSizeFromC, while records zeroed first and filled through their fields are copied out by
// bytesOf and compared at fixed offsets, low byte first.
extern "C" size_t kvRecordSizeFromC(int group);

namespace {

template <typename T>
std::vector<uint8_t> bytesOf(const T& record) {
    std::vector<uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &record, sizeof(T));
    return out;
}

TEST(RecordLayout, CAndCppAgree) {
    EXPECT_EQ(kvRecordSizeFromC(KV_GROUP_GENERAL_INFO), 16u);
    EXPECT_EQ(kvRecordSizeFromC(KV_GROUP_FINGER), 88u);
    EXPECT_EQ(kvRecordSizeFromC(KV_GROUP_COORDINATE), 176u);
}

TEST(RecordLayout, FingerItemsFourAndFiveAreSwapped) {
    KVFinger f{};
    f.header.size = sizeof f;
    f.item4.value = 0x44;
    f.item5.value = 0x55;
    auto b = bytesOf(f);
    EXPECT_EQ(b[0], 88);
    // item4 lies at 52, behind item5 at 44, the reverse of their numbers.
    EXPECT_EQ(b[52], 0x44);
    EXPECT_EQ(b[44], 0x55);
}

TEST(RecordLayout, PairAndWordItemBytes) {
    KVWater w{};
    w.item0 = {1, 2, 3, 4, 1};
    auto b = bytesOf(w);
    EXPECT_EQ((std::vector<uint8_t>(b.begin() + 12, b.begin() + 20)),
              (std::vector<uint8_t>{1, 2, 3, 4, 1, 0, 0, 0}));

    KVCoordinate c{};
    // Word items take 12 bytes, four 16-bit fields and one 32-bit field, so word[1] ends just
    // before byte 36.
    c.word[1] = {0x1234, 0x5678, 0x9ABC, 0, 1};
    auto cb = bytesOf(c);
    EXPECT_EQ((std::vector<uint8_t>(cb.begin() + 24, cb.begin() + 36)),
              (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0, 0, 1, 0, 0, 0}));
}

TEST(RecordLayout, FunctionTableNativeSizes) {
    // The steps fit 8-byte pointers: 304 is four more than 272.
    EXPECT_EQ(KV_PARAMETER_TABLE_SIZE_33, 272u);
    EXPECT_EQ(KV_PARAMETER_TABLE_SIZE_37, 304u);
    EXPECT_EQ(KV_PARAMETER_TABLE_SIZE_38, 312u);
    EXPECT_EQ(sizeof(KVParameterList), 64u);
}

}  // namespace
