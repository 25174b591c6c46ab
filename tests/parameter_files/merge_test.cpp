/*
 * Checks how the parameter records of a file are merged into those read from a device. The device
 * set is changed in place: an item's value is taken from the file if both sides have the group and
 * support the item, while limits and device values stay as they were. The group mask becomes the
 * bits common to both. One test compares whole records byte by byte to catch stray writes; the
 * others set single items by name to try each condition alone.
 */
#include "parameters/merge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "parameters/testing/parameter_file_builder.h"

namespace kv::params {
namespace {

void setU32(uint8_t* p, uint32_t v) {
    // memcpy stores the number without needing p to be aligned for it.
    std::memcpy(p, &v, sizeof v);
}

// Records whose every byte is fill, with a size stamp; every supported and present field
// then reads non-zero.
ParameterRecordSet filled(uint8_t fill) {
    ParameterRecordSet set;
    for (int g = 0; g < kGroupCount; ++g) {
        std::memset(set.bytes(g), fill, kGroupSizes[g]);
        // The stamp overwrites the first four fill bytes of each record with that record's own
        // size.
        setU32(set.bytes(g), kGroupSizes[g]);
    }
    return set;
}

std::set<size_t> changedBytes(const uint8_t* a, const uint8_t* b, size_t n) {
    std::set<size_t> out;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) out.insert(i);
    return out;
}

// The value bytes a merge may change: byte items at these record offsets; coordinate
// words 0..7 (two bytes each) at 12 + 12k.
const std::vector<std::vector<size_t>> kByteItems = {
    {},
    {12, 20, 28},
    {12, 20, 28, 36, 44, 52},
    {12, 20, 28, 36, 44, 52, 60, 68, 76},
    {12, 20, 28, 36, 44, 52},
    {12, 20, 28, 36, 44},
    {12, 20, 28, 36, 44, 52, 60, 68, 76},
    {12, 20, 28, 36, 44, 52, 60},
    {108, 116, 124, 132, 144, 152, 160, 168},
    {12, 20, 28, 36},
    {12, 20, 28, 36, 44},
    {12, 20, 28, 36, 44},
    {12, 20, 28},
    {12, 20},
};

TEST(MergeFileRecords, CopiesExactlyTheItemValues) {
    // The fills differ in every bit position that is set, so a copied byte always shows as
    // changed. They also share no bit, so the mask expected below is 0, yet the item values are
    // still expected to be copied.
    auto device = filled(0x80);
    const auto file = filled(0x01);
    const auto before = device;
    MergeFileRecords(device, file);
    for (int g = 1; g < kGroupCount; ++g) {
        std::set<size_t> expected(kByteItems[g].begin(), kByteItems[g].end());
        // Only group 8 has word items: k = 0 adds offsets 12 and 13, k = 7 adds 96 and 97, just
        // below the first byte item at 108.
        if (g == 8)
            for (size_t k = 0; k < 8; ++k) expected.insert({12 + 12 * k, 13 + 12 * k});
        // Comparing sets fails both for a value that was not copied and for a byte that should
        // have been left alone.
        EXPECT_EQ(changedBytes(before.bytes(g), device.bytes(g), kGroupSizes[g]), expected)
            << "group " << g;
    }
    EXPECT_EQ(device.general.groupMask, 0x8080 & 0x0101);
    // The mask is the one field of group 0 that may change; it is put back so the rest can be
    // compared in one go.
    device.general.groupMask = before.general.groupMask;
    EXPECT_EQ(0, std::memcmp(device.bytes(0), before.bytes(0), 16));
}

class MergeItems : public ::testing::Test {
  protected:
    void SetUp() override {
        device_.finger.header.present = file_.finger.header.present = 1 << 3;
        for (auto* r : {&device_, &file_}) {
            r->general.groupMask = 0x3FFF;
            r->finger.item4 = {0, 200, 0, 0, 1};
            r->finger.item5 = {0, 200, 0, 0, 1};
        }
        // Each side gets its own values and limits (10 and 11 against 40 and 50, 200 against 99),
        // so a result shows which side it came from.
        device_.finger.item4.value = device_.finger.item4.deviceValue = 10;
        device_.finger.item5.value = device_.finger.item5.deviceValue = 11;
        file_.finger.item4.value = 40;
        file_.finger.item5.value = 50;
        file_.finger.item4.upperLimit = file_.finger.item5.upperLimit = 99;
    }
    ParameterRecordSet device_, file_;
};

TEST_F(MergeItems, SupportedOnBothSidesTakesTheFileValueOnly) {
    MergeFileRecords(device_, file_);
    EXPECT_EQ(device_.finger.item4.value, 40);
    EXPECT_EQ(device_.finger.item5.value, 50);
    EXPECT_EQ(device_.finger.item4.deviceValue, 10);  // the Set will see the change
    EXPECT_EQ(device_.finger.item4.upperLimit, 200);
}

TEST_F(MergeItems, UnsupportedInTheFileKeepsTheDeviceValue) {
    file_.finger.item4.supported = 0;
    MergeFileRecords(device_, file_);
    EXPECT_EQ(device_.finger.item4.value, 10);
    EXPECT_EQ(device_.finger.item5.value, 50);
}

TEST_F(MergeItems, UnsupportedOnTheDeviceKeepsTheDeviceValue) {
    device_.finger.item4.supported = 0;
    MergeFileRecords(device_, file_);
    EXPECT_EQ(device_.finger.item4.value, 10);
    EXPECT_EQ(device_.finger.item5.value, 50);
}

TEST_F(MergeItems, GroupAbsentOnEitherSideIsLeftAlone) {
    for (auto* absent : {&device_, &file_}) {
        // Run again by hand because the first pass cleared the device's present field; the second
        // pass must lack the group in the file alone.
        SetUp();
        absent->finger.header.present = 0;
        const auto before = device_;
        MergeFileRecords(device_, file_);
        EXPECT_EQ(0, std::memcmp(device_.bytes(3), before.bytes(3), kGroupSizes[3]));
    }
}

TEST_F(MergeItems, GroupMaskBecomesTheIntersection) {
    device_.general.groupMask = 0x01CF;
    file_.general.groupMask = 0x3F0F;
    MergeFileRecords(device_, file_);
    // 0x01CF & 0x3F0F: bits 6 and 7 are set on the device only and bits 9 to 13 in the file only,
    // so they drop out.
    EXPECT_EQ(device_.general.groupMask, 0x010F);
}

TEST(MergeCoordinate, WordItemsCopySixteenBits) {
    ParameterRecordSet device, file;
    device.coordinate.header.present = file.coordinate.header.present = 1 << 8;
    device.coordinate.word[2] = {100, 4095, 100, 0, 1};
    // The value needs both bytes: a merge that copied just the low one would leave 0x00BC. The
    // file's limit of 0xFFFF must not replace 4095.
    file.coordinate.word[2] = {0x0ABC, 0xFFFF, 0, 0, 1};
    device.coordinate.item15 = {1, 3, 1, 0, 1};
    file.coordinate.item15 = {2, 3, 0, 0, 1};
    MergeFileRecords(device, file);
    EXPECT_EQ(device.coordinate.word[2].value, 0x0ABC);
    EXPECT_EQ(device.coordinate.word[2].upperLimit, 4095);
    EXPECT_EQ(device.coordinate.item15.value, 2);
}

}  // namespace
}  // namespace kv::params
