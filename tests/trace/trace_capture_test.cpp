// KV_TRACE and qtx --trace against kvsim: every transport's exchanges as JSON lines with
// time, transport, device, direction, bytes and result; serial lines with their rate; HID
// input reports and serial touch bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "kvplatform/trace_record.h"
#include "kvsim_process.h"
#include "replay_support.h"
#include "run_command.h"
#include "text_files.h"

namespace {

using kv::platform::TraceRecord;

// A line that does not parse fails the test but is left out of the result, so the records after it
// move up by one.
std::vector<TraceRecord> records(const std::string& text) {
    std::vector<TraceRecord> out;
    for (const auto& line : kvtest::textLines(text)) {
        std::string error;
        auto r = kv::platform::parseTraceLine(line, error);
        EXPECT_TRUE(r) << error << ": " << line;
        if (r) out.push_back(*r);
    }
    return out;
}

// A record without bytes gives "-", which no hex string equals and on which substr(0, n) stays
// valid.
std::string hex(const TraceRecord& r) {
    return r.bytes ? kv::platform::hexBytes(r.bytes->data(), r.bytes->size()) : "-";
}

// Opening a FIFO for writing blocks until a reader exists; with O_NONBLOCK it fails instead, so a
// kvsim that has ended shows up as a failed assertion, not a hang. That assertion leaves only this
// function: the caller's loop goes on.
void control(const std::string& fifo, const std::string& line) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << fifo;
    const std::string text = line + "\n";
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

// qtx touches for a while, touching through kvsim's control FIFO until qtx ends.
kvtest::CommandResult touchesWhileTouching(const std::string& env, const std::string& fifo) {
    kvtest::CommandResult result;
    // The thread writes result before it sets done, and result is read only after the join, so it
    // needs no lock.
    std::atomic<bool> done = false;
    std::thread qtx([&] {
        result = kvtest::runQtx(env, "touches --seconds 2");
        done = true;
    });
    // A single touch could come before qtx listens, so the same one is sent every 100 ms, about 20
    // times in 2 seconds. Only the end of qtx stops the loop.
    while (!done) {
        control(fifo, "touch 300 400 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    qtx.join();
    return result;
}

class Trace : public testing::Test {
  protected:
    // Members are destroyed in reverse order: sim stops kvsim first, then dir removes the folder
    // with its socket and FIFO. trace is built from dir, so dir must be declared before it too.
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    std::string trace = dir.file("exchanges.trace");
};

TEST_F(Trace, HidExchangesInOrderWithEveryField) {
    const std::string socket = dir.file("hid.sock");
    ASSERT_TRUE(sim.startSocket("hid", socket));
    const auto info = kvtest::runQtx(
        "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket + " KV_TRACE=" + trace, "info");
    ASSERT_EQ(info.code, 0) << info.out;
    const auto r = records(kvtest::readText(trace));
    // Open, one request, its reply and close make four. The check has to end the test, since r[0]
    // to r[2] are indexed next.
    ASSERT_GE(r.size(), 4u);

    EXPECT_EQ(r[0].direction, "open");
    EXPECT_EQ(r[0].transport, "hid");
    EXPECT_EQ(r[0].device, socket);
    EXPECT_EQ(r[0].vid, "2c9a");
    EXPECT_EQ(r[0].pid, "3500");
    EXPECT_EQ(r[0].location, "1-1.4");
    // The identification: report id 0, command EE, and its echoed reply.
    EXPECT_EQ(r[1].direction, "out");
    EXPECT_EQ(r[1].report, "feature");
    EXPECT_EQ(hex(r[1]), "00ee00000000");
    EXPECT_EQ(r[2].direction, "in");
    EXPECT_EQ(hex(r[2]).substr(0, 4), "00ee");
    EXPECT_TRUE(r[2].ok);
    EXPECT_EQ(r.back().direction, "close");
    const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)");
    for (const auto& record : r) {
        EXPECT_TRUE(std::regex_match(record.time, time)) << record.time;
        EXPECT_EQ(record.device, socket);
    }
}

TEST_F(Trace, TraceFileIsAppendedTo) {
    const std::string socket = dir.file("hid.sock");
    ASSERT_TRUE(sim.startSocket("hid", socket));
    const std::string env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket + " KV_TRACE=" + trace;
    ASSERT_EQ(kvtest::runQtx(env, "list").code, 0);
    const size_t first = kvtest::textLines(kvtest::readText(trace)).size();
    // Without this an empty trace would pass below, as 0 equals 2 * 0.
    ASSERT_GT(first, 0u);
    ASSERT_EQ(kvtest::runQtx(env, "list").code, 0);
    // The same command against the same kvsim makes the same number of lines, so appending gives 2
    // * first; a file started anew would hold only first lines.
    EXPECT_EQ(kvtest::textLines(kvtest::readText(trace)).size(), 2 * first);
}

TEST_F(Trace, DriverRequestsWithCodeInputAndOutput) {
    const std::string socket = dir.file("driver.sock");
    ASSERT_TRUE(sim.startSocket("driver", socket));
    const auto info = kvtest::runQtx(
        "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket + " KV_TRACE=" + trace, "info");
    ASSERT_EQ(info.code, 0) << info.out;
    const auto r = records(kvtest::readText(trace));
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].transport, "driver");
    EXPECT_EQ(r[0].device, "/dev/kvuqtxm_api0");
    // Every request is an out line and an in line with the same code.
    bool sawCommand = false;
    // The open record at 0 is skipped, and the bound keeps r[i + 1] in range.
    for (size_t i = 1; i + 1 < r.size(); ++i) {
        if (r[i].direction != "out") continue;
        ASSERT_TRUE(r[i].code) << i;
        EXPECT_EQ(r[i + 1].direction, "in");
        EXPECT_EQ(r[i + 1].code, r[i].code);
        EXPECT_TRUE(r[i + 1].length);
        // Here the hex is the bare five command bytes, without the leading report id of the HID
        // form 00ee00000000.
        if (*r[i].code == 0x223D88 && hex(r[i]) == "ee00000000") sawCommand = true;
    }
    EXPECT_TRUE(sawCommand);
}

TEST_F(Trace, SerialBytesWithTheLineRate) {
    const std::string pty = sim.startSerial();
    ASSERT_FALSE(pty.empty());
    const auto info =
        kvtest::runQtx("KV_VIRTUAL_DEVICES= KV_SERIAL_PORTS=" + pty + " KV_TRACE=" + trace, "info");
    ASSERT_EQ(info.code, 0) << info.out;
    const auto r = records(kvtest::readText(trace));
    // Each flag is set by any record that fits, so no order is asked between them. The frame's
    // check byte is the complement of the byte sum: ee plus four zeros gives ee, whose complement
    // is 11.
    bool line = false, frame = false, reply = false;
    for (const auto& record : r) {
        EXPECT_EQ(record.transport, "serial");
        EXPECT_EQ(record.device, pty);
        line |= record.direction == "line" && record.rate == 38400;
        // The identification frame: five command bytes and the check byte, at 38400 baud.
        frame |= record.direction == "out" && hex(record) == "ee0000000011" && record.rate == 38400;
        reply |=
            record.direction == "in" && hex(record).substr(0, 2) == "ee" && record.rate == 38400;
    }
    EXPECT_TRUE(line);
    EXPECT_TRUE(frame);
    EXPECT_TRUE(reply);
}

TEST_F(Trace, HidInputReports) {
    const std::string socket = dir.file("hid.sock");
    const std::string fifo = dir.file("kvsim.ctl");
    ASSERT_TRUE(sim.startSocket("hid", socket, {"--control", fifo}));
    const auto touches = touchesWhileTouching(
        "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket + " KV_TRACE=" + trace, fifo);
    ASSERT_NE(touches.out.find("0x11 300 400 "), std::string::npos) << touches.out;
    // Coordinates travel low byte first: 300 is 0x012C, giving 2c01, and 400 is 0x0190, giving
    // 9001. The pair may stand anywhere in the report.
    bool input = false;
    for (const auto& record : records(kvtest::readText(trace)))
        input |= record.direction == "in" && record.report == "input" && record.ok &&
                 hex(record).find("2c019001") != std::string::npos;  // x 300, y 400
    EXPECT_TRUE(input);
}

TEST_F(Trace, SerialTouchBytes) {
    const std::string fifo = dir.file("kvsim.ctl");
    const std::string pty = sim.startSerial({"--control", fifo});
    ASSERT_FALSE(pty.empty());
    const auto touches = touchesWhileTouching(
        "KV_VIRTUAL_DEVICES= KV_SERIAL_PORTS=" + pty + " KV_TRACE=" + trace, fifo);
    ASSERT_NE(touches.out.find("0x11 300 400 "), std::string::npos) << touches.out;
    // A serial read may end in the middle of a touch packet, so the received bytes are joined
    // before the search: 2c01 in one record and 9001 in the next still match.
    std::string received;
    for (const auto& record : records(kvtest::readText(trace)))
        if (record.direction == "in") received += hex(record);
    EXPECT_NE(received.find("2c019001"), std::string::npos) << received;
}

TEST_F(Trace, QtxTraceOptionPrintsTheSameLinesToStandardError) {
    const std::string socket = dir.file("hid.sock");
    ASSERT_TRUE(sim.startSocket("hid", socket));
    // The command is built here instead of through runQtx so that its output can be redirected.
    // The braces keep each redirection inside the group, where one applied to the whole line
    // cannot undo it.
    const std::string qtx =
        "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket + " " + std::getenv("QTX");
    // Standard output alone, then standard error alone.
    const auto filed =
        kvtest::runCommand("{ KV_TRACE=" + trace + " " + qtx + " info 2>/dev/null; }");
    const auto plain = kvtest::runCommand("{ " + qtx + " info --trace 2>/dev/null; }");
    // The order matters: 2>&1 first sends standard error to the captured output, then standard
    // output alone goes to /dev/null. Reversed, both would be dropped.
    const auto printed = kvtest::runCommand("{ " + qtx + " info --trace 2>&1 >/dev/null; }");
    ASSERT_EQ(printed.code, 0) << printed.out;
    // The same exchanges; only the times differ.
    const auto a = records(kvtest::readText(trace));
    // Each printed line must parse as a trace record, so other text on standard error fails the
    // test too.
    const auto b = records(printed.out);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].direction, b[i].direction) << i;
        EXPECT_EQ(hex(a[i]), hex(b[i])) << i;
    }
    // Standard output is what it is without the option.
    EXPECT_NE(filed.out.find("Parameter CRC"), std::string::npos) << filed.out;
    // The check for "Parameter CRC" above keeps two empty outputs from passing as equal.
    EXPECT_EQ(plain.out, filed.out);
}

