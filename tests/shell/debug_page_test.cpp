// The Debug page against the simulated controller on the virtual clock: the
// device-information log line by line, reset touch panel, the notification switch and
// Touch and Halt.
#include "pages/debug_page.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <fstream>
#include <regex>
#include <sstream>

#include "parameter_sequences/group_sequences.h"
#include "resources/resource_ids.h"
#include "sim_fixture.h"
#include "widgets/color_button.h"
#include "widgets/immediate_tip.h"
#include "windows/tray_icon.h"
#include "windows/warning_window.h"

namespace kv::shell::testing {
namespace {

using namespace kv::res;

// Binary mode keeps every byte as written, which matters because some log lines consist of a lone
// "\r". A file that cannot be opened yields an empty string, so a caller sees missing text and not
// an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The simulated controller comes up in SetUp, but each test calls start() itself, so it can still
// prepare things such as the trace variable before the shell looks for the controller. After that
// the tests drive the page through its buttons or through its message sink.
class DebugPageTest : public ::testing::Test {
  protected:
    // controller() is called here and not from a constructor, so the override of a derived fixture
    // takes effect. A fatal failure in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(sim.startHid(controller())); }
    virtual std::vector<std::string> controller() const { return {"slaves=0"}; }
    // An ASSERT in this helper leaves only the helper and the calling test goes on, so after a
    // failed start the first reported failure is the one that counts.
    void start() {
        h.start();
        ASSERT_NE(h.context().binder.device, KV_NO_DEVICE);
        h.find<CKVColorButton>(kIdDebug)->click();
        ASSERT_EQ(h.window().currentPage(), 3);
    }
    // The cast is unchecked: it relies on the window keeping a CKVDebugDlg in pages().debug.
    CKVDebugDlg& page() { return *static_cast<CKVDebugDlg*>(h.window().pages().debug); }
    std::string path(const std::string& name) {
        return h.folders.root().toStdString() + "/" + name;
    }
    // Runs the clock until the log has finished; false after a minute.
    bool runLog() {
        // Up to 600 steps of 100 ms make 60 s of virtual time. With no log running this returns
        // true at once, so a true result alone does not prove that a log was started; the tests
        // check logRunning() or the written file as well.
        for (int i = 0; i < 600 && page().logRunning(); ++i) h.advance(100);
        return !page().logRunning();
    }
    // The page's own controls (other pages use the same ids).
    QPushButton* button(int id) { return control<QPushButton>(&page(), id); }
    // A button without the "picture" property reads as 0, because an invalid QVariant converts to
    // 0.
    int picture(int id) { return button(id)->property("picture").toInt(); }
    const binding::EntryPoints& api() { return h.context().binder.api(); }
    KVHandle device() { return h.context().binder.device; }

