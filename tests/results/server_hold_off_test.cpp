// The store on a server that is there but does not answer: bounded waits, and not at every
// unit.
#include <gtest/gtest.h>

#include <chrono>

#include "results/store.h"
#include "silent_server.h"
#include "station_records.h"

namespace kv::results {
namespace {

// A server that takes the connection and never answers: the station waits for the
// connection's time-out once, then not again for a while.
TEST(ServerStore, AServerThatDoesNotAnswerHoldsAStationUpOnce) {
    kvtest::SilentServer server;
    ASSERT_TRUE(server.listening());
    const std::string url = server.url("line:secret", "?connect_timeout=1");
    std::string error;
    auto store = openStore(url, error);
    int added = 0;
    auto timed = [&] {
        const auto began = std::chrono::steady_clock::now();
        EXPECT_FALSE(store->put({kvtest::stationRecord(0, 0)}, added, error));
        return std::chrono::steady_clock::now() - began;
    };
    const auto first = timed();
    EXPECT_GE(first, std::chrono::milliseconds(900));
    EXPECT_LT(first, std::chrono::seconds(5));
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    EXPECT_LT(timed(), std::chrono::milliseconds(100)) << "held off, not tried again";
    EXPECT_NE(error.find("the next in"), std::string::npos) << error;
}

}  // namespace
}  // namespace kv::results
