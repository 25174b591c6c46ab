// kvsim --replay through qtx: a trace recorded live from kvsim serves the same run again,
// and a trace that no longer fits stops the replay at the line that differs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "kvsim_process.h"
#include "replay_support.h"
#include "run_command.h"
#include "text_files.h"

namespace {

class Replayed : public testing::Test {
  protected:
    // Runs qtx ARGS against a live kvsim of this kind (hid, driver, serial), recording the
    // trace.
    kvtest::CommandResult record(const std::string& kind, const std::string& args) {
        kvtest::KvsimProcess sim;
        if (kind == "serial") {
            const std::string pty = sim.startSerial();
            EXPECT_FALSE(pty.empty());
            return kvtest::runQtx(serialEnv(pty) + " KV_TRACE=" + trace, args);
        }
        const std::string socket = dir.file("live.sock");
        EXPECT_TRUE(sim.startSocket(kind, socket));
        return kvtest::runQtx(socketEnv(socket) + " KV_TRACE=" + trace, args);
    }
    // Runs qtx ARGS against kvsim --replay of `from`: on a socket, or a pty for serial.
    kvtest::CommandResult replay(const std::string& from, const std::string& args,
                                 const std::string& kind = "hid") {
        if (kind == "serial") {
            const std::string pty = server.startSerial(from, dir.path());
            EXPECT_FALSE(pty.empty()) << server.messages();
            return kvtest::runQtx(serialEnv(pty), args);
        }
        const std::string socket = dir.file("replay.sock");
        EXPECT_TRUE(server.start(from, socket)) << server.messages();
        return kvtest::runQtx(socketEnv(socket), args);
    }
    static std::string socketEnv(const std::string& socket) {
        return "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket;
    }
    static std::string serialEnv(const std::string& pty) {
        return "KV_VIRTUAL_DEVICES= KV_SERIAL_PORTS=" + pty;
    }
    // The trace with line n (1-based) passed through edit.
    std::string edited(int n, const std::string& from, const std::string& to) {
        auto lines = kvtest::textLines(kvtest::readText(trace));
        std::string& line = lines.at(n - 1);
        const auto at = line.find(from);
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos) line.replace(at, from.size(), to);
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        const std::string path = dir.file("edited.trace");
        kvtest::writeText(path, text);
        return path;
    }
    // The number (1-based) of the first line holding all of the parts.
    int lineWith(std::initializer_list<const char*> parts) {
        const auto lines = kvtest::textLines(kvtest::readText(trace));
        for (size_t i = 0; i < lines.size(); ++i) {
            bool all = true;
            for (const char* p : parts) all = all && lines[i].find(p) != std::string::npos;
            if (all) return static_cast<int>(i + 1);
        }
        ADD_FAILURE() << "no line with " << *parts.begin();
        return 1;
    }

    kvtest::TempDir dir;
    std::string trace = dir.file("live.trace");
    kvtest::ReplayServer server;
};

class ReplayedOver : public Replayed, public testing::WithParamInterface<const char*> {};

TEST_P(ReplayedOver, ParamsExportGivesTheSameFileByteForByte) {
    const auto live = record(GetParam(), "params export " + dir.file("live.kvp"));
    ASSERT_EQ(live.code, 0) << live.out;
    const auto again = replay(trace, "params export " + dir.file("replayed.kvp"), GetParam());
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(again.out, live.out);
    EXPECT_EQ(server.finish(), 0) << server.messages();
    const std::string kvp = kvtest::readText(dir.file("live.kvp"));
    ASSERT_FALSE(kvp.empty());
    EXPECT_TRUE(kvtest::readText(dir.file("replayed.kvp")) == kvp);
}

INSTANTIATE_TEST_SUITE_P(Transports, ReplayedOver, testing::Values("hid", "driver", "serial"),
                         [](const testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param);
                         });

TEST_F(Replayed, SerialBytesThatDifferStopAtTheirLine) {
    ASSERT_EQ(record("serial", "info").code, 0);
    // The identification frame EE with its check byte; the trace now expects EF and its own.
    const int n = lineWith({"\"direction\":\"out\"", "ee0000000011"});
    const auto r = replay(edited(n, "ee0000000011", "ef0000000010"), "info", "serial");
    EXPECT_NE(r.code, 0) << r.out;
    EXPECT_EQ(server.finish(), 1);
    EXPECT_EQ(server.messages(), "kvsim: replay: trace line " + std::to_string(n) +
                                     ": expected serial bytes ef0000000010, seen serial bytes "
                                     "ee0000000011\n");
}