    // Members are destroyed in reverse order, so the shell goes down while its controller still
    // runs. Swapping the two would take the controller away from a living window.
    SimulatedController sim;
    ShellHarness h;
};

// Splits at "\n" only and keeps any "\r". The part after the last newline is kept too: "a\nb\n"
// gives "a", "b" and "", and an empty text gives one empty line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    return lines;
}

// The cells of a dump row ("v, v, ..., " split at ", ").
std::vector<std::string> cellsOf(const std::string& row) {
    // Empty cells are kept: "1, 2, , 3, " gives "1", "2", "" and "3". That is how the gap between
    // the two halves of a raw count row shows up.
    std::vector<std::string> cells;
    size_t from = 0;
    for (size_t at; (at = row.find(", ", from)) != std::string::npos; from = at + 2)
        cells.push_back(row.substr(from, at - from));
    // After the last separator nothing may remain. For "1, 2, " the search stops with from = 6,
    // the length of the row; without the final ", " it would stop at 3 and the last value would be
    // lost.
    EXPECT_EQ(from, row.size()) << "every value is followed by a comma: " << row;
    return cells;
}

// The search resumes one character after each hit, so overlapping matches count as well: "aa"
// occurs twice in "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Builds the expected text of one parameter line, which has 16 items even when the block ends
// earlier. With length 20 and from 16, bytes 16 to 19 are printed and the other twelve items are
// 0x00.
std::string hexLine(const uint8_t* bytes, size_t from, size_t length) {
    std::string line;
    char item[8];
    for (size_t i = from; i < from + 16; ++i) {
        // One item such as "0xAB, " takes six characters and the terminator, so it fits the eight
        // bytes of the buffer.
        std::snprintf(item, sizeof item, "0x%02X, ", i < length ? bytes[i] : 0);
        line += item;
    }
    return line;
}

TEST_F(DebugPageTest, ThePageShowsItsButtonsAndHints) {
    start();
    EXPECT_EQ(button(kIdResetPanel)->text(), "Reset Touch Panel");
    EXPECT_EQ(button(kIdLogInfo)->text(), "Log Current Device Information");
    EXPECT_EQ(button(kIdNotification)->text(), "Show\nNotification");
    EXPECT_EQ(button(kIdTouchAndHalt)->text(), "Touch and Halt");
    // isHidden() reports the button's own hidden state, where isVisible() would also depend on the
    // parents being shown.
    for (int id : {kIdEventHalt, kIdParameterList, kIdSendCommand, kIdLogNoise})
        EXPECT_TRUE(button(id)->isHidden()) << id;
    for (int id : {kIdResetPanel, kIdLogInfo, kIdTouchAndHalt})
        EXPECT_FALSE(button(id)->isHidden()) << id;
    EXPECT_TRUE(button(kIdResetPanel)->isEnabled());
    EXPECT_TRUE(button(kIdLogInfo)->isEnabled());
    // Long hints come in lines of a readable width; joined they are the texts.
    auto hint = [&](int id) {
        // Measures each line with the tooltip font, then joins the lines with spaces. The full
        // text can so be compared without fixing where the breaks fall, which depends on the font.
        const QString tip = button(id)->toolTip();
        const QFontMetrics metrics(QToolTip::font());
        for (const QString& line : tip.split('\n'))
            EXPECT_LE(metrics.horizontalAdvance(line), kHintWidthPx) << line.toStdString();
        return QString(tip).replace('\n', ' ');
    };
    // Checked apart from the text, because the joined hint would read the same with or without a
    // break.
    EXPECT_TRUE(button(kIdResetPanel)->toolTip().contains('\n'));
    EXPECT_EQ(hint(kIdResetPanel),
              "May help resolve some touch malfunction issues when being affected by "
              "environmental changes such as temperature, water, or noise.");
    EXPECT_EQ(button(kIdLogInfo)->toolTip(), "Will save firmware information to file.");
    EXPECT_EQ(hint(kIdNotification),
              "When firmware is using \"Water Detection\" mode and detects water on touch panel "
              "surface, touch will be disabled and warning dialog box appeared within several "
              "seconds.");
    EXPECT_EQ(picture(kIdTouchAndHalt), kBmpOff);
    // The controller's misc group does not enable the debug notifications by default.
    EXPECT_FALSE(button(kIdNotification)->isEnabled());
    // Both switches are off with the plain controller of this fixture; DebugNotificationsTest
    // configures one where they can be used.
    EXPECT_FALSE(button(kIdTouchAndHalt)->isEnabled());
}

TEST_F(DebugPageTest, TheDeviceInformationLogFollowsItsLayoutLineByLine) {
    start();
    const std::string file = path("info.csv");
    // The answer has to be in place before the click, since the save dialog is answered from here
    // and recorded in saveDialogs.
    h.prompts.chosenSaveFile = file;
    button(kIdLogInfo)->click();
    ASSERT_EQ(h.prompts.saveDialogs.size(), 1u);
    EXPECT_EQ(h.prompts.saveDialogs[0].filterName, "Korvanta Firmware Information");
    EXPECT_EQ(h.prompts.saveDialogs[0].pattern, "*.csv");
    EXPECT_EQ(h.prompts.saveDialogs[0].defaultExtension, "csv");
    EXPECT_EQ(h.prompts.saveDialogs[0].initialFolder, h.context().settings.logPath);
    // While the log runs the main window holds the other device buttons off.
    EXPECT_TRUE(page().logRunning());
    // The click returns with the log still under way, because the dumps are written as the virtual
    // clock advances. These checks must therefore come before the first advance().
    EXPECT_FALSE(h.enabled(kIdRefresh));
    EXPECT_FALSE(button(kIdResetPanel)->isEnabled());
    // The warning window counts the dumps as they are written.
    QLabel* headline = control<QLabel>(h.window().warning(), kIdAbnHeadline);
    EXPECT_EQ(headline->text().toStdString(), "QTXUtility : Write log. Please wait.");
    // Only part of the log is done after 250 ms, so the headline has gained dots but does not yet
    // say that the log is finished.
    h.advance(250);
    EXPECT_EQ(headline->text().toStdString(), "QTXUtility : Write log. Please wait.......");
    ASSERT_TRUE(runLog());
    EXPECT_TRUE(h.enabled(kIdRefresh));
    EXPECT_TRUE(button(kIdResetPanel)->isEnabled());
    EXPECT_EQ(headline->text().toStdString(), "QTXUtility : Write log finish.");
    EXPECT_EQ(page().logFolder(), h.folders.root().toStdString());

    KVVersionRecordA v{};
    // The version and the parameter blocks are read from the controller itself once the log is
    // done, so the expected lines follow the simulator's data and are not copied into the test.
    ASSERT_TRUE(api().GetFWVersion(device(), &v));
    KVParameterList list{};
    ASSERT_TRUE(api().GetParameterList(device(), &list));
    // More than 16 bytes means at least two lines, without which the wrapping after sixteen items
    // would go untested.
    ASSERT_GT(list.lenA, 16);
    const KVFirmwareInfo& info = h.context().binder.records.firmware;

    const std::vector<std::string> lines = splitLines(readFile(file));
    size_t at = 0;
    // Hands out the lines in order. Past the end it returns "<end>", so a log that is too short
    // fails in the comparisons and does not read beyond the vector. Since at has already moved on,
    // it equals the 1-based number of the line just returned.
    auto next = [&] { return at < lines.size() ? lines[at++] : std::string("<end>"); };
    EXPECT_EQ(next(), "");
    EXPECT_TRUE(
        std::regex_match(next(), std::regex(R"(Write Log Time : \d{4}/\d\d/\d\d \d\d:\d\d:\d\d)")));
    // The order of this list is the order in the file. An entry of "\r" stands for a line holding
    // only a carriage return and is not interchangeable with an empty line.
    for (
        const std::string& expected :
        {std::string(),
         std::string("Application Version : Korvanta QTXUtility 1.2.0"),
         std::string(),
         std::string("Function : Log Current Device Information"),
         std::string(),
         "Firmware Version : " + std::string(v.texts[0]),
         std::string(),
         "Panel Information : " + std::string(info.panelText),
         "Cover Lens : " + std::string(info.coverText),
         std::string("\r"),
         std::string("Device Interface : USB"),
         std::string(),
         std::string("Host Interface : USB (Hid Driver)"),
         std::string("\r"),
         std::string(
             "QTXM_FLAG = 0x0000 QTXM_STAT = 0x0000 QTXM_STAT2 = 0x0000 QTXM_DIAG = 0x0000"),
         std::string(),
         std::string(
             "Feature Flag1 = 0x82 Feature Flag2 = 0x00 Feature Flag3 = 0x00 Feature Flag4 = 0x00"),
         std::string(),
         std::string(
             "Feature Flag5 = 0x10 Feature Flag6 = 0x00 Feature Flag7 = 0x00 Feature Flag8 = 0x00"),
         std::string()})
        EXPECT_EQ(next(), expected) << "line " << at;
    // Only the form of this line is checked; the number itself is left open.
    EXPECT_TRUE(std::regex_match(next(), std::regex(R"(Abnormal Level = \d+)")));
    // The parameter lists, sixteen items a line.
    EXPECT_EQ(next(), "\r");
    EXPECT_EQ(next(), "AP Parameter :");
    EXPECT_EQ(next(), "");
    // The loop steps by 16 source bytes per line, so a block of 40 bytes would need three lines,
    // the last one padded by hexLine.
    for (size_t from = 0; from < list.lenA; from += 16)
        EXPECT_EQ(next(), hexLine(list.blockA, from, list.lenA)) << "AP line " << from / 16;
    EXPECT_EQ(next(), "");
    EXPECT_EQ(next(), "Boot Parameter :");
    EXPECT_EQ(next(), "");
    for (size_t from = 0; from < list.lenB; from += 16)
        EXPECT_EQ(next(), hexLine(list.blockB, from, list.lenB));
    EXPECT_EQ(next(), "");
    EXPECT_EQ(next(), "Debug Parameter :");
    EXPECT_EQ(next(), "");
    for (size_t from = 0; from < list.lenC; from += 16)
        EXPECT_EQ(next(), hexLine(list.blockC, from, list.lenC));

    // The matrix dumps: without frequency hopping the sequence ends after five raw counts.
    const KVRawArray& raw = h.context().binder.records.rawArray;
    ASSERT_EQ(raw.mutualColumns, 16);
    ASSERT_EQ(raw.sectorColumns, 2);
    // frameCount covers all rows, so dividing by the rows gives the values per row: 16 mutual
    // columns, 2 sector columns and 1 self column make 19.
    const size_t rows = raw.rows, width = static_cast<size_t>(raw.frameCount) / raw.rows;
    ASSERT_EQ(width, 19u);
    // Split at ", " this heading has 18 cells: "index" is cell 0, then 5, 10 and 15 stand at their
    // own positions, "Sector" is cell 16 and cell 17 is empty.
    const std::string columns = "index, , , , , 5, , , , , 10, , , , , 15, Sector, , ";
    // Filled while the "Base Line :" dump is read and used by the raw counts further down. That
    // title must stay first in the list, or baseLine[r] would be read before it exists.
    std::vector<std::vector<long>> baseLine;
    for (const char* title :
         {"Base Line :", "Frequence Hopping Mode Diff 1 :", "Frequence Hopping Mode Diff 2 :",
          "Raw Count 1 :", "Raw Count 2 :", "Raw Count 3 :", "Raw Count 4 :", "Raw Count 5 :"}) {
        // rfind with position 0 can match only at the start, so this is a test for the prefix "Raw
        // Count".
        const bool rawCount = std::string(title).rfind("Raw Count", 0) == 0;
        // The separator before a dump depends on its kind: a raw count follows an empty line, the
        // others follow a line with a lone carriage return.
        EXPECT_EQ(next(), rawCount ? "" : "\r") << title;
        EXPECT_EQ(next(), title);
        // N + S = 18 is one short of W (the self column), hence two commas.
        EXPECT_EQ(next(), rawCount
                              ? columns + ",,index, , , , , 5, , , , , 10, , , , , 15, Sector, , "
                              : columns);
        EXPECT_EQ(next(), "");
        for (size_t r = 0; r < rows; ++r) {
            const std::vector<std::string> cells = cellsOf(next());
            // A raw count row has 2 * 19 + 1 = 39 cells: 19 counts, one empty cell and 19
            // differences. The check is fatal because the code below indexes cells by these
            // positions.
            ASSERT_EQ(cells.size(), rawCount ? 2 * width + 1 : width) << title << " row " << r;
            std::vector<long> values;
            for (size_t i = 0; i < width; ++i) values.push_back(std::stol(cells[i]));
            if (std::string(title) == "Base Line :") baseLine.push_back(values);
            if (!rawCount) continue;
            // Cell 19 is the gap between the halves, so the difference for column i stands in cell
            // 20 + i.
            EXPECT_EQ(cells[width], "");
            // Each difference is the raw count minus the base line of the same log: with a base
            // line of 100, a count of 130 must be followed by 30. Comparing with a fresh reading
            // from the controller would not test that.
            for (size_t i = 0; i < width; ++i)
                EXPECT_EQ(std::stol(cells[width + 1 + i]), values[i] - baseLine[r][i])
                    << title << " row " << r << " cell " << i;
        }
    }
    // The file ends with a newline, which splitLines turns into one last empty entry. Once it is
    // taken, at must equal the number of lines.
    EXPECT_EQ(next(), "");
    EXPECT_EQ(at, lines.size()) << "nothing after the last raw count";
}

TEST_F(DebugPageTest, LogsIntoTheSameFileAreAppended) {
    start();
    const std::string file = path("twice.csv");
    h.prompts.chosenSaveFile = file;
    // Each pass waits for its log to end before the next one begins. The button is not used, so
    // this also covers the way in through the page's message sink.
    for (int i = 0; i < 2; ++i) {
        // The tray's "Log Current Device Information" runs the same log.
        page().sink().sendMessage(kMsgTouchEvent, kTouchLogProgress, 0);
        ASSERT_TRUE(runLog());
    }
    const std::string text = readFile(file);
    EXPECT_EQ(count(text, "Write Log Time : "), 2);
    EXPECT_EQ(count(text, "Base Line :"), 2);
    EXPECT_EQ(count(text, "Raw Count 5 :"), 2);
    // The first log's last dump comes before the second log's header, so the two logs stand one
    // after the other and are not mixed.
    EXPECT_LT(text.find("Raw Count 5 :"), text.rfind("Write Log Time : "));
}

TEST_F(DebugPageTest, ALogCutOffByTheControllerLeavingIsNotReportedFinished) {
    start();
    h.prompts.chosenSaveFile = path("cut.csv");
    button(kIdLogInfo)->click();
    ASSERT_TRUE(page().logRunning());
    h.advance(250);  // the header and the first dumps are written
    sim.control("unplug");
    // The log must still come to an end without a controller; if it stayed running, the window's
    // buttons would stay off.
    ASSERT_TRUE(runLog());
    QLabel* headline = control<QLabel>(h.window().warning(), kIdAbnHeadline);
    EXPECT_EQ(headline->text().toStdString(),
              "QTXUtility : Write log stopped. The log is incomplete.");
    EXPECT_FALSE(control<QWidget>(h.window().warning(), kIdAbnOkMessage)->isHidden());
    EXPECT_TRUE(h.enabled(kIdRefresh));  // the busy state ends as after a finished log
    const std::string text = readFile(path("cut.csv"));
    // What was written before the removal stays in the file, while the title of the last dump must
    // be absent. Together they show that the log broke off between the two.
    EXPECT_NE(text.find("Base Line :"), std::string::npos);
    EXPECT_EQ(text.find("Raw Count 5 :"), std::string::npos);
}

TEST_F(DebugPageTest, ALogThatCannotBeCreatedOrIsCancelledWritesNothing) {
    start();
    // The parent folder does not exist, so the file cannot be created. The log has to report that,
    // end its busy state and leave the folder uncreated.
    h.prompts.chosenSaveFile = path("missing/folder/info.csv");
    button(kIdLogInfo)->click();
    EXPECT_FALSE(page().logRunning());
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_EQ(h.prompts.shown[0].text, "Log Firmware File Failed.");
    EXPECT_EQ(h.prompts.shown[0].caption, "Log Firmware File Failed.");
    EXPECT_EQ(h.prompts.shown[0].icon, PromptIcon::Error);
    EXPECT_TRUE(h.enabled(kIdRefresh));
    EXPECT_FALSE(QDir(QString::fromStdString(path("missing"))).exists());

    // An empty choice stands for a cancelled dialog. The prompt count stays at 1 below, since
    // cancelling is no error and brings no message.
    h.prompts.chosenSaveFile.reset();
    button(kIdLogInfo)->click();
    EXPECT_FALSE(page().logRunning());
    EXPECT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_TRUE(button(kIdLogInfo)->isEnabled());
}

TEST_F(DebugPageTest, ResetTouchPanelAsksAndThenLetsTheWarningWindowEnableScanning) {
    start();
    CKVAbnMsgDlg* warning = h.window().warning();
    ASSERT_NE(warning, nullptr);
    // Answers are queued before the click because the question is asked and answered during it.
    // The first answer is No, so the finished headline must not appear.
    h.prompts.answers = {false};
    button(kIdResetPanel)->click();
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_TRUE(h.prompts.shown[0].question);
    EXPECT_EQ(h.prompts.shown[0].text, "Do you want to reset touch panel?");
    EXPECT_EQ(h.prompts.shown[0].caption, "QTXUtility : Reset Touch Panel.");
    EXPECT_NE(control<QLabel>(warning, kIdAbnHeadline)->text(), "Reset touch panel finish.");

    // Scanning off; Yes from the tray's item turns it back on through the main window.
    ASSERT_TRUE(api().EnablePCAPScan(device(), 0));
    // The second round enters through the message and not the button, yet must ask the same
    // question, which is why the number of prompts rises to 2.
    h.prompts.answers = {true};
    page().sink().sendMessage(kMsgTouchEvent, kTouchResetFinished, 0);
    EXPECT_EQ(h.prompts.shown.size(), 2u);
    EXPECT_EQ(control<QLabel>(warning, kIdAbnHeadline)->text(), "Reset touch panel finish.");
    EXPECT_EQ(warning->windowTitle(), "QTXUtility : Reset Touch Panel.");
}

// A controller whose misc group enables the debug notifications (item 12.1 = 0), so that
// the notification switch and Touch and Halt are offered.
class DebugNotificationsTest : public DebugPageTest {
  protected:
    // This list replaces the one of the base class, so "slaves=0" has to be repeated here.
    std::vector<std::string> controller() const override { return {"slaves=0", "item.12.17=24 0"}; }
    // The debug group as the controller holds it now.
    KVDebug readDebugGroup() {
        // Reads the group from the controller again and does not look at the cached record, so a
        // test sees what was really written. The struct states its own size in the header before
        // the call.
        KVDebug d{};
        d.header.size = sizeof d;
        const KVParameterFunctionTable& t = h.context().binder.records.parameterFunctions;
        EXPECT_TRUE(t.GetParameterDebug(device(), 0x7FFF, &d));
        return d;
    }
};

// The exchanges of the general group (F6 00 ..) in the trace: only the Parameters and the
// Debug pages read it.
int groupReads(const std::string& trace) {
    // A line counts only if it is outgoing and its bytes begin with 00f600; the opening quote in
    // the pattern ties the match to the start. Answers are left out, and a trace that cannot be
    // opened counts as 0.
    std::ifstream in(trace);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("\"direction\":\"out\"") != std::string::npos &&
            line.find("\"bytes\":\"00f600") != std::string::npos)
            ++n;
    return n;
}

