// qtx process run as a station runs it, against kvsim over the virtual HID socket: the
// sequence's lines, the result file and the journal; --loop with plug-ins from the control
// FIFO, an unplug in the middle of the firmware step recovered by the next plug-in, bad
// setting files, and two stations sharing one result folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "firmware/testing/firmware_file_builder.h"
#include "kvsim_process.h"
#include "production/process_setting.h"
#include "run_command.h"
#include "simulated_image.h"

namespace {

using kv::production::ProcessSetting;
using namespace std::chrono_literals;

// Runs the qtx program against a simulated controller and judges it by its output, its exit status
// and the journal it leaves. The fixture starts one Station, whose socket reaches qtx through the
// environment and whose control FIFO plugs and unplugs the controller. A test writes a setting
// file and then either calls qtx(), which returns when the program has ended, or starts a
// Background object and follows its output line by line while it acts on the station.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A file that does not exist yet gives an empty list, which lets journalHas poll before the first
// run has created the journal.
std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A controller served on a socket, plugged and unplugged through its control FIFO.
struct Station {
    kvtest::KvsimProcess sim;
    std::string socket, control;
    // Socket, control FIFO and state file are named after the station, so two stations can live in
    // one folder.
    bool start(const kvtest::TempDir& dir, const std::string& name) {
        socket = dir.file(name + ".sock");
        control = dir.file(name + ".ctl");
        return sim.startSocket(
            "hid", socket,
            {"--set", "slaves=0", "--set", "boot_letter=1", "--set", "boot_major=2", "--set",
             "boot_minor=7", "--control", control, "--state", dir.file(name + ".state")});
    }
    // The shell's redirection waits until the FIFO has a reader. A failed ASSERT leaves only this
    // function, and the calling test goes on.
    void send(const std::string& command) const {
        ASSERT_EQ(kvtest::runCommand("echo " + command + " > " + control).code, 0);
    }
    // The assignments are parted by a space, so they work both in front of a shell command and
    // after env. The socket path must hold nothing the shell would split or expand.
    std::string env() const { return "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket; }
};

// qtx running in the background, its output read line by line.
class Background {
  public:
    Background(const std::string& env, const std::string& args) {
        // Through exec and env the shell is replaced by qtx itself, so pid_ belongs to qtx and a
        // signal reaches it and not a shell around it. QTX must be set in the environment.
        const std::string command = "exec env " + env + " " + std::getenv("QTX") + " " + args;
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Dies with the test: an aborted test must not leave a process holding its output.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Both streams go into the one pipe, so messages on the error stream show up in output
            // too.
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(out[0]);
            close(out[1]);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            // Reached only if the shell could not be started; 127 is the shell's own status for a
            // command it cannot find.
            _exit(127);
        }
        // While the parent held this end open, reading would never come to an end after qtx has
        // exited.
        close(out[1]);
        fd_ = out[0];
    }
    ~Background() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    // Reads until a line holds text; false at the end of the output or after a minute.
    bool waitForLine(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Lines already read are served before the pipe is asked again, because one read can
            // bring several. What follows the matching line waits in pending_ for the next call.
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                // The line end stays on the line, so a test can search output for text that runs
                // across two lines.
                const std::string line = pending_.substr(0, end + 1);
                pending_.erase(0, end + 1);
                // Each line is used up once: waiting for PASS a second time needs a second PASS
                // from the program.
                output += line;
                if (line.find(text) != std::string::npos) return true;
                continue;
            }
            pollfd p{fd_, POLLIN, 0};
            // The short timeout brings the loop back to its deadline check when the program is
            // silent.
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[512];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) return false;
            pending_.append(buffer, static_cast<size_t>(n));
        }
        return false;
    }
    // Interrupts it and gives its exit status.
    int stop(int signal = SIGINT) {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        // The process has been collected and its number may be used again, so the destructor must
        // not signal it.
        pid_ = -1;
        // No line is expected to hold this byte, so the call reads on until the output ends.
        waitForLine("\x01");  // the rest of the output
        // A process killed by the signal gives -1. A test that expects 128 plus the signal
        // therefore shows that qtx caught it and exited by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Holds the lines that waitForLine has passed so far, not all that the program has printed.
    std::string output;

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string pending_;
};

