// qtx test open-short and qtx test noise as a headless station runs them, against kvsim
// over the virtual HID socket: verdicts, exit codes, the JSON object and the files written.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kvsim_process.h"
#include "run_command.h"

namespace {

// Each test starts a simulated controller on a socket in its own temporary directory, runs qtx as
// a child process and judges it by exit code, printed text and the files left behind. The
// environment string built after the simulator has started is what leads qtx to that socket, so
// the start has to come before the first qtx call. Tests that need more than plain settings, such
// as a control file or saved state, start the simulator themselves and build the same string. The
// fixture is new for each test, so no result files or controller state pass from one to the next.
class QtxTest : public ::testing::Test {
  protected:
    // kvsim with these settings; qtx's environment names its socket.
    void serve(const std::vector<std::string>& sets) {
        // Each setting gets its own --set in front: {"matrix.rows=6", "matrix.columns=8"} becomes
        // four arguments.
        std::vector<std::string> args;
        for (const auto& s : sets) {
            args.push_back("--set");
            args.push_back(s);
        }
        // ASSERT_TRUE may only stand in a function returning void, which is why serve() gives
        // nothing back. The environment is set after it, once there is a socket to name.
        ASSERT_TRUE(sim.startSocket("hid", dir.file("hid.sock"), args));
        env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + dir.file("hid.sock");
    }
    kvtest::CommandResult qtx(const std::string& args) { return kvtest::runQtx(env, args); }
    // A directory is read in no particular order, so the names are sorted before tests index them.
    // A result and its picture share a stem, which puts .csv at 0 and .png at 1. A folder that
    // does not exist throws and so fails the test.
    std::vector<std::string> files(const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Members are destroyed in reverse order, so the simulator goes before the directory that
    // holds its socket.
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    std::string env;
};

// A controller lost mid-test: with --json a script still gets one object, saying why.
TEST_F(QtxTest, AnUnplugMidTestStillGivesAJsonObject) {
    const std::string control = dir.file("control");
    ASSERT_TRUE(sim.startSocket("hid", dir.file("hid.sock"), {"--control", control}));
    env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + dir.file("hid.sock");
    // qtx() blocks until the program ends, so the unplug has to come from a second thread. The 1.5
    // seconds let the noise test get under way first; a much shorter wait could remove the
    // controller before the test has begun.
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kvtest::runCommand("echo unplug > " + control);
    });
    const auto r = qtx("test noise --folder " + dir.file("csv") + " --json");
    // The thread uses a local string by reference and must be joined before the test returns:
    // destroying a joinable std::thread ends the whole process.
    unplug.join();
    EXPECT_EQ(r.code, 5) << r.out;
    // The match stops after the colon, so the reason that follows may be worded freely.
    EXPECT_NE(r.out.find("{\"result\":\"error\",\"error\":\"the test did not complete: "),
              std::string::npos)
        << r.out;
}