TEST_F(Replayed, RequestThatDiffersStopsAtItsLineWithBothByteStrings) {
    ASSERT_EQ(record("hid", "info").code, 0);
    // The trace now expects the program to ask for register FB where it asks for FA.
    const int n = lineWith({"\"direction\":\"out\"", "00e000fa0000"});
    const auto r = replay(edited(n, "00e000fa0000", "00e000fb0000"), "info");
    // No CRC is shown: qtx names it as not read instead.
    EXPECT_EQ(r.out.find("Parameter CRC  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("qtx: Parameter CRC could not be read"), std::string::npos) << r.out;
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(server.finish(), 1);
    EXPECT_EQ(server.messages(), "kvsim: replay: trace line " + std::to_string(n) +
                                     ": expected feature report 00e000fb0000, seen feature "
                                     "report 00e000fa0000\n");
}

TEST_F(Replayed, RecordedReplyIsWhatTheProgramShows) {
    ASSERT_EQ(record("hid", "info").code, 0);
    // The parameter CRC's reply follows its request.
    const int n = lineWith({"\"direction\":\"out\"", "00e000fa0000"}) + 1;
    const auto r = replay(edited(n, "00e034120000", "00e078560000"), "info");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Parameter CRC  5678"), std::string::npos) << r.out;
    EXPECT_EQ(server.finish(), 0) << server.messages();
}

TEST_F(Replayed, ProgramDoingLessThanTheTraceFailsTheReplay) {
    ASSERT_EQ(record("hid", "info").code, 0);
    std::string text = kvtest::readText(trace);
    const auto lines = kvtest::textLines(text);
    // The exchange before the close, once more.
    text += lines[lines.size() - 3] + "\n" + lines[lines.size() - 2] + "\n";
    kvtest::writeText(dir.file("longer.trace"), text);
    const auto r = replay(dir.file("longer.trace"), "info");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(server.finish(), 1);
    EXPECT_NE(server.messages().find("kvsim: replay: the program stopped before trace line " +
                                     std::to_string(lines.size() + 1)),
              std::string::npos)
        << server.messages();
}

TEST_F(Replayed, BadTraceAndBadCommandLines) {
    kvtest::writeText(dir.file("bad.trace"), "{\"transport\":\"hid\"}\n");
    EXPECT_FALSE(server.start(dir.file("bad.trace"), dir.file("s")));
    EXPECT_EQ(server.finish(), 2);
    EXPECT_NE(server.messages().find("bad.trace line 1: \"device\" missing"), std::string::npos)
        << server.messages();

    const auto mixed =
        kvtest::runCommand(kvtest::KvsimProcess::program() + " --replay " + dir.file("bad.trace") +
                           " --hid --socket " + dir.file("s"));
    EXPECT_EQ(mixed.code, 2);
    EXPECT_NE(mixed.out.find("--replay takes the device from the trace"), std::string::npos)
        << mixed.out;
}

TEST_F(Replayed, AHugeTraceIsRefusedUnderAMemoryLimit) {
    // 3 GB without a line end: no trace line is that long.
    const std::string huge = dir.file("huge.trace");
    kvtest::writeText(huge, "{");
    std::filesystem::resize_file(huge, 3ull << 30);
    const auto r = kvtest::runCommand("ulimit -v 2000000; " + kvtest::KvsimProcess::program() +
                                      " --replay " + huge + " --socket " + dir.file("s"));
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("huge.trace line 1: longer than"), std::string::npos) << r.out;
    // A FIFO is no trace: refused without waiting for a writer.
    ASSERT_EQ(::mkfifo(dir.file("fifo.trace").c_str(), 0600), 0);
    const auto fifo =
        kvtest::runCommand("timeout 20 " + kvtest::KvsimProcess::program() + " --replay " +
                           dir.file("fifo.trace") + " --socket " + dir.file("s"));
    EXPECT_EQ(fifo.code, 2) << fifo.out;
    EXPECT_NE(fifo.out.find("cannot read the trace"), std::string::npos) << fifo.out;
}

}  // namespace