// Gives each test a folder and a plugged-in station of its own, so no journal or setting is
// carried from one test to the next.
class QtxProcess : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(station.start(dir, "a")); }
    // The size sets how long the programming lasts, so tests that break into it ask for a larger
    // image.
    std::string firmwareFile(size_t size = 20000) {
        const std::string path = dir.file("fw.kvf");
        EXPECT_TRUE(kv::firmware::testing::writeFile(
            path, kv::firmware::testing::programmingFile(kvtest::simulatedImage(size, 3))));
        return path;
    }
    // The same name gives the same path, so a test that needs two settings side by side has to
    // name one of them.
    std::string setting(const ProcessSetting& s, const std::string& name = "station.ini") {
        const std::string path = dir.file(name);
        EXPECT_TRUE(kv::production::writeProcessSetting(path, s));
        return path;
    }
    // The parameter bit without the file bit makes the run reload the default parameters. Tests
    // start from this setting and add or replace bits.
    ProcessSetting reloadOnly() {
        ProcessSetting s;
        s.resultFolder = results();
        s.batchNumber = "B7";
        s.switches = kv::production::kParametersBit;
        return s;
    }
    std::string results() const { return dir.file("results"); }
    kvtest::CommandResult qtx(const std::string& args) {
        return kvtest::runQtx(station.env(), args);
    }
    // Waits until the journal holds n lines.
    bool journalHas(size_t n) {
        // 600 rounds of 50 ms give the journal about 30 seconds. PASS on the output is not taken
        // as proof that the line is already written.
        for (int i = 0; i < 600; ++i) {
            if (fileLines(results() + "/results.jsonl").size() >= n) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Two stations with controllers of their own run this setting (one result folder and
    // batch) with --loop, plugged in at the same moments, `runs` times each.
    void twoStations(const ProcessSetting& s, int runs) {
        Station second;
        ASSERT_TRUE(second.start(dir, "b"));
        const std::string ini = setting(s);
        Background a(station.env(), "process run " + ini + " --loop");
        Background b(second.env(), "process run " + ini + " --loop");
        for (int run = 0; run < runs; ++run) {
            // Both stations must have passed before either is unplugged, or the unplug would cut
            // into a run.
            ASSERT_TRUE(a.waitForLine("PASS")) << a.output;
            ASSERT_TRUE(b.waitForLine("PASS")) << b.output;
            // The controllers are plugged in from the start, so three runs need only two rounds of
            // unplug and plug.
            if (run + 1 == runs) break;
            for (const Station* st : {&station, &second}) st->send("unplug");
            // The pause keeps the two events apart, so the loop can notice that the controller was
            // gone.
            std::this_thread::sleep_for(300ms);
            for (const Station* st : {&station, &second}) st->send("plug");
        }
        ASSERT_TRUE(journalHas(2 * static_cast<size_t>(runs)));
        // An interrupt between runs is the normal way to end a loop and gives 0, unlike a signal
        // in the middle of a run.
        EXPECT_EQ(a.stop(), 0);
        EXPECT_EQ(b.stop(), 0);
    }

    // Declared before station and so destroyed after it: the folder outlives the simulator whose
    // socket lies in it.
    kvtest::TempDir dir;
    Station station;
};

TEST_F(QtxProcess, RunsTheSequenceWithItsLinesResultFileAndJournal) {
    ProcessSetting s;
    s.firmwarePath = firmwareFile();
    s.resultFolder = results();
    s.batchNumber = "B7";
    s.switches = kv::production::kFirmwareBit | kv::production::kParametersBit |
                 kv::production::kOpenShortBit | kv::production::kAutoSaveBit;
    const auto r = qtx("process run " + setting(s));
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<std::string> shown;
    // The progress lines are left out of the comparison; all other lines must match in number and
    // order.
    for (const auto& l : lines(r.out))
        if (l.rfind("Programing. Please Wait ", 0) != 0) shown.push_back(l);
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Firmware Update State", "Find Boot Device. Please wait.",
                         "Programing finish.", "Firmware Update Success.",
                         "Reload Default Parameter State", "Reload Default Parameters...",
                         "Wait Device Reset...", "Reload Default Parameter Success.",
                         "Open / Short Test State", "Wait Base Stable...", "Get Raw Count...",
                         "Check Test Result...", "Open / Short Test Success.",
                         "Save Open Short Result State", "Save Open Short Result Finish", "PASS"}))
        << r.out;
    const auto journal = fileLines(results() + "/results.jsonl");
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_NE(journal[0].find("\"versionsAfter\":[\"KV3500A.D05.3.4.99"), std::string::npos)
        << journal[0];
    // 14 is the length of the searched text, quotes and colon included, so at is the first
    // character of the path. The path then runs to the next quote.
    const auto at = journal[0].find("\"resultFile\":\"") + 14;
    const std::string resultFile = journal[0].substr(at, journal[0].find('"', at) - at);
    // Folder, model and batch are fixed, while the rest of the name is left open.
    EXPECT_EQ(resultFile.rfind(results() + "/TestPass/KV3500A_B7_", 0), 0u) << resultFile;
    EXPECT_TRUE(std::filesystem::is_regular_file(resultFile)) << resultFile;

    // --json: the journal's record instead of the lines.
    const auto json = qtx("process run " + setting(reloadOnly()) + " --json");
    ASSERT_EQ(json.code, 0) << json.out;
    ASSERT_EQ(lines(json.out).size(), 1u) << json.out;
    // The first run already left a line in this journal, so the record to compare with is the last
    // one.
    EXPECT_EQ(lines(json.out)[0], fileLines(results() + "/results.jsonl").back());
}

