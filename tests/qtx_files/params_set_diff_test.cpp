// qtx params show, set and diff against kvsim: items by name, the controller's limits,
// values that survive a restart, and the items a file would change.
#include <gtest/gtest.h>

#include "kvsim_process.h"
#include "run_command.h"

namespace {

class ParamsSetDiff : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(startSim()); }
    // Kept apart from SetUp so that a test can stop the simulator and start it again on the same
    // state file, which is how values outlive a restart.
    bool startSim() {
        return sim_.startSocket("hid", socket_,
                                {"--state", dir_.file("state.conf"), "--set", "slaves=0"});
    }
    kvtest::CommandResult qtx(const std::string& args) { return kvtest::runQtx(env_, args); }
    // The value qtx params show --json reports for an item.
    std::string shownValue(const std::string& group, const std::string& name) {
        const auto run = qtx("params show " + group + " --json");
        EXPECT_EQ(run.code, 0) << run.out;
        const std::string key = "\"name\":\"" + name + "\"";
        // In the JSON an item's value stands before its name, so the search runs backwards from
        // the name to the nearest value. With the name missing, rfind would start from the end and
        // find some other item's value; the check below therefore tests the name as well and
        // returns "?", which equals no number.
        const size_t at = run.out.rfind("\"value\":", run.out.find(key));
        if (run.out.find(key) == std::string::npos || at == std::string::npos) return "?";
        // 8 is the length of "value": with its quotes and colon. From "value":5, the text up to
        // the comma is returned, here 5.
        const size_t from = at + 8;
        return run.out.substr(from, run.out.find(',', from) - from);
    }

    // Declared in order of use: socket_ needs dir_, and env_ needs socket_.
    kvtest::TempDir dir_;
    kvtest::KvsimProcess sim_;
    std::string socket_ = dir_.file("hid.sock");
    std::string env_ = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket_;
};

TEST_F(ParamsSetDiff, ShowNamesEveryItemWithItsUnit) {
    const auto run = qtx("params show finger");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("item  0  value     4  limit    23  finger.sensitivity\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("finger.down_debouncing"), std::string::npos);
    EXPECT_NE(run.out.find("finger.down_debouncing  (* 2ms)"), std::string::npos);
    const auto json = qtx("params show power --json");
    EXPECT_NE(json.out.find("\"name\":\"power.scan_interval\""), std::string::npos) << json.out;
}

TEST_F(ParamsSetDiff, AValueOutOfRangeIsRefusedWithTheLimit) {
    const auto run = qtx("params set finger.max_contacts=30");
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.out.find("finger.max_contacts: 30 is out of range 1 ~ 23"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("limit is 23"), std::string::npos);
    // The refused command must leave the controller at its starting value, 5.
    EXPECT_EQ(shownValue("finger", "finger.max_contacts"), "5");
    // Below the page's minimum too.
    EXPECT_EQ(qtx("params set finger.max_contacts=0").code, 2);
}

TEST_F(ParamsSetDiff, UnknownItemsAndValuesAreUsageErrors) {
    // In turn: an unknown item, an unknown group, a value that is no number, a missing value, a
    // plus sign, a leading space kept by the inner quotes, and one item given twice, first by name
    // and then also by number, since 3.1 is finger.max_contacts.
    for (const char* bad :
         {"finger.speed=3", "water.4=1", "finger.sensitivity=x", "finger", "finger.max_contacts=+5",
          "finger.max_contacts=' 5'", "finger.max_contacts=5 finger.max_contacts=6",
          "3.1=5 finger.max_contacts=6"})
        EXPECT_EQ(qtx(std::string("params set ") + bad).code, 2) << bad;
    // A single check after the loop is enough: had one of the commands written its 5 or 6, a 6
    // would show here.
    EXPECT_EQ(shownValue("finger", "finger.max_contacts"), "5");
}

TEST_F(ParamsSetDiff, ALeadingZeroIsNoOctalPrefix) {
    // Read as octal, 010 would be 8; the expected request is 10. The dry run keeps the controller
    // unchanged.
    const auto run = qtx("params set finger.max_contacts=010 --dry-run --json");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("\"requested\":10"), std::string::npos) << run.out;
}

TEST_F(ParamsSetDiff, ADryRunWritesNothing) {
    const auto run = qtx("params set 3.1=9 --dry-run");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("finger.max_contacts"), std::string::npos);
    EXPECT_NE(run.out.find("not written"), std::string::npos);
    EXPECT_EQ(shownValue("finger", "finger.max_contacts"), "5");
}

TEST_F(ParamsSetDiff, ASetValueIsReadBackAndSurvivesARestart) {
    // Two items from different groups in one command; the result reports the value before, the one
    // asked for and the one read back.
    const auto run = qtx("params set finger.max_contacts=9 power.scan_interval=1 --json");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("\"name\":\"finger.max_contacts\",\"group\":3,\"item\":1,\"before\":5,"
                           "\"requested\":9,\"value\":9"),
              std::string::npos)
        << run.out;
    // The new process has only the state file to take the values from, so 9 and 1 must have been
    // stored there.
    sim_.stop();
    ASSERT_TRUE(startSim());
    EXPECT_EQ(shownValue("finger", "finger.max_contacts"), "9");
    EXPECT_EQ(shownValue("power", "power.scan_interval"), "1");
}

TEST_F(ParamsSetDiff, DiffShowsExactlyTheChangedItem) {
    const std::string file = dir_.file("a.kvp");
    ASSERT_EQ(qtx("params export " + file).code, 0);
    auto run = qtx("params diff " + file);
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(run.out, "no differences\n");

    // The controller moves on to 9 while the file keeps the exported 5, so the diff must report
    // controller 9 and file 5.
    ASSERT_EQ(qtx("params set finger.max_contacts=9").code, 0);
    run = qtx("params diff " + file + " --json");
    // Exit code 1 means that differences were found, as opposed to 0 for none.
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "{\"file\":\"" + file +
                           "\",\"differences\":[{\"name\":\"finger.max_contacts\",\"group\":3,"
                           "\"item\":1,\"controller\":9,\"file\":5}]}\n");
    run = qtx("params diff " + file);
    EXPECT_NE(run.out.find("finger.max_contacts"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("power."), std::string::npos) << run.out;
}

TEST_F(ParamsSetDiff, DiffRefusesWhatIsNoParameterFile) {
    // A file that cannot be opened gives 14, while one that opens but holds no parameters gives
    // 10.
    EXPECT_EQ(qtx("params diff " + dir_.file("missing.kvp")).code, 14);
    const std::string empty = dir_.file("empty.kvp");
    // The shell's no-op with a redirection creates a file of zero bytes.
    ASSERT_EQ(kvtest::runCommand(": > '" + empty + "'").code, 0);
    const auto run = qtx("params diff " + empty);
    EXPECT_EQ(run.code, 10);
    EXPECT_NE(run.out.find("Incorrect Parameter File."), std::string::npos) << run.out;
}

}  // namespace
