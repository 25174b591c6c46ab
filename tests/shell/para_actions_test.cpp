// The Parameters page's four buttons against the simulated controller: Apply failing at
// each of its steps and with the controller gone, Import of a file from another
// configuration, refused files, Export and Reload Default Parameters.
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "para_fixture.h"

namespace kv::shell::testing {
namespace {

// Caption of the refusal box in every RefusedFiles case. It is the text as well where no file
// content can be had: a cancelled dialog, a folder, or a file without read permission.
constexpr const char* kImportFailed = "Import Parameter File Failed.";

// Drives the page through its buttons and judges the result by the recorded message boxes and the
// state of the controller. The file helpers are public and partly static because the RefusedFiles
// cases call them from lambdas outside the class, to make a good export and then damage it.
class ParaActions : public ParaPageTest {
  public:
    QPushButton* button(int id) { return control<QPushButton>(&page(), id); }
    // The last message box: its text, caption and icon.
    void expectBox(const std::string& text, const std::string& caption, PromptIcon icon) {
        // The assertion guards back() against an empty list. It returns from this helper alone, so
        // the calling test carries on after the failure.
        ASSERT_FALSE(h.prompts.shown.empty());
        const auto& box = h.prompts.shown.back();
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.caption, caption);
        EXPECT_EQ(box.icon, icon);
    }
    // The page is usable again and the controller still connected.
    void expectIdle() {
        EXPECT_FALSE(h.window().busy());
        // An open handle also shows that no reset was requested, because a reset closes the device
        // until it is detected again.
        EXPECT_NE(h.context().access.handle, KV_NO_DEVICE);
        for (int id : {kIdApply, kIdImport, kIdExport, kIdReloadDefault})
            EXPECT_TRUE(button(id)->isEnabled()) << id;
    }
    // Exports through the page itself, so start() must have run and the controller must be
    // connected. The success box stays in h.prompts.shown; a test that counts boxes afterwards has
    // to clear the list first.
    std::string exported(const std::string& name) {
        const std::string file = path(name);
        h.prompts.chosenSaveFile = file;
        button(kIdExport)->click();
        expectBox("Export Parameter File Success.", "Export Parameter File Success.",
                  PromptIcon::None);
        return file;
    }
    static std::string readAll(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete when the page opens it. An existing file is replaced.
    static void writeAll(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // Header bytes 0..13 changed, with the header checksum made right again.
    static std::string withHeaderByte(std::string bytes, size_t at, uint8_t value) {
        bytes[at] = char(value);
        uint16_t sum = 0;
        for (size_t i = 0; i < 14; ++i) sum = uint16_t(sum + uint8_t(bytes[i]));
        sum = uint16_t(~sum);
        bytes[14] = char(sum & 0xFF);
        bytes[15] = char(sum >> 8);
        return bytes;
    }
};

TEST_F(ParaActions, ExportWritesTheRecordsAndNamesTheFileNextTime) {
    start();
    const std::string file = exported("one.kvp");
    // A finished export must not leave a file with the .part suffix beside the real one.
    EXPECT_FALSE(std::filesystem::exists(file + ".part"));
    // The file holds the records: read back against the controller it equals them.
    std::ifstream in(file, std::ios::binary);
    params::ParameterRecordSet back;
    // The result expected for a file that reads without a fault is -1, not 0.
    EXPECT_EQ(params::ReadParameterFile(in, h.context().access.info, records(), back), -1);
    EXPECT_TRUE(back == records());
    // The save dialog starts in the folder of the last file; cancelling shows nothing.
    h.prompts.chosenSaveFile.reset();
    // The first export left its success box in the list; without clearing it, the check for no box
    // after cancelling would fail.
    h.prompts.shown.clear();
    button(kIdExport)->click();
    EXPECT_TRUE(h.prompts.shown.empty());
    EXPECT_EQ(h.prompts.saveDialogs.back().initialFolder, h.folders.root().toStdString());
    EXPECT_EQ(h.prompts.saveDialogs.back().pattern, "*.kvp");
    EXPECT_EQ(h.prompts.saveDialogs.back().filterName, "Korvanta Parameter");
    expectIdle();
}

TEST_F(ParaActions, ExportIntoAMissingFolderFailsAndLeavesNothing) {
    start();
    h.prompts.chosenSaveFile = path("missing/one.kvp");
    button(kIdExport)->click();
    expectBox("Export Parameter File Failed.", "Export Parameter File Failed.", PromptIcon::Error);
    // The export must fail without creating the folder it was pointed at.
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
    expectIdle();
}

// Apply that fails at each of its steps shows its box and leaves the busy state.
struct ApplyFailure {
    // Becomes the last part of the generated test name, so it may hold only letters, digits and
    // underscores, and must differ between cases.
    const char* name;
    // Extra simulator settings for this case. An empty list marks the case whose failure is
    // switched on after the start instead.
    std::vector<std::string> settings;
    const char* text;
};

class ApplyFailures : public ParaActions, public ::testing::WithParamInterface<ApplyFailure> {
  public:
    // SetUp calls this before the simulator starts, so the extra settings are in force from the
    // first connection. They come after the base settings.
    std::vector<std::string> controller() const override {
        auto s = baseController();
        for (const auto& x : GetParam().settings) s.push_back(x);
        return s;
    }
};

TEST_P(ApplyFailures, ShowTheirBoxAndKeepTheController) {
    start();
    // The rejection is sent once start() has brought the page up, so that it meets the Apply and
    // not the detection and first read.
    if (GetParam().settings.empty()) sim.control("reject-opcode 0xF6");
    showTab(2);
    // This field is item 1 of group 3, which starts at 5. Typing 9 gives Apply a change to write
    // and gives the last check a value that differs from the controller's.
    type(ctl<QLineEdit>(2, 520), "9");
    h.prompts.shown.clear();
    button(kIdApply)->click();
    expectBox(GetParam().text, GetParam().text, PromptIcon::Error);
    // One failure must give one box; a later step that went on and failed too would add a second.
    EXPECT_EQ(h.prompts.shown.size(), 1u);
    sim.control("clear");
    h.advance(2000);  // no reset follows
    expectIdle();
    // The edit is kept, so that Apply can be tried again.
    EXPECT_EQ(value(records(), 3, 1), 9);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ApplyFailures,
    ::testing::Values(
        ApplyFailure{"UpdateUnlock", {}, "Parameter Update Unlock failed."},
        ApplyFailure{"GroupWrite", {"param.refuse=3.1"}, "Update Parameter to Device failed."},
        ApplyFailure{"Flush", {"param.flush_fails=on"}, "Flush Parameter to Device failed."}),
    [](const auto& info) { return info.param.name; });

TEST_F(ParaActions, AControllerGoneDuringApplyEndsTheBusyStateWithTheBox) {
    start();
    // The wait below sleeps up to 400 times 5 ms, 2 seconds in all, without running the event
    // loop. That is what keeps the removal unhandled until the click.
    sim.control("unplug");
    // The notice of the removal has not been handled yet: the page still holds the device.
    for (int i = 0; i < 400 && sim.socketPresent(); ++i) usleep(5000);
    ASSERT_FALSE(sim.socketPresent());
    button(kIdApply)->click();
    expectBox("Parameter Update Unlock failed.", "Parameter Update Unlock failed.",
              PromptIcon::Error);
    // expectIdle() does not fit here, since it demands an open handle and the controller has gone.
    EXPECT_FALSE(h.window().busy());
    sim.control("plug");
}

TEST_F(ParaActions, ImportOfAnotherConfigurationsFileChangesTheController) {
    // A controller of the same firmware with other values exports its parameters.
    kvtest::TempDir other;
    kvtest::KvsimProcess otherSim;
    // The simulator numbers these items 16 higher than value() does: item.3.17 is read back as
    // group 3, item 1, and item.12.16 as group 12, item 0. The second number of each setting is
    // the value, so 9 and 1 differ from the 5 and 0 of the controller under test.
    ASSERT_TRUE(otherSim.startSocket(
        "hid", other.file("other.sock"),
        {"--set", "slaves=0", "--set", "item.3.17=23 9", "--set", "item.12.16=1 1"}));
    const std::string file = path("other.kvp");
    const auto run =
        kvtest::runQtx("KV_VIRTUAL_DEVICES=" + other.file("other.sock"), "params export " + file);
    ASSERT_EQ(run.code, 0) << run.out;
    otherSim.stop();

    start();
    // Without this starting value, finding 9 after the import would not prove that the import
    // changed anything.
    ASSERT_EQ(value(records(), 3, 1), 5);
    h.prompts.chosenFile = file;
    h.prompts.shown.clear();
    button(kIdImport)->click();
    EXPECT_TRUE(h.prompts.shown.empty());
    waitForRedetection();
    // Read anew from the device, so the check does not depend on the page's own records, which are
    // compared separately below.
    params::ParameterRecordSet device = readController();
    EXPECT_EQ(value(device, 3, 1), 9);
    EXPECT_EQ(value(device, 12, 0), 1);
    EXPECT_EQ(value(records(), 3, 1), 9) << "the page shows what the controller holds";
    EXPECT_EQ(page().parameterFolder(), h.folders.root().toStdString());
}

TEST_F(ParaActions, AFileOfANewerFormatIsAnnouncedAndStillApplied) {
    start();
    const std::string file = exported("newer.kvp");
    // The file carries another finger value and format version 2.
    std::string bytes = readAll(file);
    // With the checksum made right again, the changed version byte is what the import reacts to,
    // not a damaged header.
    writeAll(file, withHeaderByte(bytes, 12, 2));
    h.prompts.chosenFile = file;
    h.prompts.shown.clear();
    button(kIdImport)->click();
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    expectBox(
        "This application can't support this parameter file version. Pleaese update your "
        "application.",
        "Application can't support.", PromptIcon::Error);
    EXPECT_EQ(h.context().access.handle, KV_NO_DEVICE) << "applied, the controller resets";
    waitForRedetection();
}

// A refused file shows its box and changes nothing.
struct RefusedFile {
    const char* name;
    // Runs after start(), because most cases export a file through the page before spoiling it.
    std::function<std::string(ParaActions&)> make;  // the chosen path ("" cancels)
    const char* text;
};

class RefusedFiles : public ParaActions, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(RefusedFiles, ShowTheirRefusalAndChangeNothing) {
    start();
    const RefusedFile& c = GetParam();
    const std::string file = c.make(*this);
    // The word "unreadable" is a marker, not a path. It lets the test recognise this case and skip
    // it for root, whom mode 0 does not stop; otherwise it is turned into the path of locked.kvp
    // below.
    if (file == "unreadable" && geteuid() == 0) GTEST_SKIP() << "root reads every file";
    params::ParameterRecordSet before = readController();
    if (file.empty())
        h.prompts.chosenFile.reset();
    else
        h.prompts.chosenFile = file == "unreadable" ? path("locked.kvp") : file;
    // Cleared after make has run, since its export may have left a success box that would spoil
    // the count of one.
    h.prompts.shown.clear();
    button(kIdImport)->click();
    expectBox(c.text, kImportFailed, PromptIcon::Error);
    EXPECT_EQ(h.prompts.shown.size(), 1u);
    expectIdle();
    params::ParameterRecordSet after = readController();
    // differences() lists the items whose value changed, so an empty list means that the refused
    // file wrote nothing to the controller.
    EXPECT_TRUE(differences(before, after).empty());
}

// The refusal expected is the one for the data checksum, so the half that is kept must still
// contain the whole header.
std::string truncatedFile(ParaActions& t) {
    const std::string file = t.exported("cut.kvp");
    const std::string bytes = ParaActions::readAll(file);
    ParaActions::writeAll(file, bytes.substr(0, bytes.size() / 2));
    return file;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFiles,
    ::testing::Values(
        RefusedFile{"Cancelled", [](ParaActions&) { return std::string(); }, kImportFailed},
        RefusedFile{"Folder",
                    [](ParaActions& t) {
                        std::filesystem::create_directory(t.path("folder.kvp"));
                        return t.path("folder.kvp");
                    },
                    kImportFailed},
        RefusedFile{"Unreadable",
                    [](ParaActions& t) {
                        const std::string file = t.exported("locked.kvp");
                        ::chmod(file.c_str(), 0);
                        return std::string("unreadable");
                    },
                    kImportFailed},
        RefusedFile{"Empty",
                    [](ParaActions& t) {
                        ParaActions::writeAll(t.path("empty.kvp"), "");
                        return t.path("empty.kvp");
                    },
                    "Incorrect Parameter File."},
        RefusedFile{"HeaderChecksum",
                    [](ParaActions& t) {
                        const std::string file = t.exported("head.kvp");
                        std::string bytes = ParaActions::readAll(file);
                        // Flips the lowest bit of the stored checksum and leaves the bytes it
                        // covers alone, so sum and checksum can no longer agree.
                        bytes[14] = char(bytes[14] ^ 1);
                        ParaActions::writeAll(file, bytes);
                        return file;
                    },
                    "Parameter File Head Checksum Failed."},
        RefusedFile{"OtherFirmware",
                    [](ParaActions& t) {
                        const std::string file = t.exported("build.kvp");
                        const std::string bytes = ParaActions::readAll(file);
                        ParaActions::writeAll(
                            file, ParaActions::withHeaderByte(bytes, 10, uint8_t(bytes[10] + 1)));
                        return file;
                    },
                    "Firmware Version and Parameter File Firmware Version not match."},
        RefusedFile{"Truncated", truncatedFile, "Parameter File data Checksum Failed."}),
    [](const auto& info) { return info.param.name; });

TEST_F(ParaActions, ReloadDefaultParametersAsksAndRestoresTheDefaults) {
    start();
    showTab(2);
    type(ctl<QLineEdit>(2, 520), "9");
    // The controller must hold 9 first; at the default of 5, a reload that did nothing would pass.
    applyAndRedetect();
    ASSERT_EQ(value(records(), 3, 1), 9);

    // Cancel does nothing.
    h.prompts.shown.clear();
    // Answers the warning with Cancel. The handle that is still open afterwards shows that no
    // reset took place.
    h.prompts.answers = {false};
    button(kIdReloadDefault)->click();
    expectBox(
        "Warning! Most of the QTX parameters will be reset to firmware default values. Please "
        "press OK to continue.",
        "Reload Default", PromptIcon::Warning);
    EXPECT_NE(h.context().access.handle, KV_NO_DEVICE);

    h.prompts.answers = {true};
    button(kIdReloadDefault)->click();
    EXPECT_EQ(h.context().access.handle, KV_NO_DEVICE) << "the controller resets";
    waitForRedetection();
    params::ParameterRecordSet device = readController();
    EXPECT_EQ(value(device, 3, 1), 5);
    EXPECT_EQ(value(records(), 3, 1), 5);
}

TEST_F(ParaActions, LeavingAfterACalibrationWithoutARefreshPutsTheRangeBack) {
    start();
    params::ParameterRecordSet saved = readController();
    // A calibration wrote a new range that the controller uses, and no refresh followed.
    KVCoordinate& c = records().coordinate;
    for (int k = 0; k < 4; ++k) c.word[k].value = uint16_t(100 + k);
    const KVParameterFunctionTable& t = h.context().access.table;
    const KVHandle device = h.context().access.handle;
    // The write is bracketed by a call with 1 and a call with 0, and both the first call and the
    // write must report 1 for the test to go on.
    ASSERT_EQ(t.ParameterUpdateLock(device, 1), 1);
    ASSERT_EQ(t.SetParameterCoordinate(device, &c), 1);
    t.ParameterUpdateLock(device, 0);
    // Set by hand in place of a real calibration; it tells the exit path that a range was written
    // without a refresh after it.
    h.context().calibrationPending = true;
    h.window().exitPath();
    // The program has let the controller go; qtx reads what it holds now.
    const auto run =
        kvtest::runQtx("KV_VIRTUAL_DEVICES=" + std::string(qgetenv("KV_VIRTUAL_DEVICES")),
                       "params show coordinate --json");
    ASSERT_EQ(run.code, 0) << run.out;
    for (int k = 0; k < 4; ++k) {
        // The coordinate words are group 8 in value(). For word 0 with a saved value of 640, the
        // text looked for is "item":0,"value":640, without spaces.
        const std::string item =
            "\"item\":" + std::to_string(k) + ",\"value\":" + std::to_string(value(saved, 8, k));
        EXPECT_NE(run.out.find(item), std::string::npos) << item << "\n" << run.out;
    }
}

}  // namespace
}  // namespace kv::shell::testing
