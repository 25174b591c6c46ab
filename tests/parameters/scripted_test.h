// The fixture of the parameter codecs' byte-level tests: one registered HID controller in
// slot 0 whose feature reports go to a scripted controller that echoes what nobody
// scripted.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "kv_standard.h"
#include "scripted_controller.h"
#include "stamped.h"

namespace kvtest {

class NoSleep final : public kv::platform::Clock {
  public:
    std::vector<int> sleeps;
    void sleepMs(int ms) override { sleeps.push_back(ms); }
    uint64_t nowMs() override { return 0; }
};

// Fixture: one registered HID controller in slot 0.
class ScriptedTest : public ::testing::Test {
  protected:
    static constexpr KVHandle kHandle = 7;
    ScriptedController dev;
    NoSleep clock;

    std::string path;

    void SetUp() override {
        // Every test has a device of its own: what the library learnt about an earlier
        // test's controller (its raw parameter list) must not apply.
        static int serial = 0;
        path = "/dev/hidraw-scripted" + std::to_string(serial++);
        auto backend = std::make_unique<FakeBackend>();
        dev.attach(*backend);
        kv::state().useBackend(std::move(backend));
        kv::state().useClock(&clock);
        configure(/*itemProtocol=*/1, /*version=*/120);
    }
    void TearDown() override {
        kv::state().useBackend(nullptr);
        kv::state().useClock(nullptr);
    }
    // Slot 0 holds the controller; the current device is re-selected on the next call.
    void configure(int itemProtocol, int version, std::array<uint8_t, 8> features = {0x82},
                   uint8_t series = 0) {
        auto& slot = kv::state().slots[0];
        slot.handle = kHandle;
        slot.deviceType = kv::kDeviceHid;
        slot.devicePath = path;
        slot.itemProtocol = itemProtocol;
        slot.parameterVersion = version;
        slot.featureFlags = features;
        slot.seriesFlags = series;
        kv::state().current = {};
    }
    kv::DeviceSlot& slot() { return kv::state().slots[0]; }
};

}  // namespace kvtest
