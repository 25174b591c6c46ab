// What the Debug page reads at a device refresh, against entries that record their calls.
#include "debug/device_facts.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::debug {
namespace {

std::vector<int16_t*> seenArrays;  // the mutual pointer each BuildRawArray found in the record
int16_t arrays[2][4];
int builds = 0;

int build(KVHandle, KVRawArray* raw) {
    seenArrays.push_back(raw->mutual);
    // Like the library: the record's earlier arrays are freed, new ones handed out.
    raw->mutual = arrays[builds++ % 2];
    raw->rows = 2;
    raw->mutualColumns = 2;
    return 1;
}

// The raw-array record is the program's one (the Diagnostic page builds it too): a refresh
// must hand the library the arrays it holds, so that it frees them, not a cleared record.
TEST(DeviceFacts, ARefreshRebuildsTheRawArrayRecordItIsGiven) {
    binding::EntryPoints api;
    api.BuildRawArray = build;
    binding::DeviceHoldings holdings;
    holdings.handle = 3;
    const binding::DeviceAccess access = holdings.access(api);
    HaltState halt;
    readDeviceFacts(access, halt);
    int16_t* const first = holdings.rawArray.mutual;
    ASSERT_NE(first, nullptr);
    readDeviceFacts(access, halt);
    ASSERT_EQ(seenArrays.size(), 2u);
    EXPECT_EQ(seenArrays[1], first);
    EXPECT_EQ(holdings.rawArray.size, sizeof(KVRawArray));
}

}  // namespace
}  // namespace kv::debug