// The Parameters page reads every group at a refresh; the Debug page after it takes the
// groups it needs from that reading instead of asking the controller again, and offers the
// same switches.
TEST_F(DebugNotificationsTest, ARefreshReadsTheGroupsOnceForBothPages) {
    const std::string trace = path("exchanges.trace");
    // The variable is set only around start(). The counts below rely on the trace staying in use
    // after it is removed again, and parametersPage > 0 confirms that.
    setenv("KV_TRACE", trace.c_str(), 1);
    start();
    unsetenv("KV_TRACE");
    // Detection has already read groups, so only the growth of the count over each step is
    // compared.
    int before = groupReads(trace);
    h.window().sink().sendMessage(kMsgEnvRefresh, 0, 0);
    const int refresh = groupReads(trace) - before;
    EXPECT_TRUE(button(kIdNotification)->isEnabled());
    before = groupReads(trace);
    // Runs one complete reading on its own to learn how many exchanges it takes. Had the Debug
    // page asked the controller again during the refresh, refresh would be larger than this
    // number.
    ASSERT_TRUE(params::ReadAllGroups(h.context().access, h.prompts));
    const int parametersPage = groupReads(trace) - before;
    // Without this check the comparison below could pass as 0 == 0 on an empty trace.
    EXPECT_GT(parametersPage, 0);
    EXPECT_EQ(refresh, parametersPage);
}