TEST_F(QtxProcess, BadInputFailsItsStepOrTheCommand) {
    ProcessSetting s = reloadOnly();
    s.firmwarePath = dir.file("missing.kvf");
    // With both bits set the run has a step that fails and one after it that must still be carried
    // out.
    s.switches |= kv::production::kFirmwareBit;
    const auto missing = qtx("process run " + setting(s));
    // A run that was judged as failed gives 1; the setting files below, from which no run can
    // start, give 2.
    EXPECT_EQ(missing.code, 1) << missing.out;
    const auto out = lines(missing.out);
    ASSERT_GE(out.size(), 3u) << missing.out;
    EXPECT_EQ(out.front(), "Firmware Update State");
    EXPECT_NE(missing.out.find("Firmware Update Failed.\nReload Default Parameter State"),
              std::string::npos)
        << missing.out;
    EXPECT_NE(missing.out.find("Reload Default Parameter Success."), std::string::npos);
    EXPECT_EQ(out.back(), "FAIL");

    std::ofstream(dir.file("seven.ini")) << "a\nb\nc\nd\ne\nf\n4\n";
    const auto seven = qtx("process run " + dir.file("seven.ini"));
    EXPECT_EQ(seven.code, 2);
    EXPECT_NE(seven.out.find("not a process setting file"), std::string::npos) << seven.out;
    // A setting file that is missing or no file says so.
    for (const std::string& path : {dir.file("none.ini"), dir.path()}) {
        const auto absent = qtx("process run " + path);
        EXPECT_EQ(absent.code, 2);
        EXPECT_NE(absent.out.find("cannot open the process setting file"), std::string::npos)
            << absent.out;
    }

    // A result folder that cannot be made: the list says so, the run is still judged.
    std::ofstream(dir.file("blocked")) << "a file where the folder should be";
    ProcessSetting blocked = reloadOnly();
    blocked.resultFolder = dir.file("blocked");
    const auto noFolder = qtx("process run " + setting(blocked, "blocked.ini"));
    // The verdict comes from the steps alone, so a journal that cannot be written does not fail
    // the run.
    EXPECT_EQ(noFolder.code, 0) << noFolder.out;
    EXPECT_NE(noFolder.out.find("Results journal not written: "), std::string::npos)
        << noFolder.out;
}

