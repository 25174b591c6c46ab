// qtx firmware update as a user runs it, against kvsim over the virtual HID socket and a
// pty: the new version shows in qtx info and survives a restart of kvsim; an update cut
// off by an unplug is finished by a second run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "firmware/testing/firmware_file_builder.h"
#include "kvsim_process.h"
#include "run_command.h"
#include "simulated_image.h"

namespace {

using kv::firmware::testing::ImageSpec;

// Every sets() call starts with these. A test's own settings come after them, and the later value
// has to win: slaves=1 follows slaves=0 on the command line.
const std::vector<std::string> kControllerSets = {"--set", "slaves=0",     "--set", "boot_letter=1",
                                                  "--set", "boot_major=2", "--set", "boot_minor=7"};

ImageSpec image(uint16_t product, size_t size, uint8_t seed, bool slave = false,
                uint8_t minor = 4) {
    return kvtest::simulatedImage(size, seed, product, slave, minor);
}

// Each extra entry is a bare key=value and gets its own --set, so options such as --control cannot
// be passed this way.
std::vector<std::string> sets(const std::vector<std::string>& extra) {
    auto all = kControllerSets;
    for (const auto& e : extra) {
        all.push_back("--set");
        all.push_back(e);
    }
    return all;
}

// Holds one kvsim and a temporary directory for each test. startHid or startSerial must run before
// the first qtx(), because they fill env, the shell prefix that tells qtx which device to open.
// dir has to stay declared before socket, whose initializer calls dir.file().
class FirmwareUpdateE2e : public ::testing::Test {
  protected:
    kvtest::CommandResult qtx(const std::string& args) { return kvtest::runQtx(env, args); }
    void startHid(const std::vector<std::string>& extra = {}) {
        auto args = sets(extra);
        // The state file lies in the test's own directory, so a second startHid() in the same test
        // picks up what the first kvsim stored, while other tests start fresh.
        args.insert(args.end(), {"--state", dir.file("state.conf")});
        ASSERT_TRUE(sim.startSocket("hid", socket, args));
        // KV_SERIAL_PORTS is set to empty, not left out, so a value in the surrounding environment
        // cannot reach qtx. startSerial does the same the other way round.
        env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket;
    }
    void startSerial(const std::vector<std::string>& extra = {}) {
        // Thousands of block commands: the line's own pace is not what these tests measure.
        auto args = sets(extra);
        args.push_back("--no-pacing");
        // The returned path is the pty that qtx opens; an empty one means kvsim did not start.
        const std::string pty = sim.startSerial(args);
        ASSERT_FALSE(pty.empty());
        env = "KV_VIRTUAL_DEVICES= KV_SERIAL_PORTS=" + pty;
    }
    std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(kv::firmware::testing::writeFile(path, bytes));
        return path;
    }
    // Checks the update twice over: by the exit code and text of the update run, then by a
    // separate qtx info that asks the controller. version is the text after "KV" and may go on
    // into the rest of the line, such as the Boot part.
    void expectUpdated(const kvtest::CommandResult& r, const std::string& version) {
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(" Result : Programing finish. "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Firmware updated: KV" + version), std::string::npos) << r.out;
        const auto info = qtx("info");
        EXPECT_NE(info.out.find("Master  Firmware Version  KV" + version), std::string::npos)
            << info.out;
    }

    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    std::string socket = dir.file("hid.sock");
    std::string env;
};

TEST_F(FirmwareUpdateE2e, ProgrammingFileOverHidSurvivesARestart) {
    startHid();
    const auto fw = file("fw.kvf", kv::firmware::testing::programmingFile(image(3500, 20000, 1)));
    const auto r = qtx("firmware update " + fw + " --yes");
    EXPECT_NE(r.out.find("KV File Version : 3500A.D05.3.4.99"), std::string::npos) << r.out;
    expectUpdated(r, "3500A.D05.3.4.99");
    // Not a terminal: the progress comes as plain lines.
    EXPECT_NE(r.out.find(" Result : Now Programing. Please Wait "), std::string::npos);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);

    // The first kvsim must be gone before the next one takes over the same socket path and state
    // file. The second gets the same settings, so the new version can only come from the stored
    // state.
    sim.stop();
    startHid();
    const auto info = qtx("info");
    EXPECT_NE(info.out.find("Master  Firmware Version  KV3500A.D05.3.4.99"), std::string::npos)
        << info.out;
}

