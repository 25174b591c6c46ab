// The store tests on PostgreSQL: one server for the whole test program, started by it, a
// fresh database for every test.
#include <gtest/gtest.h>

#include "pg_server.h"
#include "store_location_fixture.h"

namespace kvtest {
namespace {

PgServer* server = nullptr;

class ServerEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override { server = new PgServer; }
    void TearDown() override {
        delete server;
        server = nullptr;
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

}  // namespace

PgServer& testServer() {
    return *server;
}

std::string freshStoreLocation() {
    static int made = 0;
    if (!server->ok()) {
        ADD_FAILURE() << "the test's PostgreSQL server did not start: " << server->error();
        return "";
    }
    const std::string url = server->createDatabase("results" + std::to_string(++made));
    EXPECT_FALSE(url.empty()) << server->error();
    return url;
}

}  // namespace kvtest
