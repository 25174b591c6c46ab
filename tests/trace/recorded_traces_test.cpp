// Traces recorded from kvsim and kept with the tests (scripts/record-traces makes them
// again): replayed through qtx, they give what the live run gave.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kvsim_process.h"
#include "replay_support.h"
#include "run_command.h"

namespace {

std::string recorded(const std::string& name) {
    return std::string(std::getenv("KV_RECORDED_TRACES")) + "/" + name;
}

// When the library's exchanges change on purpose, scripts/record-traces records these again.
const char* const kRecordAgain =
    "\n(a deliberate change of what qtx sends? run scripts/record-traces and commit the traces)";

class Recorded : public testing::Test {
  protected:
    kvtest::CommandResult replay(const std::string& trace, const std::string& args) {
        const std::string socket = dir.file("replay.sock");
        EXPECT_TRUE(server.start(recorded(trace), socket)) << server.messages();
        return kvtest::runQtx("KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket, args);
    }
    kvtest::TempDir dir;
    kvtest::ReplayServer server;
};

TEST_F(Recorded, QtxInfo) {
    const auto r = replay("qtx_info.trace", "info");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, kvtest::readText(recorded("qtx_info.out")));
    EXPECT_EQ(server.finish(), 0) << server.messages() << kRecordAgain;
}

TEST_F(Recorded, QtxParamsExport) {
    const auto r = replay("qtx_params_export.trace", "params export " + dir.file("out.kvp"));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, kvtest::readText(recorded("qtx_params_export.out")));
    EXPECT_EQ(server.finish(), 0) << server.messages() << kRecordAgain;
    const std::string kvp = kvtest::readText(recorded("qtx_params_export.kvp"));
    ASSERT_FALSE(kvp.empty());
    EXPECT_TRUE(kvtest::readText(dir.file("out.kvp")) == kvp);
}

}  // namespace
