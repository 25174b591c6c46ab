// The library against the simulated controller, in process: one controller on a virtual
// HID path, found as the program finds it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/library_state.h"
#include "kv_standard.h"
#include "kvsim/controller.h"
#include "kvsim/inprocess_backend.h"
#include "kvsim/virtual_clock.h"
#include "stamped.h"

namespace kvtest {

using kvsim::Bytes5;

inline kvsim::Config simConfig(const std::string& text) {
    std::string error;
    auto parsed = kvsim::Config::parse(text, &error);
    EXPECT_TRUE(parsed) << error;
    return parsed ? *parsed : kvsim::Config{};
}

class SimTest : public ::testing::Test {
  protected:
    kvsim::VirtualClock clock;
    kvsim::InProcessBackend* sim = nullptr;
    kvsim::Controller* device = nullptr;
    KVHandle h = KV_NO_DEVICE;

    void TearDown() override {
        kv::state().useBackend(nullptr);
        kv::state().useClock(nullptr);
    }
    // A controller described by text; false when the library does not find it.
    void start(const std::string& text) {
        auto backend = std::make_unique<kvsim::InProcessBackend>(&clock);
        sim = backend.get();
        device = &sim->addHid({}, simConfig(text));
        EXPECT_EQ(device->configProblems(), std::vector<std::string>{});
        kv::state().useBackend(std::move(backend));
        kv::state().useClock(&clock);
        find();
    }
    void find() {
        char model[20];
        int port = 0;
        ASSERT_EQ(FindHidDevice(&h, model, &port), 1);
    }
    // Resets the controller, waits for it to come back and opens it again.
    void resetAndReopen() {
        ASSERT_EQ(ResetMPU(h), 1);
        CloseDevice(h);
        sim->pump();  // the controller drops off the bus now
        clock.advance(1000);
        sim->pump();
        find();
    }
    // The commands sent since the last clearLog.
    std::vector<Bytes5> sent() const {
        std::vector<Bytes5> out;
        for (const auto& call : sim->log(kvsim::Op::SetFeature))
            if (call.bytes.size() >= 6)
                out.push_back(
                    {call.bytes[1], call.bytes[2], call.bytes[3], call.bytes[4], call.bytes[5]});
        return out;
    }
    std::vector<Bytes5> sentWith(uint8_t opcode) const {
        std::vector<Bytes5> out;
        for (const auto& c : sent())
            if (c[0] == opcode) out.push_back(c);
        return out;
    }
};

}  // namespace kvtest