TEST_F(DebugNotificationsTest, TheNotificationSwitchTogglesAbnMsgThroughTheMainWindow) {
    start();
    ASSERT_TRUE(button(kIdNotification)->isEnabled());
    ShellContext& c = h.context();
    // The setting may start as on or off, so every expectation is stated relative to this value.
    const int before = c.settings.abnMsg;
    EXPECT_EQ(picture(kIdNotification), before ? kBmpOn : kBmpOff);
    button(kIdNotification)->click();
    EXPECT_EQ(c.settings.abnMsg, before ? 0 : 1);
    EXPECT_EQ(picture(kIdNotification), before ? kBmpOff : kBmpOn);
    button(kIdNotification)->click();
    EXPECT_EQ(c.settings.abnMsg, before);
    EXPECT_EQ(picture(kIdNotification), before ? kBmpOn : kBmpOff);

    // The tray toggles the setting itself and tells the page (code 2).
    c.settings.abnMsg = before ? 0 : 1;
    // The setting has already changed, so the page may only redraw its picture. If it toggled as
    // well, abnMsg would be back at its first value.
    page().sink().sendMessage(kMsgTouchEvent, kTouchToggleNotification, 0);
    EXPECT_EQ(picture(kIdNotification), before ? kBmpOff : kBmpOn);
    EXPECT_EQ(c.settings.abnMsg, before ? 0 : 1);

    // The water pages switch the warning off and on (code 3).
    page().sink().sendMessage(kMsgTouchEvent, kTouchDebugState3, 0);
    EXPECT_FALSE(button(kIdNotification)->isEnabled());
    page().sink().sendMessage(kMsgTouchEvent, kTouchDebugState3, 1);
    EXPECT_TRUE(button(kIdNotification)->isEnabled());
}

