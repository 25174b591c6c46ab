// qtx as a user runs it, against kvsim.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "kvsim_process.h"
#include "run_command.h"

namespace {

TEST(Qtx, ListAndInfoOverTheVirtualHidSocket) {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    const std::string socket = dir.file("hid.sock");
    ASSERT_TRUE(sim.startSocket("hid", socket));
    const std::string env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket;

    const kvtest::CommandResult list = kvtest::runQtx(env, "list --json");
    EXPECT_EQ(list.code, 0) << list.out;
    EXPECT_NE(list.out.find("\"type\":\"hid\""), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\"model\":\"KV3500\""), std::string::npos) << list.out;

    const kvtest::CommandResult info = kvtest::runQtx(env, "info --json");
    EXPECT_EQ(info.code, 0) << info.out;
    for (const char* key :
         {"\"product\":3500", "\"major\":", "\"bootMajor\":", "\"slaves\":[\"KV3500S."})
        EXPECT_NE(info.out.find(key), std::string::npos) << key << " in " << info.out;

    const kvtest::CommandResult text = kvtest::runQtx(env, "info");
    EXPECT_NE(text.out.find("Master  Firmware Version  KV3500."), std::string::npos) << text.out;
}

TEST(Qtx, NoControllerAndBadUsageHaveTheirOwnExitCodes) {
    const kvtest::CommandResult none =
        kvtest::runQtx("KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=", "info");
    EXPECT_EQ(none.code, 4);
    EXPECT_EQ(none.out, "qtx: no controller found\n");
    EXPECT_EQ(kvtest::runQtx("", "frobnicate").code, 2);
    // An option the command does not take is refused before anything is opened.
    const auto unknown = kvtest::runQtx("KV_SERIAL_PORTS=", "params show --jsno");
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.out,
              "qtx: unknown option --jsno; usage: qtx params show [GROUP...] [--json]\n");
    const kvtest::CommandResult broken = kvtest::runQtx("KV_LIBRARY=/nonexistent.so", "list");
    EXPECT_EQ(broken.code, 3);
}

}  // namespace