TEST_F(QtxProcess, LoopRunsAtEveryPlugIn) {
    Background loop(station.env(), "process run " + setting(reloadOnly()) + " --loop");
    // The controller is already plugged in, so the first run needs no event.
    ASSERT_TRUE(loop.waitForLine("PASS")) << loop.output;
    ASSERT_TRUE(journalHas(1));
    station.send("unplug");
    std::this_thread::sleep_for(300ms);
    station.send("plug");
    ASSERT_TRUE(loop.waitForLine("PASS")) << loop.output;
    ASSERT_TRUE(journalHas(2));
    EXPECT_EQ(loop.stop(), 0) << loop.output;
    // Exactly two lines for two plug-ins: the unplug and the wait started no run of their own.
    EXPECT_EQ(fileLines(results() + "/results.jsonl").size(), 2u);
}

TEST_F(QtxProcess, UnplugDuringTheFirmwareFailsThatRunAndTheNextPlugInRecovers) {
    ProcessSetting s = reloadOnly();
    s.firmwarePath = firmwareFile(200000);  // about two seconds of programming
    s.switches = kv::production::kFirmwareBit;
    Background loop(station.env(), "process run " + setting(s) + " --loop");
    // Unplugged a little way into the programming.
    ASSERT_TRUE(loop.waitForLine("Programing. Please Wait")) << loop.output;
    // The wait above used up its line, so this one needs a further progress line.
    ASSERT_TRUE(loop.waitForLine("Programing. Please Wait")) << loop.output;
    station.send("unplug");
    ASSERT_TRUE(loop.waitForLine("FAIL")) << loop.output;
    // The two lines must be neighbours: the write error first, then the verdict of the step.
    EXPECT_NE(loop.output.find("Write Data Failed. 0xD0\nFirmware Update Failed."),
              std::string::npos)
        << loop.output;
    // It comes back in its boot loader and is programmed from there.
    station.send("plug");
    ASSERT_TRUE(loop.waitForLine("PASS")) << loop.output;
    EXPECT_EQ(loop.stop(), 0) << loop.output;
    const auto journal = fileLines(results() + "/results.jsonl");
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_NE(journal[0].find("\"result\":\"fail\""), std::string::npos);
    EXPECT_NE(journal[1].find("\"result\":\"pass\""), std::string::npos);
    // This is the version the first test sees after an undisturbed update.
    EXPECT_NE(journal[1].find("KV3500A.D05.3.4.99"), std::string::npos) << journal[1];
}

TEST_F(QtxProcess, TwoStationsOnOneResultFolderLoseNoJournalLine) {
    constexpr int kRuns = 3;
    twoStations(reloadOnly(), kRuns);
    const auto journal = fileLines(results() + "/results.jsonl");
    // Two stations with three runs each make 6 lines.
    ASSERT_EQ(journal.size(), 2u * kRuns);
    for (const auto& line : journal) {
        // A brace at both ends and a result in between show that neither station wrote into the
        // other's line.
        EXPECT_EQ(line.front(), '{') << line;
        EXPECT_EQ(line.back(), '}') << line;
        EXPECT_NE(line.find("\"result\":\"pass\""), std::string::npos) << line;
    }
}

