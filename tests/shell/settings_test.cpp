// Settings layering: defaults, the settings file next to the program, then the two stores.
#include "core/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include "shell_fixture.h"

namespace kv::shell::testing {
namespace {

// Members are built in declaration order, and the order matters: folders points the XDG variables
// at a temporary tree and starts the application, env then takes the program folder from it, and
// the loader comes last because it uses env and appends its messages to lines.
class SettingsTest : public ::testing::Test {
  protected:
    TestFolders folders;
    TestEnvironment env{folders.programFolder().toStdString()};
    std::vector<std::string> lines;
    SettingsLoader loader{env, [this](const std::string& l) { lines.push_back(l); }};

    // Replaces the whole file, since writeFile truncates; a test that needs several keys passes
    // them in one body.
    void writeConfig(const QString& body) {
        folders.writeFile(folders.programFolder() + "/QTXUtilityCfg.ini", body);
    }
    ScreenMetrics screen() { return env.screen(); }
};

// The program's own loader (no output of its own) says nothing at start unless --debug.
TEST_F(SettingsTest, StoreLinesReachStandardOutputOnlyWithTheDebugSwitch) {
    folders.writeFile(folders.userStore(), "[General]\nChildIdx=2\n");
    SettingsLoader quiet{env};
    ::testing::internal::CaptureStdout();
    quiet.load();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    showStoreLines(true);
    ::testing::internal::CaptureStdout();
    quiet.load();
    showStoreLines(false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to open registry in HKLM (" +
                                                            folders.machineStore().toStdString() +
                                                            ")!\nOK to open registry !\n");
}

TEST_F(SettingsTest, DefaultsLiveInTheDataFolderAndAQuarterOfTheScreen) {
    // Nothing has been written yet, neither a settings file nor a store, so this load shows the
    // bare defaults.
    const Settings s = loader.load();
    const std::string data = folders.dataFolder().toStdString();
    EXPECT_EQ(s.csvPath, data + "/Diagnostic");
    EXPECT_EQ(s.logPath, data + "/DeviceInfo");
    EXPECT_EQ(s.pcsPath, data + "/ProcessSetting");
    EXPECT_EQ(s.kvfPath, data + "/Firmware");
    EXPECT_EQ(s.kvpPath, data + "/Parameter");
    EXPECT_EQ(s.diagIdx, 1);
    EXPECT_EQ(s.drawRect, (SettingsRect{100, 100, 800, 600}));
    // Integer division: a 1366 by 768 primary screen would give {341, 192}.
    EXPECT_EQ(s.utyPos, (SettingsPoint{screen().primaryWidth / 4, screen().primaryHeight / 4}));
    EXPECT_EQ(s.abnPos, s.utyPos);
    // The data folder and every default folder exist afterwards.
    for (const char* sub :
         {"", "/Diagnostic", "/DeviceInfo", "/ProcessSetting", "/Firmware", "/Parameter"})
        EXPECT_TRUE(QDir(folders.dataFolder() + sub).exists()) << sub;
}

TEST_F(SettingsTest, StoreLinesTellWhichStoreWasOpened) {
    // Neither store file exists at this point, so the loader reports two failures, the machine
    // store first.
    loader.load();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "Failed to open registry in HKLM (" + folders.machineStore().toStdString() + ")!\n");
    EXPECT_EQ(lines[1],
              "Failed to open registry HKCU (" + folders.userStore().toStdString() + ")!\n");

    // The callback only appends, so each stage clears the lines before it loads again.
    lines.clear();
    folders.writeFile(folders.userStore(), "[General]\nChildIdx=2\n");
    EXPECT_EQ(loader.load().childIdx, 2);
    ASSERT_EQ(lines.size(), 2u);
    // The machine store is still absent and takes the first line; the user store's success is the
    // second.
    EXPECT_EQ(lines[1], "OK to open registry !\n");

    // The machine store gives an administrator's defaults; the user's own values win.
    lines.clear();
    folders.writeFile(folders.machineStore(), "[General]\nChildIdx=3\nDebugIdx=2\n");
    const Settings both = loader.load();
    EXPECT_EQ(both.childIdx, 2);
    EXPECT_EQ(both.debugIdx, 2);
    // With both stores present there is a single success line, not one for each store.
    EXPECT_EQ(lines, std::vector<std::string>{"OK to open registry !\n"});

    // The machine store alone is read even where it cannot be written.
    lines.clear();
    // Without the user's file the value falls from 2 to the machine store's 3, and no failure line
    // appears for the missing user store.
    QFile::remove(folders.userStore());
    QFile::setPermissions(folders.machineStore(), QFileDevice::ReadOwner);
    EXPECT_EQ(loader.load().childIdx, 3);
    EXPECT_EQ(lines, (std::vector<std::string>{"OK to open registry !\n"}));
}

TEST_F(SettingsTest, ConfigFileKeysAreCaseInsensitiveAndPathsMustExist) {
    const QString elsewhere = folders.root() + "/results";
    QDir().mkpath(elsewhere);
    // The section and key names are deliberately in mixed case, and one has spaces around its
    // equals sign. CSVPath names a folder made above, while KVFPath names one that was never made.
    writeConfig(
        "; factory settings\n[option]\nabnmsg = 7\nDrawMode=0\nchildidx=4\nParaIdx=2\n"
        "CSVPath=" +
        elsewhere + "\nKVFPath=" + folders.root() +
        "/missing\n"
        "DiagIdx=5\nUtyPos.x=3\n");
    const Settings s = loader.load();
    // A flag is reduced to 0 or 1, so the 7 in the file loads as 1.
    EXPECT_EQ(s.abnMsg, 1);
    EXPECT_EQ(s.childIdx, 4);
    EXPECT_EQ(s.paraIdx, 2);
    EXPECT_EQ(s.csvPath, elsewhere.toStdString());
    // A folder that does not exist is ignored; keys the file does not carry are ignored.
    EXPECT_EQ(s.kvfPath, folders.dataFolder().toStdString() + "/Firmware");
    // The file does hold DiagIdx=5 and UtyPos.x=3, yet both settings keep their defaults: these
    // two are not taken from this layer.
    EXPECT_EQ(s.diagIdx, 1);
    EXPECT_EQ(s.utyPos.x, screen().primaryWidth / 4);
}

TEST_F(SettingsTest, UserStoreWinsOverTheConfigFileEvenForAPathTheFileGotWrong) {
    const QString fromStore = folders.root() + "/store-folder";
    QDir().mkpath(fromStore);
    // Each key here is also in the user store with another value. The bad KVPPath must not stop
    // the store's good one from being used.
    writeConfig("[Option]\nChildIdx=1\nKVPPath=" + folders.root() + "/nowhere\nAbnMsg=0\n");
    folders.writeFile(folders.userStore(), "[General]\nChildIdx=3\nKVPPath=" + fromStore +
                                               "\nAbnMsg=1\nUtyPos.x=12\n"
                                               "UtyPos.y=34\n");
    const Settings s = loader.load();
    EXPECT_EQ(s.childIdx, 3);
    EXPECT_EQ(s.kvpPath, fromStore.toStdString());
    EXPECT_EQ(s.abnMsg, 1);
    EXPECT_EQ(s.utyPos, (SettingsPoint{12, 34}));
}

TEST_F(SettingsTest, UnreadableStoreValuesKeepTheEarlierLayer) {
    writeConfig("[Option]\nChildIdx=2\n");
    // Three kinds of unusable value: a word where a number belongs, an empty value, and a
    // 300-character path that names no folder. Each key falls back by itself, ChildIdx to the 2 of
    // the settings file and the other two to their defaults.
    folders.writeFile(folders.userStore(),
                      "[General]\nChildIdx=two\nDebugIdx=\nCSVPath=" + QString(300, 'x') + "\n");
    const Settings s = loader.load();
    EXPECT_EQ(s.childIdx, 2);
    EXPECT_EQ(s.debugIdx, 0);
    EXPECT_EQ(s.csvPath, folders.dataFolder().toStdString() + "/Diagnostic");
}

// One saved position and whether loading must replace it; an x of 9999 is a marker, not a
// coordinate.
struct PositionCase {
    const char* name;
    int x, y;
    bool reset;
};

class PositionTest : public SettingsTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(PositionTest, MainWindowPositionOutsideTheVirtualScreenGoesToAQuarter) {
    const PositionCase c = GetParam();
    // The parameter list is built before a fixture can ask for the screen, so the marker becomes
    // the real width here. Columns run from 0 to width - 1, which makes x equal to the width the
    // first one outside.
    const int x = c.x == 9999 ? screen().virtualWidth : c.x;
    // arg replaces every occurrence of the lowest marker, so one x and one y fill both window
    // positions.
    folders.writeFile(folders.userStore(), QString("[General]\nUtyPos.x=%1\nUtyPos.y=%2\n"
                                                   "AbnPos.x=%1\nAbnPos.y=%2\n")
                                               .arg(x)
                                               .arg(c.y));
    const Settings s = loader.load();
    const SettingsPoint quarter{screen().primaryWidth / 4, screen().primaryHeight / 4};
    // One bad coordinate resets both: {10, -1} becomes the quarter point and does not keep its x
    // of 10.
    const SettingsPoint expected = c.reset ? quarter : SettingsPoint{x, c.y};
    EXPECT_EQ(s.utyPos, expected);
    EXPECT_EQ(s.abnPos, expected);
}

// 4294967291 is 2^32 - 5, so the cast to int gives -5 and the case expects the same reset as
// minus5. The names become part of the test names and must stay unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionTest,
    ::testing::Values(PositionCase{"minus5", -5, 10, true}, PositionCase{"inside", 0, 0, false},
                      PositionCase{"atWidth", 9999, 10, true},
                      PositionCase{"negativeY", 10, -1, true},
                      PositionCase{"unsignedMinus5", static_cast<int>(4294967291u), 10, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The rectangle is accepted or refused as a whole: a left edge of -1 brings back all four
// defaults, not just the left one. Equal edges count as unordered, as 300 to 300 shows.
TEST_F(SettingsTest, DrawRectangleMustBeOrderedAndOnScreen) {
    const struct {
        QString values;
        SettingsRect expected;
    } cases[] = {
        {"10,20,300,400", {10, 20, 300, 400}},
        {"300,20,300,400", {100, 100, 800, 600}},  // left not below right
        {"10,400,300,400", {100, 100, 800, 600}},  // top not below bottom
        {"-1,20,300,400", {100, 100, 800, 600}},
        {"10,-20,300,400", {100, 100, 800, 600}},
        {"5000,20,6000,400", {100, 100, 800, 600}},  // beyond the screen
    };
    // Each pass overwrites the user store, so no edge is left over from the case before; the
    // values are streamed to identify a failing case.
    for (const auto& c : cases) {
        const QStringList v = c.values.split(',');
        folders.writeFile(
            folders.userStore(),
            QString("[General]\nDrawRect.left=%1\nDrawRect.top=%2\nDrawRect.right=%3\n"
                    "DrawRect.bottom=%4\n")
                .arg(v[0], v[1], v[2], v[3]));
        EXPECT_EQ(loader.load().drawRect, c.expected) << c.values.toStdString();
    }
}

TEST_F(SettingsTest, AFolderSettingThatVanishedFallsBackAndIsCreated) {
    // Only the path is composed; the folder is never made, which is how a deleted one looks to the
    // loader.
    const QString gone = folders.root() + "/gone";
    folders.writeFile(folders.userStore(), "[General]\nLOGPath=" + gone + "\n");
    const Settings s = loader.load();
    EXPECT_EQ(s.logPath, folders.dataFolder().toStdString() + "/DeviceInfo");
    EXPECT_TRUE(QDir(folders.dataFolder() + "/DeviceInfo").exists());
    // Loading creates the default folder it falls back to, but does not recreate the one the
    // setting named.
    EXPECT_FALSE(QDir(gone).exists());
}

TEST_F(SettingsTest, SavingWritesEveryValueAndReadsBackTheSame) {
    Settings s = loader.load();
    s.abnMsg = 5;  // a flag is stored as 0 or 1
    s.childIdx = 4;
    s.drawRect = {1, 2, 30, 40};
    s.utyPos = {7, 8};
    s.debugIdx = 3;
    // A warning window never placed leaves no position behind.
    ASSERT_TRUE(loader.save(s));
    // The loaded abnPos already holds the default quarter point, so the coordinates alone cannot
    // tell whether the window was placed. abnPosSaved decides whether they are written.
    EXPECT_FALSE(QSettings(folders.userStore(), QSettings::IniFormat).contains("AbnPos.x"));
    EXPECT_FALSE(loader.load().abnPosSaved);
    s.abnPos = {30, 40};
    s.abnPosSaved = true;
    ASSERT_TRUE(loader.save(s));
    // Opened after the save, so it reads what reached the file and not values cached earlier.
    QSettings written(folders.userStore(), QSettings::IniFormat);
    EXPECT_EQ(written.value("AbnMsg").toInt(), 1);
    EXPECT_EQ(written.value("DrawRect.right").toInt(), 30);
    EXPECT_EQ(written.value("KVFPath").toString().toStdString(), s.kvfPath);
    // The total includes the warning window's position, now that its flag is set. Adding or
    // removing a stored setting changes this number.
    EXPECT_EQ(written.allKeys().size(), 21);

    const Settings back = loader.load();
    // Compared with 1 and not with s.abnMsg, which still holds the 5 that was normalised on the
    // way to the file.
    EXPECT_EQ(back.abnMsg, 1);
    EXPECT_EQ(back.childIdx, 4);
    EXPECT_EQ(back.drawRect, s.drawRect);
    EXPECT_EQ(back.utyPos, s.utyPos);
    EXPECT_EQ(back.debugIdx, 3);
    EXPECT_EQ(back.abnPos, s.abnPos);
    EXPECT_TRUE(back.abnPosSaved);
}

// The test's machine folder is writable, as /etc/xdg is for root: the program still writes
// only the user's store and leaves the machine store as the administrator wrote it.
TEST_F(SettingsTest, SavingNeverWritesTheMachineStore) {
    // The first save runs with no machine store and must not create one; the second runs with one
    // present and must leave its text unchanged.
    Settings s = loader.load();
    s.childIdx = 4;
    ASSERT_TRUE(loader.save(s));
    EXPECT_FALSE(QFile::exists(folders.machineStore()));
    EXPECT_TRUE(QFile::exists(folders.userStore()));

    folders.writeFile(folders.machineStore(), "[General]\nChildIdx=1\n");
    ASSERT_TRUE(loader.save(s));
    QFile machine(folders.machineStore());
    ASSERT_TRUE(machine.open(QIODevice::ReadOnly));
    EXPECT_EQ(machine.readAll(), "[General]\nChildIdx=1\n");
    // The machine store says 1 and the user store 4, so the saved value is the one in force.
    EXPECT_EQ(loader.load().childIdx, 4);
}

TEST_F(SettingsTest, SavingFallsBackToTheUserStore) {
    // A machine folder that cannot be written, as for an ordinary user.
    const QString etc = folders.root() + "/etc";
    // Without write permission on the folder, no new file can be made in it.
    QFile::setPermissions(etc, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    Settings s = loader.load();
    s.childIdx = 2;
    const bool saved = loader.save(s);
    // Restored before the first assertion, because a failing ASSERT or a skip returns at once and
    // would leave the temporary tree with a folder that cannot be cleared.
    QFile::setPermissions(etc,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (QFile::exists(folders.machineStore()))
        GTEST_SKIP() << "running with rights over every folder";
    ASSERT_TRUE(saved);
    EXPECT_TRUE(QFile::exists(folders.userStore()));
    EXPECT_EQ(loader.load().childIdx, 2);
}

TEST_F(SettingsTest, ARememberedPageOutsideTheSixPagesIsIgnored) {
    // 9 is refused and not clamped to the last page, so the default 0 comes back.
    folders.writeFile(folders.userStore(), "[General]\nChildIdx=9\n");
    EXPECT_EQ(loader.load().childIdx, 0);
}

}  // namespace
}  // namespace kv::shell::testing
