// The library over the in-process simulator: one controller, found as the program finds it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/library_state.h"
#include "kv_standard.h"
#include "kvsim/inprocess_backend.h"
#include "kvsim/matrix.h"
#include "kvsim/virtual_clock.h"

namespace kvtest {

inline kvsim::Config simConfig(const std::string& text) {
    auto c = kvsim::Config::parse(text);
    EXPECT_TRUE(c) << text;
    return c ? *c : kvsim::Config{};
}

class SimFixture : public ::testing::Test {
  protected:
    kvsim::VirtualClock clock;
    kvsim::InProcessBackend* sim = nullptr;

    void SetUp() override { install(std::make_unique<kvsim::InProcessBackend>(&clock)); }
    void TearDown() override {
        kv::state().useBackend(nullptr);
        kv::state().useClock(nullptr);
    }
    // Puts a back end in place; sim points at the in-process one it wraps.
    void install(std::unique_ptr<kvsim::InProcessBackend> backend,
                 std::unique_ptr<kv::platform::Backend> wrapper = nullptr) {
        kv::state().useBackend(nullptr);  // the old back end goes before what it wraps
        sim = backend.get();
        owned_ = wrapper ? std::move(backend) : nullptr;
        kv::state().useBackend(wrapper ? std::move(wrapper) : std::move(backend));
        kv::state().useClock(&clock);
    }

    KVHandle findHid(const std::string& config, kvsim::HidDeviceSpec spec = {}) {
        device_ = &sim->addHid(spec, simConfig(config));
        KVHandle h = KV_NO_DEVICE;
        char model[20];
        int port = 0;
        EXPECT_EQ(FindHidDevice(&h, model, &port), 1);
        return h;
    }
    KVHandle findSerial(const std::string& config) {
        device_ = &sim->addSerial({}, simConfig(config));
        KVHandle h = KV_NO_DEVICE;
        char model[20];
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
    std::unique_ptr<kvsim::InProcessBackend> owned_;
    kvsim::Controller* device_ = nullptr;
};

}  // namespace kvtest
