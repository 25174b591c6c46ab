// The library against the simulated controller, in process: one controller on a virtual
// HID path, found as the program finds it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvsim/controller.h"
#include "simulated_library.h"
#include "stamped.h"

namespace kvtest {

using kvsim::Bytes5;

class SimTest : public ::testing::Test, protected SimulatedLibrary {
  protected:
    kvsim::Controller* device = nullptr;
    KVHandle h = KV_NO_DEVICE;

    // A controller described by text, found by the library.
    void start(const std::string& text) {
        device = &sim->addHid({}, simConfig(text));
        EXPECT_EQ(device->configProblems(), std::vector<std::string>{});
        find();
    }
    void find() { h = findHid(); }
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
