/*
 * Exercises HandleTable with a stub Device, covering how numbers are given out, how long a device
 * lives and use from four threads at once. The table hands back shared pointers, so removal ends
 * the lookup but not necessarily the device.
 */
#include "handle_table.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace kv::platform {
namespace {

// Writes through the pointer on destruction, so the flag has to outlive every reference to the
// probe.
struct Probe : Device {
    explicit Probe(bool* destroyed = nullptr) : destroyed(destroyed) {}
    ~Probe() override {
        if (destroyed) *destroyed = true;
    }
    bool* destroyed;
};

TEST(HandleTableTest, NumbersComeFromDescriptorsOrAboveThem) {
    HandleTable table;
    EXPECT_EQ(table.addWithNumber(7, std::make_shared<Probe>()), 7);
    EXPECT_EQ(table.addWithNumber(7, std::make_shared<Probe>()), kNoHandle);  // taken
    EXPECT_EQ(table.addWithNumber(-1, std::make_shared<Probe>()), kNoHandle);
    EXPECT_EQ(table.addWithNumber(HandleTable::kFirstPlainHandle, std::make_shared<Probe>()),
              kNoHandle);
    const Handle a = table.addPlain(std::make_shared<Probe>());
    const Handle b = table.addPlain(std::make_shared<Probe>());
    EXPECT_GE(a, HandleTable::kFirstPlainHandle);
    EXPECT_NE(a, b);
    EXPECT_NE(table.find(a), nullptr);
    EXPECT_EQ(table.find(12), nullptr);
}

TEST(HandleTableTest, ADeviceInUseOutlivesItsRemoval) {
    HandleTable table;
    bool destroyed = false;
    const Handle h = table.addPlain(std::make_shared<Probe>(&destroyed));
    auto inUse = table.find(h);
    table.remove(h);
    EXPECT_EQ(table.find(h), nullptr);
    EXPECT_FALSE(destroyed);
    // This drops the last reference, because remove() already gave up the table's own.
    inUse.reset();
    EXPECT_TRUE(destroyed);
}

TEST(HandleTableTest, ConcurrentUse) {
    HandleTable table;
    std::vector<std::thread> threads;
    std::vector<std::vector<Handle>> handles(4);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it; each thread appends to its own list,
        // so the lists need no lock.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const Handle h = table.addPlain(std::make_shared<Probe>());
                if (table.find(h)) handles[t].push_back(h);
                // Odd rounds free their handle, 250 per thread, so reusing a freed number would
                // leave fewer than 2000 distinct values.
                if (i % 2) table.remove(h);
            }
        });
    }
    for (auto& t : threads) t.join();
    std::set<Handle> all;
    for (auto& list : handles) {
        EXPECT_EQ(list.size(), 500u);
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), 2000u);  // never handed out twice
}

}  // namespace
}  // namespace kv::platform