TEST_F(FirmwareUpdateE2e, CombinedFileOverHidUpdatesTheSlaveToo) {
    startHid({"slaves=1"});
    const auto fw = file("fw.kvc", kv::firmware::testing::combinedFile(image(3500, 9000, 2),
                                                                       image(3500, 5000, 3, true)));
    expectUpdated(qtx("firmware update " + fw + " --yes"), "3500A.D05.3.4.99");
    const auto info = qtx("info");
    EXPECT_NE(info.out.find("Slave    Firmware Version  KV3500AS.D05.3.4.99"), std::string::npos)
        << info.out;
}

TEST_F(FirmwareUpdateE2e, ProgrammingAndCombinedFilesOverSerial) {
    startSerial({"slaves=1"});
    const auto kvf = file("fw.kvf", kv::firmware::testing::programmingFile(image(2100, 3000, 4)));
    expectUpdated(qtx("firmware update " + kvf + " --yes"), "2100A.D05.3.4.99");
    // Minor 6 sets this file apart from the first one: 3.6.99 cannot be left over from the update
    // to 3.4.99.
    const auto kvc =
        file("fw.kvc", kv::firmware::testing::combinedFile(image(2100, 3000, 5, false, 6),
                                                           image(2100, 2000, 6, true, 6)));
    expectUpdated(qtx("firmware update " + kvc + " --yes"), "2100A.D05.3.6.99");
    EXPECT_NE(qtx("info").out.find("Slave    Firmware Version  KV2100AS.D05.3.6.99"),
              std::string::npos);
}

TEST_F(FirmwareUpdateE2e, RefusedFileAndNoConfirmationLeaveTheController) {
    startHid();
    auto spec = image(3500, 3000, 7);
    // Puts the data checksum off by one, which qtx answers with exit code 28 even though --yes was
    // given.
    spec.dataChecksumDelta = 1;
    const auto broken = file("bad.kvf", kv::firmware::testing::programmingFile(spec));
    const auto refused = qtx("firmware update " + broken + " --yes");
    EXPECT_EQ(refused.code, 28) << refused.out;
    const auto fw = file("fw.kvf", kv::firmware::testing::programmingFile(image(3500, 3000, 7)));
    // Without --yes qtx asks first. Input from /dev/null ends at once, which has to count as a no
    // and give exit code 1.
    const auto declined = qtx("firmware update " + fw + " </dev/null");
    EXPECT_EQ(declined.code, 1) << declined.out;
    // Checked after both attempts: the controller still has the version it started with.
    EXPECT_NE(qtx("info").out.find("Master  Firmware Version  KV3500.1.2.345"), std::string::npos);
}

// The way a newcomer tries Field Update: kvsim as make run starts it (no configuration),
// a firmware file kvsim writes for it, and the new version running afterwards.
TEST_F(FirmwareUpdateE2e, FileWrittenByKvsimUpdatesItsDefaultController) {
    // No settings and no state file are passed, so env is set by hand instead of by startHid().
    ASSERT_TRUE(sim.startSocket("hid", socket));
    env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket;
    EXPECT_NE(qtx("info").out.find("Master  Firmware Version  KV3500.1.2.345   Boot : 2.7 "),
              std::string::npos);
    // The two calls differ only in the path, so kvsim has to choose between a programming and a
    // combined file by its name.
    for (const char* name : {"fw.kvf", "fw.kvc"}) {
        SCOPED_TRACE(name);
        const std::string fw = dir.file(name);
        const auto written =
            kvtest::runCommand(kvtest::KvsimProcess::program() + " --write-firmware " + fw);
        ASSERT_EQ(written.code, 0) << written.out;
        EXPECT_EQ(qtx("firmware check " + fw).code, 0);
    }
    const auto r = qtx("firmware update " + dir.file("fw.kvf") + " --yes");
    // The longer text also checks that the boot loader is still 2.7 after the update.
    expectUpdated(r, "3500.1.3.345   Boot : 2.7 ");
    EXPECT_EQ(r.out.find("(Boot)"), std::string::npos) << r.out;
    // The combined file takes the slave along; both then run 1.3.
    expectUpdated(qtx("firmware update " + dir.file("fw.kvc") + " --yes"), "3500.1.3.345");
    EXPECT_NE(qtx("info").out.find("Slave    Firmware Version  KV3500S.1.3.345"),
              std::string::npos);
}

