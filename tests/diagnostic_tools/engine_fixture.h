// The diagnostic engines against simulated controllers on the virtual clock: the library
// linked in, one controller found and read as the main window finds it, the engines on a
// timer service over the same clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/detect.h"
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
        if (raw.size) kv::diag::FrameReader(api, device.handle, raw).release();
    }

    // Adds a HID controller with this configuration and connects to it.
    bool connect(const std::string& config) {
        auto parsed = kvsim::Config::parse(config);
        EXPECT_TRUE(parsed) << config;
        controller = &sim->addHid({.path = "/dev/hidraw0"}, parsed ? *parsed : kvsim::Config{});
        if (!kv::binding::detectDevice(api, device, [this](int ms) { clock.sleepMs(ms); }) ||
            !kv::binding::readDevice(api, device))
            return false;
        kv::binding::deriveFlags(device);
        raw.size = sizeof raw;
        return kv::diag::FrameReader(api, device.handle, raw).build();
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
    kv::binding::DeviceSession device;
    KVRawArray raw{};
    kv::diag::DiagnosticState state;
    kvsim::Controller* controller = nullptr;
    TempDir dir;
};

}  // namespace kvtest
