// Every text of the Process List page, its configuration dialog and the Diagnostic page's
// panels is readable in full: labels, buttons and check boxes hold their text in the fonts
// the program uses, the report lists carry their column title and show each row whole, and
// the test-pattern list shows all its entries.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionButton>

#include "pages/diag/diag_page.h"
#include "pages/diag/noise_panel.h"
#include "pages/diag/scan_panel.h"
#include "pages/process_config_dialog.h"
#include "production/process_setting.h"
#include "resources/diag_ids.h"
#include "resources/process_ids.h"
#include "resources/resource_ids.h"
#include "shell_fixture.h"
#include "widgets/report_list.h"

namespace kv::shell::testing {
namespace {

using namespace kv::res;

// The room a control gives its text.
QRect textRoom(const QWidget* w) {
    // Each branch asks the style for the part left to the text, so the answer follows the style in
    // use. A widget that matches none of them must be a QLabel: the cast at the end is unchecked.
    if (const auto* check = qobject_cast<const QCheckBox*>(w)) {
        QStyleOptionButton o;
        // Gives the option the widget's rectangle and state; the style computes the contents
        // rectangle from these, leaving out the indicator.
        o.initFrom(check);
        return check->style()->subElementRect(QStyle::SE_CheckBoxContents, &o, check);
    }
    if (const auto* radio = qobject_cast<const QRadioButton*>(w)) {
        QStyleOptionButton o;
        o.initFrom(radio);
        return radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &o, radio);
    }
    if (qobject_cast<const QPushButton*>(w)) {
        // The frame comes off all four sides: with a frame of 2, an 80x24 button leaves 76x20 for
        // its text.
        const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
        return w->rect().adjusted(frame, frame, -frame, -frame);
    }
    return static_cast<const QLabel*>(w)->contentsRect();
}

// An empty result means "do not measure". Word-wrapped labels fall under it because cutTexts
// measures text unwrapped and would report them wrongly.
QString shownText(const QWidget* w) {
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (const auto* l = qobject_cast<const QLabel*>(w); l && !l->wordWrap()) return l->text();
    return {};
}

// "where: text" for every label, button and check box under root whose text does not fit.
std::vector<std::string> cutTexts(const QWidget* root) {
    std::vector<std::string> cut;
    // The search is recursive, so controls nested in group boxes are covered too; root itself is
    // not.
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        const QString text = shownText(w);
        // isHidden() rather than !isVisible(): the children of a dialog that was never shown are
        // not visible, yet their texts must still be measured. Only controls hidden in their own
        // right are skipped.
        if (text.trimmed().isEmpty() || w->isHidden()) continue;
        const QFontMetrics fm(w->font());
        // With this flag the mnemonic mark takes no room: "&Start" is measured as "Start". Line
        // breaks in the text add to the height.
        const QSize need = fm.size(Qt::TextShowMnemonic, text);
        const QRect room = textRoom(w);
        // An exact fit passes: 60x13 in 60x13 is fine, 61x13 is reported.
        if (need.width() > room.width() || need.height() > room.height())
            cut.push_back(w->objectName().toStdString() + " \"" + text.toStdString() + "\" needs " +
                          std::to_string(need.width()) + "x" + std::to_string(need.height()) +
                          " in " + std::to_string(room.width()) + "x" +
                          std::to_string(room.height()));
    }
    return cut;
}

// Rows that are not shown whole: cut at a side or, with all, lying outside the visible part.
std::vector<std::string> cutRows(QListWidget* list, bool all) {
    // Lays the rows out at once, so that the rectangles read below include rows added just before
    // the call.
    list->doItemsLayout();
    std::vector<std::string> cut;
    // The viewport leaves out frame and scroll bars, and visualItemRect uses its coordinates, so
    // the two can be compared directly.
    const QRect shown = list->viewport()->rect();
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const QRect r = list->visualItemRect(item);
        const QFontMetrics fm(list->font());
        // Wraps the text at the row's width, so text that is too long shows up as extra height:
        // two 14-pixel lines do not fit a 14-pixel row. The width is exceeded only where a word
        // cannot be broken.
        const QRect text = fm.boundingRect(r, Qt::TextWordWrap, item->text());
        if ((all && !shown.contains(r)) || r.width() > shown.width() ||
            text.height() > r.height() || text.width() > r.width())
            cut.push_back(item->text().toStdString());
    }
    return cut;
}

class ReadableTexts : public ::testing::Test {
  protected:
    void SetUp() override { h.start(); }
    CKVDiagDlg& diag() { return *static_cast<CKVDiagDlg*>(h.window().pages().diagnostic); }
    ShellHarness h;
};

TEST_F(ReadableTexts, ProcessListPage) {
    // Comparing with an empty vector, not just testing for emptiness, makes a failure print each
    // cut text with its sizes.
    EXPECT_EQ(cutTexts(h.window().pages().processList), std::vector<std::string>{});
}

TEST_F(ReadableTexts, ProcessConfigurationDialog) {
    production::ProcessSetting setting;
    CKVPrcoCfgDlg dialog(setting, h.prompts, 96);
    EXPECT_EQ(cutTexts(&dialog), std::vector<std::string>{});
    if (const char* dir = std::getenv("KV_SCREENSHOT_DIR")) {
        QDir().mkpath(dir);
        dialog.grab().save(QString(dir) + "/process_config.png");
    }
}

TEST_F(ReadableTexts, DiagnosticPanels) {
    EXPECT_EQ(cutTexts(&diag().openShortPanel()), std::vector<std::string>{});
    EXPECT_EQ(cutTexts(&diag().noisePanel()), std::vector<std::string>{});
}

struct ListCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    int page;  // 0 the open/short panel, 4 the Process List page
    int list;
    const char* title;
    std::vector<const char*> rows;
};

class ReportLists : public ReadableTexts, public ::testing::WithParamInterface<ListCase> {};

// The longest rows each list gets.
TEST_P(ReportLists, CarryTheirTitleAndShowEveryRowWhole) {
    const ListCase& c = GetParam();
    QWidget* owner = c.page == 0 ? static_cast<QWidget*>(&diag().openShortPanel())
                                 : h.window().pages().processList;
    // Gives null if the control is a plain QListWidget; the assertion then stops the test before
    // list is used.
    auto* list = dynamic_cast<ReportList*>(control<QListWidget>(owner, c.list));
    ASSERT_NE(list, nullptr) << "not a report list";
    EXPECT_EQ(list->title(), c.title);
    EXPECT_GT(list->header()->height(), 0);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    for (const char* row : c.rows) list->addItem(row);
    // Rows may lie below the visible part and be scrolled to; they only have to be whole
    // themselves.
    EXPECT_EQ(cutRows(list, false), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportLists,
    ::testing::Values(ListCase{"OpenShortMessages",
                               0,
                               kIdMessageList,
                               "Message",
                               {"Debounce check fail.", "Driver check fail.", "Sensor check fail.",
                                "Self check fail.", "Same check fail.", "Illogical check fail.",
                                "Absolute check fail.", "Get Raw Count Failed."}},
                      ListCase{
                          "ProcessStates",
                          4,
                          kIdStateList,
                          "State",
                          {"Programing. Please Wait 12.345(s)", "Reload Default Parameter Success.",
                           "Save Open Short Result Finish", "Open / Short Test State"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadableTexts, TheTestPatternListShowsAllFourEntries) {
    auto* list = control<QListWidget>(&diag().noisePanel(), kIdPatternList);
    // cutRows reports nothing for an empty list, so the count has to be checked first.
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(cutRows(list, true), std::vector<std::string>{});
}

}  // namespace
}  // namespace kv::shell::testing
