// The shared library exports every entry of the table, and the table refuses what is not there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "binding/entry_points.h"

namespace {

TEST(Binding, EveryEntryResolvesFromTheBuiltLibrary) {
    kv::binding::BoundLibrary library;
    ASSERT_TRUE(library.load(std::getenv("KV_LIBRARY"))) << library.error();
    EXPECT_EQ(library.missingEntries(), std::vector<std::string>{});
    // No device: the library answers without touching any transport.
    uint8_t cmd[5] = {0xEE, 0, 0, 0, 0};
    EXPECT_EQ(library.api().SendCmd(KV_NO_DEVICE, cmd, cmd), 0);
    library.unload();
    EXPECT_EQ(library.api().SendCmd, nullptr);
}

TEST(Binding, MissingLibraryLeavesEveryEntryEmpty) {
    kv::binding::BoundLibrary library;
    EXPECT_FALSE(library.load("/nonexistent/libKV_Standard.so"));
    EXPECT_FALSE(library.error().empty());
    EXPECT_EQ(library.api().FindHidDevice, nullptr);
}

}  // namespace
