// The library linked into a test (kv_core), served by simulated controllers: the in-process
// back end and a virtual clock are in place for the life of the object. Test fixtures
// derive from it beside ::testing::Test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/library_state.h"
#include "kv_standard.h"
#include "kvsim/inprocess_backend.h"
#include "kvsim/virtual_clock.h"

namespace kvtest {

// A controller's settings from their text; a text that does not parse fails the test.
inline kvsim::Config simConfig(const std::string& text) {
    std::string error;
    auto parsed = kvsim::Config::parse(text, &error);
    EXPECT_TRUE(parsed) << text << ": " << error;
    return parsed ? *parsed : kvsim::Config{};
}

class SimulatedLibrary {
  public:
    SimulatedLibrary() { install(std::make_unique<kvsim::InProcessBackend>(&clock)); }
    ~SimulatedLibrary() {
        kv::state().useBackend(nullptr);
        kv::state().useClock(nullptr);
    }
    SimulatedLibrary(const SimulatedLibrary&) = delete;
    SimulatedLibrary& operator=(const SimulatedLibrary&) = delete;

    // Puts a fresh back end in place, optionally behind a wrapper that passes calls to it;
    // sim points at the in-process one.
    void install(std::unique_ptr<kvsim::InProcessBackend> backend,
                 std::unique_ptr<kv::platform::Backend> wrapper = nullptr) {
        kv::state().useBackend(nullptr);  // the old back end goes before what it wraps
        sim = backend.get();
        wrapped_ = wrapper ? std::move(backend) : nullptr;
        kv::state().useBackend(wrapper ? std::move(wrapper) : std::move(backend));
        kv::state().useClock(&clock);
    }

    // The first HID controller, found as the program finds it.
    KVHandle findHid() {
        KVHandle h = KV_NO_DEVICE;
        char model[20] = {};
        int port = 0;
        EXPECT_EQ(FindHidDevice(&h, model, &port), 1);
        return h;
    }

    kvsim::VirtualClock clock;
    kvsim::InProcessBackend* sim = nullptr;

  private:
    std::unique_ptr<kvsim::InProcessBackend> wrapped_;
};

}  // namespace kvtest