TEST_F(Trace, UnwritableTraceIsReportedAndTheProgramWorksOn) {
    const std::string socket = dir.file("hid.sock");
    ASSERT_TRUE(sim.startSocket("hid", socket));
    const auto r = kvtest::runQtx("KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket +
                                      " KV_TRACE=" + dir.path() + "/no/such/folder/t",
                                  "list");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("libKV_Standard: cannot open the trace file " + dir.path() +
                         "/no/such/folder/t: No such file or directory\n"),
              std::string::npos)
        << r.out;
    // The controller still being listed shows that only the tracing was given up.
    EXPECT_NE(r.out.find("KV3500"), std::string::npos) << r.out;
}

TEST_F(Trace, AFifoOrALinkAsTheTraceFileIsRefusedAtOnce) {
    const std::string socket = dir.file("hid.sock");
    ASSERT_TRUE(sim.startSocket("hid", socket));
    const std::string fifo = dir.file("trace.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Without a reader the open would wait for one for ever; timeout says when it did.
    const auto r = kvtest::runQtx(
        "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket + " KV_TRACE=" + fifo + " timeout 20",
        "list");
    // timeout stands last in the environment text, so it becomes the command that runs qtx; on
    // expiry it exits with 124 and this check fails.
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("cannot open the trace file " + fifo + ": not a regular file"),
              std::string::npos)
        << r.out;
    // The link's target is a regular file, so looking at the target alone would accept it; the
    // unchanged text of victim shows that nothing was written through the link.
    const std::string victim = dir.file("victim"), link = dir.file("trace.link");
    kvtest::writeText(victim, "precious\n");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    const auto linked = kvtest::runQtx(
        "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket + " KV_TRACE=" + link, "list");
    EXPECT_EQ(linked.code, 0) << linked.out;
    EXPECT_EQ(kvtest::textLines(kvtest::readText(victim)), std::vector<std::string>{"precious"});
}

}  // namespace
