// qtx as a user runs it, against kvsim.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "kvsim_process.h"

namespace {

struct Result {
    int code = -1;
    std::string out;
};

Result run(const std::string& env, const std::string& args) {
    const std::string command = env + " " + std::getenv("QTX") + " " + args + " 2>&1";
    Result r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(Qtx, ListAndInfoOverTheVirtualHidSocket) {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    const std::string socket = dir.file("hid.sock");
    ASSERT_TRUE(sim.startSocket("hid", socket));
    const std::string env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket;

    const Result list = run(env, "list --json");
    EXPECT_EQ(list.code, 0) << list.out;
    EXPECT_NE(list.out.find("\"type\":\"hid\""), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\"model\":\"KV3500\""), std::string::npos) << list.out;

    const Result info = run(env, "info --json");
    EXPECT_EQ(info.code, 0) << info.out;
    for (const char* key : {"\"product\":3500", "\"major\":", "\"bootMajor\":", "\"slaves\":[\"KV3500S."})
        EXPECT_NE(info.out.find(key), std::string::npos) << key << " in " << info.out;

    const Result text = run(env, "info");
    EXPECT_NE(text.out.find("Master  Firmware Version  KV3500."), std::string::npos) << text.out;
}

TEST(Qtx, NoControllerAndBadUsageHaveTheirOwnExitCodes) {
    const Result none = run("KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=", "info");
    EXPECT_EQ(none.code, 4);
    EXPECT_EQ(none.out, "qtx: no controller found\n");
    EXPECT_EQ(run("", "frobnicate").code, 2);
    const Result broken = run("KV_LIBRARY=/nonexistent.so", "list");
    EXPECT_EQ(broken.code, 3);
}

}  // namespace
