// Which slot an input source belongs to, and the cache of those answers.
#include "notify/source_map.h"

#include <gtest/gtest.h>

using kv::notify::kNoSlot;
using kv::notify::SlotIdentity;
using kv::notify::SourceMap;

namespace {

TEST(SourceMap, HidByPathDriverByParent) {
    SourceMap map;
    map.setSlot(2, SlotIdentity{40, kv::kDeviceHid, "/dev/HIDRAW3", ""});
    map.setSlot(5, SlotIdentity{41, kv::kDeviceDriverUsb, "/dev/kvuqtxm_api0",
                                "USB\\VID_2C9A&PID_3500\\1-1.4"});
    EXPECT_EQ(map.slotOf(100, "/dev/hidraw3", "1-2"), 2);  // case does not matter
    EXPECT_EQ(map.slotOf(101, "/dev/hidraw7", "1-1.4"), 5);
    EXPECT_EQ(map.slotOf(102, "/dev/hidraw8", "1-1.5"), kNoSlot);
    EXPECT_EQ(map.handleOf(2), 40);
    EXPECT_EQ(map.handleOf(kNoSlot), kv::kNoHandle);
    EXPECT_TRUE(kv::notify::sameParent("1-1.4", "1-1.4"));
    EXPECT_FALSE(kv::notify::sameParent("", ""));
}

TEST(SourceMap, AnswersAreCachedUntilASlotChanges) {
    SourceMap map;
    map.setSlot(0, SlotIdentity{40, kv::kDeviceHid, "/dev/hidraw0", ""});
    EXPECT_EQ(map.slotOf(100, "/dev/hidraw0", ""), 0);
    // The cached answer holds whatever name comes with the same source.
    EXPECT_EQ(map.slotOf(100, "/dev/other", ""), 0);
    EXPECT_EQ(map.slotOf(101, "/dev/hidraw9", ""), kNoSlot);
    // A device registered later is found: the change empties the cache.
    map.setSlot(1, SlotIdentity{41, kv::kDeviceHid, "/dev/hidraw9", ""});
    EXPECT_EQ(map.slotOf(101, "/dev/hidraw9", ""), 1);
    map.clearSlot(0);
    EXPECT_EQ(map.slotOf(100, "/dev/hidraw0", ""), kNoSlot);
}

TEST(SourceMap, EachCacheHoldsSixteenSources) {
    SourceMap map;
    map.setSlot(0, SlotIdentity{40, kv::kDeviceHid, "/dev/hidraw0", ""});
    // Source 200 is cached first; sixteen more push it out, so it is looked up again.
    EXPECT_EQ(map.slotOf(200, "/dev/hidraw0", ""), 0);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(map.slotOf(201 + i, "/dev/hidraw0", ""), 0);
    EXPECT_EQ(map.slotOf(200, "/dev/elsewhere", ""), 0);  // still cached
    EXPECT_EQ(map.slotOf(216, "/dev/hidraw0", ""), 0);    // overwrites the oldest entry
    EXPECT_EQ(map.slotOf(200, "/dev/elsewhere", ""), kNoSlot);
}

}  // namespace
