// The library over the in-process simulator: one controller, found as the program finds it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kvsim/matrix.h"
#include "simulated_library.h"

namespace kvtest {

// Gives a test one simulated controller, configured from text and found through the library's own
// search calls, and keeps a pointer to it so that the test can look inside. One of the find
// methods must run before device() or matrix().
class SimFixture : public ::testing::Test, protected SimulatedLibrary {
  protected:
    KVHandle findHid(const std::string& config, kvsim::HidDeviceSpec spec = {}) {
        device_ = &sim->addHid(spec, simConfig(config));
        // Qualified because the overload here hides the base class's findHid.
        return SimulatedLibrary::findHid();
    }
    KVHandle findSerial(const std::string& config) {
        device_ = &sim->addSerial({}, simConfig(config));
        KVHandle h = KV_NO_DEVICE;
        char model[20];
        // An EXPECT, since a fatal assertion cannot be used in a function that returns a value;
        // after a failure the handle may still be KV_NO_DEVICE.
        EXPECT_EQ(FindRSDevice(0, 38400, &h, model), 1);
        return h;
    }
    KVHandle findDriver(const std::string& config) {
        device_ = &sim->addDriver({}, simConfig(config));
        KVHandle h = KV_NO_DEVICE;
        char model[20];
        int port = 0;
        EXPECT_EQ(FindKVDevice(&h, model, &port), 1);
        return h;
    }

    kvsim::Controller& device() { return *device_; }
    kvsim::MatrixState& matrix() { return device_->shared<kvsim::MatrixState>(); }

  private:
    // Not owned: it belongs to the simulator and goes stale when a test installs another back end,
    // until the next find.
    kvsim::Controller* device_ = nullptr;
};

}  // namespace kvtest