TEST_F(QtxTest, CleanPanelPassesAndWritesTheResultAndItsPicture) {
    serve({"matrix.rows=6", "matrix.columns=8"});
    const std::string out = dir.file("csv");
    const auto r = qtx("test open-short --folder " + out + " --batch L7 --json");
    // Fatal, since the files looked at further down exist only after a completed run.
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("\"result\":\"pass\""), std::string::npos) << r.out;
    // The object is matched as one string, so the order of the seven checks is fixed as well as
    // their values.
    EXPECT_NE(r.out.find("\"checks\":{\"debounce\":true,\"driver\":true,\"sensor\":true,"
                         "\"self\":true,\"same\":true,\"illogical\":true,\"absolute\":true}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"failures\":[]"), std::string::npos) << r.out;
    const auto written = files(out + "/TestPass");
    // The count is fatal because both entries are indexed next.
    ASSERT_EQ(written.size(), 2u);
    // The batch given on the command line follows the model in the file name; "KV3500_L7_" is the
    // 10 characters compared.
    EXPECT_EQ(written[0].substr(0, 10), "KV3500_L7_");
    EXPECT_EQ(written[0].substr(written[0].size() - 4), ".csv");
    EXPECT_EQ(written[1].substr(written[1].size() - 4), ".png");
    std::ifstream csv(out + "/TestPass/" + written[0]);
    std::string text((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nFunction : Open Short Test\n"), std::string::npos);
    // The header lines end in a bare newline but the result block in CR LF. The stream does no
    // conversion on Linux, so both endings are checked as written.
    EXPECT_NE(text.find("[Result]\r\nDiagnose:, Pass\r\n"), std::string::npos);
}

TEST_F(QtxTest, ATakenResultNameGivesTheNextFreeOneAndLeavesTheOtherFilesAlone) {
    serve({"matrix.rows=6", "matrix.columns=8"});
    const std::string folder = dir.file("csv") + "/TestPass";
    std::filesystem::create_directories(folder);
    // Another station's results for every second of the next two minutes, with pictures.
    const std::time_t now = std::time(nullptr);
    // File names carry the time to the second, and the second in which qtx will write is not known
    // beforehand. Taking 120 of them makes a clash certain as long as the run ends within two
    // minutes.
    for (int s = 0; s < 120; ++s) {
        const std::time_t t = now + s;
        std::tm local{};
        localtime_r(&t, &local);
        char stem[64];
        // The text before the first % is copied as it is, so 09:05:07 local time gives
        // KV3500_L7_090507.
        std::strftime(stem, sizeof stem, "KV3500_L7_%H%M%S", &local);
        std::ofstream(folder + "/" + stem + ".csv") << "other station";
        std::ofstream(folder + "/" + stem + ".png") << "other picture";
    }
    const auto r = qtx("test open-short --folder " + dir.file("csv") + " --batch L7");
    ASSERT_EQ(r.code, 0) << r.out;
    const auto at = r.out.find("wrote " + folder + "/KV3500_L7_");
    ASSERT_NE(at, std::string::npos) << r.out;
    // Cuts the path out of the "wrote PATH" line: 6 is the length of "wrote ", and the path runs
    // to the end of that line.
    const std::string csv = r.out.substr(at + 6, r.out.find('\n', at) - at - 6);
    ASSERT_EQ(csv.substr(csv.size() - 6), "_1.csv") << csv;
    // The picture has to take the same _1 stem as the table, so the two still belong together.
    EXPECT_NE(r.out.find("wrote " + csv.substr(0, csv.size() - 4) + ".png"), std::string::npos)
        << r.out;
    std::ifstream in(csv);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Diagnose:, Pass"), std::string::npos);
    for (const auto& name : files(folder)) {
        // Skips the two files of this run. The prepared names have six digits after the last
        // underscore, so "_1." cannot occur in them.
        if (name.find("_1.") != std::string::npos) continue;
        std::ifstream other(folder + "/" + name);
        std::string kept;
        std::getline(other, kept);
        // The prepared files hold one line each, so an overwritten or appended first line shows up
        // here.
        EXPECT_EQ(kept, name.ends_with(".csv") ? "other station" : "other picture") << name;
    }
}

TEST_F(QtxTest, OpenDriverFailsTheDriverCheckOnItsColumn) {
    serve({"matrix.rows=6", "matrix.columns=8", "matrix.open_drivers=5"});
    const std::string out = dir.file("csv");
    const auto r = qtx("test open-short --folder " + out + " --json");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("\"driver\":false"), std::string::npos) << r.out;
    // A driver failure concerns a whole column, so the row is given as -1.
    EXPECT_NE(r.out.find("{\"check\":\"driver\",\"row\":-1,\"column\":5}"), std::string::npos)
        << r.out;
    // Counted before the second run below, which is given the same folder and would add to it.
    EXPECT_EQ(files(out + "/TestFail").size(), 2u);

    // The same fault without --json: the verdict and the failing column as text, with the same
    // exit code.
    const auto text = qtx("test open-short --folder " + out);
    EXPECT_EQ(text.code, 1);
    EXPECT_NE(text.out.find("Open/short test: FAIL\nDriver check fail. column 5\n"),
              std::string::npos)
        << text.out;
}

TEST_F(QtxTest, UnwritableFolderIsReported) {
    serve({});
    // Directories cannot be created under /proc even by root, so the case holds whatever user runs
    // the tests.
    const auto r = qtx("test open-short --folder /proc/qtx-cannot-write");
    EXPECT_EQ(r.code, 40) << r.out;
    EXPECT_NE(r.out.find("qtx: cannot create the folder /proc/qtx-cannot-write/TestPass/"),
              std::string::npos)
        << r.out;
}