TEST_F(FirmwareUpdateE2e, KvsimRefusesACombinedFileForAControllerWithoutSlaves) {
    // Runs the program alone, with no simulator started: slaves=0 leaves nothing for the second
    // image of a combined file.
    const auto r = kvtest::runCommand(kvtest::KvsimProcess::program() + " --write-firmware " +
                                      dir.file("fw.kvc") + " --set slaves=0");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("needs a controller with a slave"), std::string::npos) << r.out;
}

TEST_F(FirmwareUpdateE2e, ControllerLeftInItsBootLoaderIsNoSuccess) {
    startHid({"boot_major=1", "boot_minor=5"});
    // Data the boot loader cannot start.
    auto spec = image(3500, 3000, 9);
    // Overwrites the whole image with one value. The file itself still loads, since the run gets
    // as far as exit code 30 and not the 28 of a refused file.
    spec.data.assign(3000, 0x5A);
    const auto fw = file("fw.kvf", kv::firmware::testing::programmingFile(spec));
    const auto r = qtx("firmware update " + fw + " --yes");
    EXPECT_EQ(r.code, 30) << r.out;
    EXPECT_NE(r.out.find(" Error : Device still in Boot Mode. Firmware not started."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("still runs its boot loader: KV3500A.1.5 (Boot)"), std::string::npos)
        << r.out;
    // The success line must be missing too, as all blocks were written and only the start failed.
    EXPECT_EQ(r.out.find("Firmware updated"), std::string::npos) << r.out;
}

TEST_F(FirmwareUpdateE2e, UnplugWhileProgrammingIsRecoveredByASecondRun) {
    const std::string control = dir.file("kvsim.ctl");
    // Called for the env it sets. kvsim is then stopped and started again by hand, because the
    // control file needs an option that startHid() cannot pass.
    startHid({});
    sim.stop();
    ASSERT_TRUE(sim.startSocket("hid", socket, [&] {
        auto a = sets({});
        a.insert(a.end(), {"--control", control, "--state", dir.file("state.conf")});
        return a;
    }()));
    // At 1024 bytes a block, 40000 bytes make 40 blocks: 39 hold 39936 and the last 64 bytes need
    // one more. A tenth is therefore four blocks.
    const auto fw = file("fw.kvf", kv::firmware::testing::programmingFile(image(3500, 40000, 8)));

    // The first run, cut off once a tenth of the blocks is written.
    FILE* run = popen(
        (env + " " + std::getenv("QTX") + " firmware update " + fw + " --yes 2>&1").c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string out;
    char line[512];
    int progressLines = 0;
    bool unplugged = false;
    while (std::fgets(line, sizeof line, run)) {
        out += line;
        if (std::string(line).find("Please Wait") != std::string::npos) ++progressLines;
        // The first such line comes at the start and the second after a tenth. The flag keeps the
        // unplug from being sent again on later lines, and the loop reads on to the end so that
        // qtx can finish and pclose gets its exit status.
        if (progressLines == 2 && !unplugged) {
            unplugged = kvtest::runCommand("echo unplug > " + control).code == 0;
        }
    }
    const int status = pclose(run);
    ASSERT_TRUE(unplugged) << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find(" Error : Write Data Failed. 0xD0"), std::string::npos) << out;

    ASSERT_EQ(kvtest::runCommand("echo plug > " + control).code, 0);
    // It comes back in its boot loader.
    kvtest::CommandResult info;
    // The replugged controller needs a moment before it answers. Fifty tries with 50 ms between
    // them allow at least 2.5 seconds; if none succeeds, the last output goes into the failure
    // message.
    for (int i = 0; i < 50; ++i) {
        info = qtx("info");
        if (info.code == 0) break;
        usleep(50000);
    }
    EXPECT_NE(info.out.find("(Boot)"), std::string::npos) << info.out;
    // The same file is used again, now starting from the boot loader instead of running firmware.
    expectUpdated(qtx("firmware update " + fw + " --yes"), "3500A.D05.3.4.99");
}

}  // namespace