TEST_F(DebugNotificationsTest, TouchAndHaltArmsTheControllerAndItsEventWritesTheLog) {
    start();
    ASSERT_TRUE(button(kIdTouchAndHalt)->isEnabled());
    const std::string folder = path("halts");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    // Kept because the folder dialog must open at the folder in use before arming; the recorded
    // entry is the title, a "|" and that folder.
    const std::string initial = page().logFolder();
    h.prompts.chosenFolder = folder;
    button(kIdTouchAndHalt)->click();
    ASSERT_EQ(h.prompts.folderDialogs.size(), 1u);
    EXPECT_EQ(h.prompts.folderDialogs[0], "Select Log File Folder|" + initial);
    EXPECT_TRUE(page().touchAndHaltArmed());
    EXPECT_EQ(picture(kIdTouchAndHalt), kBmpOn);
    EXPECT_EQ(page().logFolder(), folder);
    // This is the shell's own record of the group; the items on the controller are read back
    // separately below.
    EXPECT_EQ(h.context().binder.records.debug.haltState[1], 1);
    // The halt items now hold their halt settings on the controller.
    const KVDebug d = readDebugGroup();
    // Item 3 is in neither list, so the test leaves its value open.
    for (int i : {0, 1, 2, 10}) EXPECT_EQ(d.item[i].deviceValue, 1) << "item " << i;
    for (int i : {4, 5, 6, 7, 8, 9}) EXPECT_EQ(d.item[i].deviceValue, 0) << "item " << i;

    // The library reports the halt (event class 0x50, value 0x100) through the main window.
    h.window().sink().sendMessage(kMsgTouchEvent, kTouchDebugState4, 0x100);
    // A log started by the halt names its own file in the chosen folder, so no save dialog may
    // open.
    EXPECT_TRUE(h.prompts.saveDialogs.empty());
    EXPECT_TRUE(page().logRunning());
    // The event disarms the page, so one arming gives one log and another halt needs another
    // click.
    EXPECT_FALSE(page().touchAndHaltArmed());
    EXPECT_EQ(picture(kIdTouchAndHalt), kBmpOff);
    ASSERT_TRUE(runLog());
    const QStringList files = QDir(QString::fromStdString(folder)).entryList(QDir::Files);
    // Fatal, because files[0] is used next.
    ASSERT_EQ(files.size(), 1);
    // The name is the version text, two spaces, a timestamp joined by underscores, and the
    // function.
    EXPECT_TRUE(std::regex_match(
        files[0].toStdString(),
        std::regex(R"(KV3500\.1\.2\.345  \d{4}_\d\d_\d\d_\d\d_\d\d_\d\d_Touch and Halt\.csv)")))
        << files[0].toStdString();
    const std::string text = readFile(folder + "/" + files[0].toStdString());
    // With a newline on both sides the pattern matches the whole line and not part of a longer
    // one.
    EXPECT_EQ(count(text, "\nFunction : Touch and Halt\n"), 1);
    EXPECT_EQ(count(text, "Raw Count 5 :"), 1);

    // Armed again and disarmed: the halt is switched off.
    h.prompts.chosenFolder.reset();
    // The folder dialog is cancelled this time, yet the page arms and keeps the folder chosen
    // before.
    button(kIdTouchAndHalt)->click();
    EXPECT_TRUE(page().touchAndHaltArmed());
    EXPECT_EQ(page().logFolder(), folder);
    button(kIdTouchAndHalt)->click();
    EXPECT_FALSE(page().touchAndHaltArmed());
    EXPECT_EQ(picture(kIdTouchAndHalt), kBmpOff);
    EXPECT_EQ(h.context().binder.records.debug.haltState[1], 0);
    // Three clicks gave two dialogs: both armings asked for a folder, while disarming did not.
    EXPECT_EQ(h.prompts.folderDialogs.size(), 2u);
}

TEST_F(DebugNotificationsTest, OtherTouchStatesStartNoLog) {
    start();
    // The same message and code as the halt event, but with the value 0x80 in place of 0x100 and
    // with Touch and Halt not armed.
    h.window().sink().sendMessage(kMsgTouchEvent, kTouchDebugState4, 0x80);
    EXPECT_FALSE(page().logRunning());
}

}  // namespace
}  // namespace kv::shell::testing
