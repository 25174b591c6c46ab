// The store on a server that is there but does not answer: bounded waits, and not at every
// unit.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "results/store.h"
#include "station_records.h"

namespace kv::results {
namespace {

// A server that takes the connection and never answers: the station waits for the
// connection's time-out once, then not again for a while.
TEST(ServerStore, AServerThatDoesNotAnswerHoldsAStationUpOnce) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    socklen_t length = sizeof at;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length), 0);
    const std::string url =
        "postgresql://line:secret@127.0.0.1:" + std::to_string(ntohs(at.sin_port)) +
        "/results?connect_timeout=1";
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
    close(listener);
}

}  // namespace
}  // namespace kv::results