TEST_F(QtxProcess, AHugeSettingFileIsRefusedUnreadUnderAMemoryLimit) {
    // 3 GB of nothing after a setting: more than the limit the station runs under.
    const std::string path = setting(reloadOnly(), "huge.ini");
    // Growing the file writes no data, so it takes next to no disk space where the file system
    // supports holes.
    std::filesystem::resize_file(path, 3ull << 30);
    // The limit counts in KiB, about 2.05 GB here against a file of 3.2 GB. It holds only for this
    // shell and the qtx it starts.
    const auto r = kvtest::runCommand("ulimit -v 2000000; " + station.env() + " " +
                                      std::getenv("QTX") + " process run " + path);
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("larger than a process setting file can be"), std::string::npos) << r.out;
}

TEST_F(QtxProcess, AFifoOrALinkAtTheJournalIsRefusedAtOnce) {
    std::filesystem::create_directories(results());
    const std::string journal = results() + "/results.jsonl";
    // Opening a FIFO for writing would normally wait for a reader, and there is none here.
    ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);
    const auto fifo = qtx("process run " + setting(reloadOnly()));
    EXPECT_EQ(fifo.code, 0) << fifo.out;  // the run itself passed
    EXPECT_NE(fifo.out.find("Results journal not written: " + journal + ": not a regular file"),
              std::string::npos)
        << fifo.out;
    std::filesystem::remove(journal);
    const std::string victim = dir.file("victim");
    std::ofstream(victim) << "precious\n";
    // The link leads to a regular file, so it can be told apart only by looking at the name
    // itself.
    std::filesystem::create_symlink(victim, journal);
    const auto link = qtx("process run " + setting(reloadOnly()));
    EXPECT_NE(link.out.find("Results journal not written: " + journal + ": a link"),
              std::string::npos)
        << link.out;
    EXPECT_EQ(fileLines(victim), std::vector<std::string>{"precious"});
}

TEST_F(QtxProcess, ASignalCutsARunShortAndReleasesTheController) {
    ProcessSetting s = reloadOnly();
    s.firmwarePath = firmwareFile(400000);  // several seconds of programming
    s.switches = kv::production::kFirmwareBit;
    Background run(station.env(), "process run " + setting(s));
    ASSERT_TRUE(run.waitForLine("Programing. Please Wait")) << run.output;
    // Cut short, not after the programming has run its course.
    EXPECT_EQ(run.stop(SIGTERM), 128 + SIGTERM) << run.output;
    // stop has read the output to its end, so this search and the next one cover everything the
    // program printed.
    EXPECT_NE(run.output.find("Process interrupted."), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Programing finish."), std::string::npos) << run.output;
    const auto journal = fileLines(results() + "/results.jsonl");
    // A run cut short still leaves its one line in the journal.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_NE(journal[0].find("\"Process interrupted.\""), std::string::npos) << journal[0];
    // Another program gets the controller at once.
    const auto info = qtx("list");
    EXPECT_EQ(info.code, 0) << info.out;
    EXPECT_EQ(info.out.find("in use by another program"), std::string::npos) << info.out;
}

TEST_F(QtxProcess, TwoStationsOnOneResultFolderAndBatchKeepEveryResultFile) {
    ProcessSetting s = reloadOnly();
    // Reloading is dropped; each run tests for opens and shorts and saves a result file.
    s.switches = kv::production::kOpenShortBit | kv::production::kAutoSaveBit;
    constexpr int kRuns = 3;
    twoStations(s, kRuns);
    // Every run names a file of its own, and every one of them is there.
    std::set<std::string> named;
    for (const auto& line : fileLines(results() + "/results.jsonl")) {
        const auto at = line.find("\"resultFile\":\"") + 14;
        const std::string file = line.substr(at, line.find('"', at) - at);
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        // The set keeps a repeated name once, so two runs that named the same file would leave
        // fewer than 6 entries.
        named.insert(file);
    }
    EXPECT_EQ(named.size(), 2u * kRuns);
    size_t csv = 0;
    for (const auto& e : std::filesystem::directory_iterator(results() + "/TestPass"))
        csv += e.path().extension() == ".csv";
    // Counting the folder as well shows that it holds no result file beyond those the journal
    // names.
    EXPECT_EQ(csv, 2u * kRuns);
}

}  // namespace