TEST_F(QtxTest, NoisyRowsLowerTheLevelAndFail) {
    serve({"matrix.rows=6", "matrix.columns=8", "matrix.noisy_rows=1 4"});
    const std::string out = dir.file("csv");
    const auto r = qtx("test noise --folder " + out + " --batch N1 --json");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("\"level\":4"), std::string::npos) << r.out;
    // One entry is looked for, on row 4, the second of the two rows set noisy; the rest of the
    // list is left open.
    EXPECT_NE(r.out.find("{\"check\":\"noisy\",\"row\":4,\"column\":7}"), std::string::npos)
        << r.out;
    // The noise test files its results under "Noise Level" even for this failed run, where
    // open-short uses TestPass or TestFail.
    const auto written = files(out + "/Noise Level");
    ASSERT_EQ(written.size(), 2u);
    EXPECT_NE(written[0].find("_N1_"), std::string::npos);
    // The last 13 characters are compared, which leaves the part between batch and suffix free.
    EXPECT_EQ(written[0].substr(written[0].size() - 13), "_STDEV_00.csv");
}

TEST_F(QtxTest, NoControllerAndBadOptions) {
    env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=";
    EXPECT_EQ(qtx("test open-short").code, 4);
    // There is still no controller here, yet the answer is 2 and not 4: a missing option value is
    // found before a controller is asked for.
    EXPECT_EQ(qtx("test noise --batch").code, 2);
}

// The environment reference: a panel with references and a smooth baseline.
const std::vector<std::string> kReferencePanel = {"slaves=0", "features=0x82 0 0 0 0x11 0 0 0",
                                                  "matrix.spread=20", "matrix.noise=3",
                                                  "env_ref.initialized=off"};

TEST_F(QtxTest, EnvironmentReferenceBuildIsKeptInTheControllersState) {
    auto sets = kReferencePanel;
    const std::string state = dir.file("state.txt");
    std::vector<std::string> args = {"--state", state};
    // Each setting again needs its own --set, here behind the --state pair.
    for (const auto& s : sets) args.insert(args.end(), {"--set", s});
    ASSERT_TRUE(sim.startSocket("hid", dir.file("hid.sock"), args));
    env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + dir.file("hid.sock");
    // Shows the starting point, so that the active status at the end can only come from the build.
    EXPECT_NE(qtx("envref status").out.find("version 1: not initialized"), std::string::npos);
    const std::string log = dir.file("reference.csv");
    const auto r = qtx("envref build --json --log " + log);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("\"text\":\"Result : Build complete.\""), std::string::npos) << r.out;
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\n[Build Result]\nResult : Build complete.\n"), std::string::npos);
    // A restart of the controller from its state keeps the reference.
    sim.stop();
    // The arguments are the same as before and still contain env_ref.initialized=off, so the saved
    // state has to win over that setting for the status to be active.
    ASSERT_TRUE(sim.startSocket("hid", dir.file("hid.sock"), args));
    EXPECT_NE(qtx("envref status --json").out.find("\"status\":\"active\""), std::string::npos);
}

TEST_F(QtxTest, EnvironmentReferenceNoisyModeFailsUnlessBuiltAnyway) {
    auto sets = kReferencePanel;
    sets.push_back("hopping.noisy_rows=2 5");
    serve(sets);
    // Without --yes the question is answered No and the build ends with exit code 1.
    auto r = qtx("envref build");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Environment too noisy. Build anyway ? No\n"
                         "Result : Build failed. Environment too noisy.\n"),
              std::string::npos)
        << r.out;
    // A refused build must leave no reference behind, which also gives the second build a clean
    // start.
    EXPECT_NE(qtx("envref status").out.find("not initialized"), std::string::npos);
    r = qtx("envref build --yes");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(qtx("envref status").out.find(": active"), std::string::npos);
}

TEST_F(QtxTest, EnvironmentReferenceNeedsTheControllersSupport) {
    // The features setting of the reference panel is left out here, and qtx answers that there is
    // no environment reference.
    serve({"slaves=0"});
    const auto r = qtx("envref build");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("no environment reference"), std::string::npos) << r.out;
    // A missing value is a usage error (2) even on a controller that could not do the build (1).
    EXPECT_EQ(qtx("envref build --log").code, 2);
}

}  // namespace
