// The diagnostic engines against simulated controllers on the virtual clock: the library
// linked in, one controller found and read as the main window finds it, the engines on a
// timer service over the same clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/device_access.h"
#include "common/clock_timer_service.h"
#include "diagnostics/diagnostic_state.h"
#include "kvsim/config.h"
#include "kvsim_process.h"
#include "linked_entry_points.h"
#include "simulated_library.h"

namespace kvtest {

class EngineFixture : public ::testing::Test, protected SimulatedLibrary {
  protected:
    void TearDown() override {
        if (built) kv::diag::FrameReader(access).release();
    }

    // Adds a HID controller with this configuration and connects to it.
    bool connect(const std::string& config) {
        auto parsed = kvsim::Config::parse(config);
        EXPECT_TRUE(parsed) << config;
        controller = &sim->addHid({.path = "/dev/hidraw0"}, parsed ? *parsed : kvsim::Config{});
        if (!kv::binding::detectDevice(access, [this](int ms) { clock.sleepMs(ms); }) ||
            !kv::binding::readDevice(access))
            return false;
        kv::binding::deriveFlags(access);
        built = kv::diag::FrameReader(access).build();
        return built;
    }

    // Lets virtual time pass until done() or limitMs.
    template <class Done>
    bool runUntil(Done done, uint64_t limitMs = 60000) {
        const uint64_t end = clock.nowMs() + limitMs;
        while (!done() && clock.nowMs() < end) timers.advance(10);
        return done();
    }

    kv::ClockTimerService timers{clock};
    kv::binding::EntryPoints api = linkedEntryPoints();
    kv::binding::DeviceHoldings holdings;
    const kv::binding::DeviceAccess access = holdings.access(api);
    bool built = false;
    kv::diag::DiagnosticState state;
    kvsim::Controller* controller = nullptr;
    TempDir dir;
};

}  // namespace kvtest
