// The serial scan remembers the rate each port answered at and tries it first next time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "forwarding_backend.h"
#include "kv_standard.h"
#include "kvsim_process.h"

namespace {

// The system back end, noting every line rate set.
class RateRecorder final : public kvtest::ForwardingBackend {
  public:
    // The base is initialised before system_, so *system is read while the parameter still owns
    // the back end. Moving the pointer afterwards does not move the object itself.
    RateRecorder(std::unique_ptr<kv::platform::Backend> system, std::vector<int>& rates)
        : ForwardingBackend(*system), system_(std::move(system)), rates_(rates) {}
    bool serialSetState(Handle h, const kv::platform::SerialState& s) override {
        // The rate is noted before the call is forwarded, so a rate the port refuses is recorded
        // too.
        rates_.push_back(s.baudRate);
        return ForwardingBackend::serialSetState(h, s);
    }

  private:
    std::unique_ptr<kv::platform::Backend> system_;
    std::vector<int>& rates_;
};

// The enumeration callback is a plain function with no context argument, so its count has to live
// outside the fixture; detect() resets it.
int found = 0;
void count(const char*, const char*, int) {
    ++found;
}

class SerialRateMemory : public ::testing::Test {
  protected:
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    std::string pty;
    std::vector<int> rates;

    void SetUp() override {
        // Pointing the cache at the temporary folder gives each test an empty memory and keeps the
        // user's own file out of it.
        setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
        // The simulator answers at 57600, which is not the first rate of the fixed order, so a
        // scan without a memory has to fail at least once.
        pty = sim.startSerial({"--no-pacing", "--set", "baud=57600"});
        ASSERT_FALSE(pty.empty());
        setenv("KV_SERIAL_PORTS", pty.c_str(), 1);
    }
    void TearDown() override {
        // The recorder holds a reference to rates, so it is taken out before the fixture's members
        // are destroyed.
        kv::state().useBackend(nullptr);
        setenv("KV_SERIAL_PORTS", "", 1);
    }
    // One detection by a fresh program: the rates it set, in order.
    std::vector<int> detect() {
        rates.clear();
        found = 0;
        kv::state().useBackend(
            std::make_unique<RateRecorder>(kv::platform::makeSystemBackend(), rates));
        EXPECT_EQ(EnumerateRSDevices(count), 1);
        EXPECT_EQ(found, 1);
        kv::state().useBackend(nullptr);
        return rates;
    }
    std::string memory() {
        // A missing file reads as an empty string, so a rate that was never saved shows up as a
        // mismatch.
        std::ifstream in(dir.file("Korvanta Utility/serial-rates"));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(SerialRateMemory, TheRateAPortLastAnsweredAtIsTriedFirst) {
    const auto first = detect();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), 38400);  // nothing known: the fixed order
    // The scan stops at the rate that answered: nothing is set after 57600.
    EXPECT_EQ(first.back(), 57600);
    EXPECT_EQ(memory(), "57600 " + pty + "\n");

    const auto second = detect();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front(), 57600);
    EXPECT_EQ(std::count(second.begin(), second.end(), 38400), 0) << "no failed probe first";
}

TEST_F(SerialRateMemory, AStaleRateFallsBackToTheFixedOrderAndIsReplaced) {
    std::filesystem::create_directories(dir.file("Korvanta Utility"));
    // The temporary stream closes at the end of this statement, so the line is on disk before
    // detect() reads it.
    std::ofstream(dir.file("Korvanta Utility/serial-rates")) << "9600 " << pty << "\n";
    const auto rates = detect();
    // Guards the index below: a stale rate costs one probe, then the fixed order starts from its
    // beginning, giving 9600, 38400 and so on up to 57600.
    ASSERT_GE(rates.size(), 2u);
    EXPECT_EQ(rates.front(), 9600);
    EXPECT_EQ(rates[1], 38400);
    EXPECT_EQ(rates.back(), 57600);
    EXPECT_EQ(memory(), "57600 " + pty + "\n");
}

}  // namespace
