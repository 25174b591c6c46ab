// The Parameters page's tabs against the simulated controller on the virtual clock: every
// tab loads the controller's values and limits, one edit per mechanism reaches the
// controller after Apply and survives the reset and re-detection, and the pages' edge
// cases.
#include <QMouseEvent>

#include "hints/tip_popup.h"
#include "para_fixture.h"

namespace kv::shell::testing {
namespace {

// Positions on the tab bar and page ids are two numberings. Position 6, Anti-Noise, is page 7,
// position 9 is page 12 and position 10 is page 13, because ids 6, 10 and 11 are not offered here.
// The eleven offered tabs leave three of the fourteen map entries, which hold 255. The tab numbers
// passed to showTab(), tab() and ctl() in this file are page ids, so they stay the same when a tab
// is left out.
TEST_F(ParaPageTest, TheCurrentGenerationTabsInTheirOrder) {
    start();
    EXPECT_EQ(page().generation(), Generation::Current);
    EXPECT_EQ(tabTexts(), (std::vector<QString>{"Interface", "Panel", "Finger", "Palm", "Base",
                                                "Water", "Anti-Noise", "Coordinate", "Power",
                                                "Miscellaneous", "Driving IC"}));
    EXPECT_EQ(page().tabMap(),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 255, 255, 255}));
    for (int id : {kIdApply, kIdImport, kIdExport, kIdReloadDefault})
        EXPECT_TRUE(control<QWidget>(&page(), id)->isEnabled()) << id;
    EXPECT_EQ(control<QPushButton>(&page(), kIdReloadDefault)->text(),
              "Reload\nDefault Parameters");
}

// Each tab shows the controller's values, with ranges from its limits.
struct LoadCase {
    const char* name;
    // The page id as it stands in tabMap(), not the position on the tab bar, and the control's id
    // within that page. Control ids repeat from page to page, so both are needed.
    int tab, id;
    // Computes the expected text from records read from the controller, so a case follows the
    // configured values and limits instead of repeating them.
    std::function<QString(params::ParameterRecordSet&)> text;
    // A case that gives this must name a CKVMyTipEdit, since the test reads the range text from
    // that class. It is nullptr for labels, which skips the check.
    std::function<QString(params::ParameterRecordSet&)> range;  // the field's range text
};

class TabLoads : public ParaPageTest, public ::testing::WithParamInterface<LoadCase> {};

QString num(int v) {
    return QString::number(v);
}
// Must match the hint text character for character, including the blanks around the colon and the
// tilde.
QString range(int lo, int hi) {
    return QString("Range : %1 ~ %2").arg(lo).arg(hi);
}
// Builds the range check for item i of group g. The upper end comes from the controller's limit,
// while the lower end is given by the case. plus shifts both ends for fields that show the stored
// value plus one: with a limit of 25, minimum 0 and plus 1 the text is "Range : 1 ~ 26".
std::function<QString(params::ParameterRecordSet&)> field(int g, int i, int minimum, int plus = 0) {
    return [=](params::ParameterRecordSet& r) {
        return range(minimum + plus, itemOf(r, g, i).upperLimit() + plus);
    };
}

// Compares the page with a separate read of the controller, not with the page's own records, so a
// value that the page loaded wrongly cannot confirm itself.
TEST_P(TabLoads, ShowsTheControllersValueAndLimit) {
    start();
    const LoadCase& c = GetParam();
    showTab(c.tab);
    params::ParameterRecordSet device = readController();
    QWidget* w = ctl(c.tab, c.id);
    ASSERT_NE(w, nullptr);
    // Stays empty when the control is neither an edit nor a label, and the comparison below then
    // fails for a case that expects a number.
    QString shown;
    if (auto* e = qobject_cast<QLineEdit*>(w)) shown = e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) shown = l->text();
    EXPECT_EQ(shown, c.text(device));
    if (c.range) {
        EXPECT_EQ(dynamic_cast<CKVMyTipEdit*>(w)->freeText, c.range(device));
    }
    EXPECT_TRUE(tab(c.tab).isVisible());
}

// Most texts are the stored number itself. The finger level is shown relative to the middle of its
// range: with limit 10 and value 3 it is 3 - ((10 + 1) >> 1) = -2. Base item 0 and power item 3
// are shown one higher than stored. The interval and the voltage are fixed texts, so those two
// cases depend on the values that the fixture's controller starts with.
INSTANTIATE_TEST_SUITE_P(
    Tabs, TabLoads,
    ::testing::Values(
        LoadCase{"InterfaceI2cAddress", 0, 520,
                 [](auto& r) { return CKVMyHexTipEdit::byteText(uint8_t(value(r, 1, 1))); },
                 [](auto& r) {
                     // The address range is hexadecimal and begins at 1. byteText() gives two
                     // digits without a prefix, so the 0x is written here: a limit of 0x7F reads
                     // "Range : 0x01 ~ 0x7F".
                     return QString("Range : 0x01 ~ 0x%1")
                         .arg(CKVMyHexTipEdit::byteText(uint8_t(itemOf(r, 1, 1).upperLimit())));
                 }},
        LoadCase{"FingerMaxContacts", 2, 520, [](auto& r) { return num(value(r, 3, 1)); },
                 field(3, 1, 1)},
        LoadCase{
            "FingerLevel", 2, 320,
            [](auto& r) { return num(value(r, 3, 0) - ((itemOf(r, 3, 0).upperLimit() + 1) >> 1)); },
            nullptr},
        LoadCase{"FingerSampleRate", 2, 527, [](auto& r) { return num(value(r, 3, 8)); },
                 field(3, 8, 1)},
        LoadCase{"PalmSize", 3, 520, [](auto& r) { return num(value(r, 4, 0)); }, field(4, 0, 0)},
        LoadCase{"BaseShownPlusOne", 4, 520, [](auto& r) { return num(value(r, 5, 0) + 1); },
                 field(5, 0, 0, 1)},
        LoadCase{"BaseStartDelay", 4, 521, [](auto& r) { return num(value(r, 5, 1)); },
                 field(5, 1, 0)},
        LoadCase{"WaterNegativeThreshold", 5, 520, [](auto& r) { return num(value(r, 6, 10)); },
                 field(6, 10, 1)},
        LoadCase{"WaterPerformanceLevel", 5, 320, [](auto& r) { return num(value(r, 6, 8)); },
                 nullptr},
        LoadCase{"AntiNoiseLevel", 7, 320, [](auto& r) { return num(value(r, 7, 0)); }, nullptr},
        LoadCase{"AntiNoiseDefault", 7, 321,
                 [](auto& r) { return num(itemOf(r, 7, 0).defaultValue()); }, nullptr},
        LoadCase{"CoordinateXMin", 8, 330, [](auto& r) { return num(value(r, 8, 0)); }, nullptr},
        LoadCase{"CoordinateYMax", 8, 333, [](auto& r) { return num(value(r, 8, 3)); }, nullptr},
        LoadCase{"PowerInterval", 9, 320, [](auto&) { return QString("20 ms"); }, nullptr},
        LoadCase{"PowerDelay", 9, 520, [](auto& r) { return num(value(r, 9, 3) + 1); },
                 field(9, 3, 0, 1)},
        LoadCase{"DrivingVoltage", 13, 320, [](auto&) { return QString("10 V"); }, nullptr}),
    [](const auto& info) { return info.param.name; });

class LyraParaPage : public ParaPageTest {
  public:
    // Replaces the base configuration instead of extending it, so the series is the one setting
    // given here.
    std::vector<std::string> controller() const override { return {"series=lyra"}; }
};

TEST_F(LyraParaPage, ALyraControllerHasNoParametersPage) {
    h.start();
    // A controller must be connected first. Without this check the expectations below could also
    // hold because no device was found, and would say nothing about the series.
    ASSERT_NE(h.context().access.handle, KV_NO_DEVICE);
    EXPECT_FALSE(page().available());
    EXPECT_FALSE(h.enabled(kIdParameters));
    EXPECT_EQ(tabs()->count(), 0);
    EXPECT_FALSE(control<QWidget>(&page(), kIdApply)->isEnabled());
}

// Sends a mouse move with no button pressed straight to the widget, so the result does not depend
// on where the real pointer is. sendEvent() delivers it before returning, so the hints can be
// checked on the next line.
void hover(QWidget* w) {
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// The popups are shared by the whole window, and each hover replaces what the previous one showed.
// The order of the hovers therefore matters: the last step, hiding, has something to hide because
// the switch was hovered just before.
TEST_F(ParaPageTest, HintsShowTheTextsAndTheRange) {
    start();
    showTab(2);
    HintPopups* hints = h.context().hints;
    ASSERT_NE(hints, nullptr);
    // Down debouncing: feature, side effect and the range as free text.
    hover(ctl(2, 525));
    ASSERT_TRUE(hints->featureA->isVisible());
    EXPECT_EQ(hints->featureA->firstText(),
              "The observation period before confirming touch appearance.");
    // The range travels in the second text of the feature popup, next to the description, and not
    // in a popup of its own.
    EXPECT_EQ(hints->featureA->secondText(), "Range : 0 ~ 23");
    EXPECT_EQ(hints->sideEffectA->firstId(), 703);
    // The sensitivity slider: both ends.
    hover(ctl(2, 504));
    // A slider uses both pairs of popups, one pair for each end: 630 with side effect 700, and 631
    // with side effect 701.
    EXPECT_EQ(hints->featureA->firstId(), 630);
    EXPECT_EQ(hints->sideEffectA->firstId(), 700);
    EXPECT_EQ(hints->featureB->firstId(), 631);
    EXPECT_EQ(hints->sideEffectB->firstId(), 701);
    // A switch shows its ON and OFF texts together.
    showTab(12);
    hover(ctl(12, 510));
    // Unlike the slider, the switch puts its two texts into one popup, as first and second text of
    // featureA.
    EXPECT_EQ(hints->featureA->firstId(), 662);
    EXPECT_EQ(hints->featureA->secondId(), 663);
    EXPECT_EQ(hints->featureA->firstTitle(), "Feature ( ON )");
    // The page background hides them.
    hover(&tab(12));
    // The page itself is the target here, not one of its controls, and the move closes the feature
    // and the side effect popup alike.
    EXPECT_FALSE(hints->featureA->isVisible());
    EXPECT_FALSE(hints->sideEffectA->isVisible());
}

// Entering a field with the mouse empties it and makes the page not idle. Moving over the page
// background ends that edit without a typed value, so the stored text has to come back and the
// page has to be idle again.
TEST_F(ParaPageTest, ThePageBackgroundTakesTheFocusBackFromAField) {
    start();
    showTab(2);
    auto* edit = ctl<QLineEdit>(2, 520);
    const QString stored = edit->text();
    // The event is sent directly because setFocus() gives a widget the focus at once only when its
    // window is the active one, which a test run cannot count on.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(edit, &in);
    EXPECT_EQ(edit->text(), "");
    EXPECT_FALSE(tab(2).idle());
    hover(&tab(2));
    EXPECT_EQ(edit->text(), stored);
    EXPECT_TRUE(tab(2).idle());
}

class WithoutPowerSaving : public ParaPageTest {
  public:
    std::vector<std::string> controller() const override {
        auto s = baseController();
        // Each bit stands for one group, the first byte for groups 0 to 7 and the second for
        // groups 8 to 15. 0x7D is 0111 1101: bit 1 is clear, which drops group 8 + 1 = 9, and bit
        // 7 is clear, which drops group 15.
        s.push_back("item.0.0=0xFF 0x7D");  // groups 0..14 but 9
        return s;
    }
};

TEST_F(WithoutPowerSaving, ARememberedTabThatIsNotOfferedGivesTheDefaultPageAndIsStored) {
    // The file has to exist before start(), because the settings are read while the shell comes
    // up.
    h.folders.writeFile(h.folders.userStore(), "[General]\nParaIdx=9\n");
    start();
    // Still 9 although the page has already fallen back to tab 0. The fallback reaches the
    // settings later, in exitPath().
    ASSERT_EQ(h.context().settings.paraIdx, 9) << "the remembered tab was read";
    EXPECT_EQ(page().currentPage(), 0);
    EXPECT_EQ(std::count(page().tabMap().begin(), page().tabMap().end(), 9), 0);
    EXPECT_FALSE(tab(9).isVisible());
    // Leaving the page through the window's exit path is what stores the tab now shown, so the
    // setting is checked after this call.
    h.window().exitPath();
    EXPECT_EQ(h.context().settings.paraIdx, 0);
}

// The pictures are read without showing the tabs first, so loading must have set them on hidden
// tabs too. A stored 0 does not mean the same for every switch, which is why the expected pictures
// are written out one by one.
TEST_F(ParaPageTest, SwitchPicturesShowTheValues) {
    start();
    // Misc watchdog 0 is ON; idle mode 0 is ON; palm rejection 0 is ON, palm on edge 1 ON.
    EXPECT_EQ(ctl(12, 510)->property("picture").toInt(), kBmpOn);
    EXPECT_EQ(ctl(9, 511)->property("picture").toInt(), kBmpOn);
    EXPECT_EQ(ctl(3, 510)->property("picture").toInt(), kBmpOn);
    EXPECT_EQ(ctl(3, 511)->property("picture").toInt(), kBmpOn);
    // Water mode off: the OFF cell is lit, the lock switch is not available.
    EXPECT_EQ(ctl(5, 510)->property("picture").toInt(), kBmpOffLit);
    EXPECT_EQ(ctl(5, 511)->property("picture").toInt(), kBmpWaterDetectGrey);
    // The picture and the enabled state are set separately, so both are checked: a greyed picture
    // alone would still leave a switch that reacts to clicks.
    EXPECT_EQ(ctl(5, 513)->property("picture").toInt(), kBmpSwitchUnavailable);
    EXPECT_FALSE(ctl(5, 513)->isEnabled());
}

// One edit per mechanism changes exactly its item on the controller, and the page shows it
// again after the reset.
struct MechanismCase {
    const char* name;
    int tab;
    // Makes the edit through the control, as a user would, and does not apply it. The test applies
    // it afterwards.
    std::function<void(ParaPageTest&)> act;
    // The item that has to change and its new raw value as stored on the controller, which can
    // differ from the number or level that the page shows.
    int group, item, expected;
};

class Mechanisms : public ParaPageTest, public ::testing::WithParamInterface<MechanismCase> {};

// The controller is read before the edit and again after Apply and the reset. The list of
// differences must hold exactly one entry, so an edit that also moves a neighbouring item fails
// here even when its own item is right.
TEST_P(Mechanisms, ChangeExactlyTheirItemAndSurviveTheReset) {
    const MechanismCase& c = GetParam();
    start();
    params::ParameterRecordSet before = readController();
    showTab(c.tab);
    c.act(*this);
    applyAndRedetect();
    params::ParameterRecordSet after = readController();
    // Each entry is group, item and new value. An edit that never reached the controller gives an
    // empty list and fails as well.
    EXPECT_EQ(differences(before, after),
              (std::vector<std::tuple<int, int, int>>{{c.group, c.item, c.expected}}));
    // This reads the page's own records, while the comparison above used the controller. Together
    // they show that the page loaded the new value again after the reset.
    EXPECT_EQ(value(records(), c.group, c.item), c.expected) << "the page reloaded it";
}

// The expected values assume the fixture's starting values, and each edit has to leave its item
// different from the start, or no difference would be found. The watchdog switch goes from 0,
// which is ON, to 1. The scan interval goes from 0 to 1 with one click. The edge slider stores
// twice its level, so level 3 is stored as 6 and one key press to level 4 stores 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mechanisms,
    ::testing::Values(
        MechanismCase{"EditWithRange", 2,
                      [](ParaPageTest& t) { t.type(t.ctl<QLineEdit>(2, 520), "9"); }, 3, 1, 9},
        MechanismCase{"Switch", 12, [](ParaPageTest& t) { t.click(t.ctl(12, 510)); }, 12, 0, 1},
        MechanismCase{"Slider", 2,
                      [](ParaPageTest& t) { QTest::keyClick(t.ctl(2, 504), Qt::Key_Right); }, 3, 0,
                      5},
        MechanismCase{"StepButton", 9, [](ParaPageTest& t) { t.ctl<QPushButton>(9, 450)->click(); },
                      9, 2, 1},
        MechanismCase{"DependentWaterMode", 5, [](ParaPageTest& t) { t.click(t.ctl(5, 511)); }, 6,
                      0, 1},
        MechanismCase{"Orientation", 8,
                      [](ParaPageTest& t) { t.ctl<QRadioButton>(8, 461)->click(); }, 8, 11, 1},
        MechanismCase{"EdgeSlider", 8,
                      [](ParaPageTest& t) { QTest::keyClick(t.ctl(8, 506), Qt::Key_Right); }, 8, 14,
                      // item 14 holds 6, level 3: one step more stores level 4
                      8}),
    [](const auto& info) { return info.param.name; });

// The edge cases of the pages, each on a controller configured for it.
struct EdgeCase {
    const char* name;
    // Lines in the form item.group.offset=limit value. For the groups used in these cases the
    // offset is 16 plus the item number, so "item.3.24=20 5" gives group 3, item 8 the limit 20
    // and the value 5.
    std::vector<std::string> settings;
    int tab;
    // Runs after the tab is shown. It mostly reads the page's records, since these cases do not
    // apply anything to the controller.
    std::function<void(ParaPageTest&)> check;
};

class EdgeCases : public ParaPageTest, public ::testing::WithParamInterface<EdgeCase> {
  public:
    std::vector<std::string> controller() const override {
        auto s = baseController();
        // Added after the base settings, so a case names just the items it needs to be different.
        for (const auto& x : GetParam().settings) s.push_back(x);
        return s;
    }
};

TEST_P(EdgeCases, BehaveAsTheTechnicianExpects) {
    start();
    showTab(GetParam().tab);
    GetParam().check(*this);
}

// Returns the text of an edit or a label, and an empty string for other widgets and for a null
// pointer, since qobject_cast accepts null.
QString textOf(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return {};
}

// The controller is set up per case, so each case starts from its own limits and values and does
// not depend on the others. Cases with an empty list run on the base controller.
INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeCases,
    ::testing::Values(
        EdgeCase{"FingerLevelAndPlusAtTheTop",
                 {"item.3.16=10 3"},
                 2,
                 [](ParaPageTest& t) {
                     // Stored 3 with limit 10: the middle is (10 + 1) >> 1 = 5, and 3 - 5 = -2.
                     EXPECT_EQ(textOf(t.ctl(2, 320)), "-2");
                     auto* plus = t.ctl<QPushButton>(2, 451);
                     // Seven steps take the stored value from 3 to its limit of 10, which is shown
                     // as 10 - 5 = 5.
                     for (int i = 0; i < 7; ++i) plus->click();
                     EXPECT_EQ(value(t.records(), 3, 0), 10);
                     EXPECT_EQ(textOf(t.ctl(2, 320)), "5");
                     EXPECT_FALSE(plus->isEnabled());
                     // click() does nothing on a disabled button, so the value has to stay at the
                     // limit.
                     plus->click();
                     EXPECT_EQ(value(t.records(), 3, 0), 10);
                 }},
        EdgeCase{"TypedNumbersAreClamped",
                 {"item.3.24=20 5"},
                 2,
                 [](ParaPageTest& t) {
                     auto* contacts = t.ctl<QLineEdit>(2, 520);
                     t.type(contacts, "0");
                     // A typed 0 is raised to the minimum of 1, in the record and in the field's
                     // text. The limits therefore hold at both ends, not just at the upper one.
                     EXPECT_EQ(value(t.records(), 3, 1), 1);
                     EXPECT_EQ(contacts->text(), "1");
                     auto* rate = t.ctl<QLineEdit>(2, 527);  // item 8, limit 20
                     t.type(rate, "999");
                     EXPECT_EQ(value(t.records(), 3, 8), 20);
                     EXPECT_EQ(rate->text(), "20");
                 }},
        EdgeCase{"ClickEmptiesLeaveRestores",
                 {},
                 2,
                 [](ParaPageTest& t) {
                     auto* edit = t.ctl<QLineEdit>(2, 525);
                     const QString before = edit->text();
                     const int stored = value(t.records(), 3, 6);
                     QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
                     QCoreApplication::sendEvent(edit, &in);
                     EXPECT_EQ(edit->text(), "");
                     // Emptying the field is part of entering it and must not be taken for a typed
                     // value, so the record keeps its number.
                     EXPECT_EQ(value(t.records(), 3, 6), stored);
                     QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
                     QCoreApplication::sendEvent(edit, &out);
                     // Leaving without typing puts back the stored number. An empty field is not
                     // read as 0.
                     EXPECT_EQ(edit->text(), before);
                     EXPECT_EQ(value(t.records(), 3, 6), stored);
                     // While no field is being edited, text set from the program changes
                     // nothing.
                     edit->setText("3");
                     EXPECT_EQ(edit->text(), before);
                     EXPECT_EQ(value(t.records(), 3, 6), stored);
                 }},
        EdgeCase{"BaseShowsValuePlusOne",
                 {"item.5.16=25 3"},
                 4,
                 [](ParaPageTest& t) {
                     auto* edit = t.ctl<QLineEdit>(4, 520);
                     EXPECT_EQ(edit->text(), "4");
                     t.type(edit, "1");
                     // The shift works in both directions: stored 3 is shown as 4, and a typed 1
                     // is stored as 0.
                     EXPECT_EQ(value(t.records(), 5, 0), 0);
                 }},
        EdgeCase{"PowerScanInterval",
                 {},
                 9,
                 [](ParaPageTest& t) {
                     EXPECT_EQ(textOf(t.ctl(9, 320)), "20 ms");
                     auto* increase = t.ctl<QPushButton>(9, 450);
                     EXPECT_EQ(increase->text(), "( + ) Increase");
                     increase->click();
                     // The record holds a step, not milliseconds. Step 0 is shown as 20 ms, step 1
                     // as 30 ms and the next one as 50 ms, where the button is disabled.
                     EXPECT_EQ(value(t.records(), 9, 2), 1);
                     EXPECT_EQ(textOf(t.ctl(9, 320)), "30 ms");
                     increase->click();
                     EXPECT_EQ(textOf(t.ctl(9, 320)), "50 ms");
                     EXPECT_FALSE(increase->isEnabled());
                 }},
        EdgeCase{"PowerIncreaseAtFiftyMs",
                 {"item.9.18=3 0"},
                 9,
                 [](ParaPageTest& t) {
                     // The stored value is 0, as in the case that shows 20 ms, but the limit is
                     // set to 3 here. The shown interval therefore depends on the limit as well as
                     // on the value.
                     EXPECT_EQ(textOf(t.ctl(9, 320)), "50 ms");
                     // The idle mode keeps the button enabled, but there is nothing left.
                     auto* increase = t.ctl<QPushButton>(9, 450);
                     EXPECT_TRUE(increase->isEnabled());
                     increase->click();
                     // The click is accepted but changes neither the record nor the label, because
                     // the interval is already at its last step.
                     EXPECT_EQ(value(t.records(), 9, 2), 0);
                     EXPECT_EQ(textOf(t.ctl(9, 320)), "50 ms");
                 }},
        EdgeCase{"PowerIdleOffDisablesTheScanInterval",
                 {},
                 9,
                 [](ParaPageTest& t) {
                     t.click(t.ctl(9, 511));
                     // For the idle mode 1 means off. The interval button and the delay field
                     // depend on it and are disabled at once, before Apply.
                     EXPECT_EQ(value(t.records(), 9, 1), 1);
                     EXPECT_FALSE(t.ctl(9, 450)->isEnabled());
                     EXPECT_FALSE(t.ctl(9, 520)->isEnabled());
                 }},
        EdgeCase{"WaterOffBitShowsOffLit",
                 {"item.6.16=0x13 0x10"},
                 5,
                 [](ParaPageTest& t) {
                     // The value is 0x10: bit 4 is set but bit 0 is clear. With bit 0 clear the
                     // mode counts as off, whatever bit 4 holds.
                     EXPECT_EQ(t.ctl(5, 510)->property("picture").toInt(), kBmpOffLit);
                 }},
        EdgeCase{"WaterPerformanceShown",
                 {"item.6.16=0x13 0x11"},
                 5,
                 [](ParaPageTest& t) {
                     // 0x11 differs from the case above by bit 0 alone. With both bits set the
                     // performance cell is lit and the OFF cell turns grey. With 0x01 the detect
                     // cell is lit instead.
                     EXPECT_EQ(t.ctl(5, 512)->property("picture").toInt(), kBmpWaterPerformance);
                     EXPECT_EQ(t.ctl(5, 510)->property("picture").toInt(), kBmpOffGrey);
                 }},
        EdgeCase{"WaterDetectStoresAndNotifies",
                 {},
                 5,
                 [](ParaPageTest& t) {
                     t.click(t.ctl(5, 511));
                     EXPECT_EQ(value(t.records(), 6, 0), 0x01);
                     EXPECT_EQ(t.ctl(5, 511)->property("picture").toInt(), kBmpWaterDetect);
                     for (int id : {450, 451, 504, 513, 520, 521})
                         EXPECT_TRUE(t.ctl(5, id)->isEnabled()) << id;
                     // The main window was told the mode, for the Debug page.
                     ASSERT_FALSE(t.messages.sent.empty());
                     // Checked as the last message sent, because loading the page may have sent
                     // others before the click.
                     EXPECT_EQ(t.messages.sent.back(),
                               std::make_tuple(kMsgTouchEvent, WParam(3), LParam(1)));
                 }},
        EdgeCase{"BaseDelaysFollowTheWaterMode",
                 {},
                 4,
                 [](ParaPageTest& t) {
                     EXPECT_TRUE(t.ctl(4, 522)->isEnabled());
                     EXPECT_TRUE(t.ctl(4, 523)->isEnabled());
                     t.showTab(5);
                     t.click(t.ctl(5, 511));
                     t.showTab(4);
                     // The mode was changed on another tab and not applied. This tab must follow
                     // the edited records when it is shown again, not the controller.
                     EXPECT_FALSE(t.ctl(4, 522)->isEnabled());
                     EXPECT_FALSE(t.ctl(4, 523)->isEnabled());
                 }},
        EdgeCase{"PanelPinCounts",
                 {"item.2.18=40 5", "item.2.20=40 38"},
                 1,
                 [](ParaPageTest& t) {
                     // The controller reports 5 and 38 pins, more than the 40 in total. The page
                     // lowers the second count to 40 - 5 = 35, which leaves 0 pins over in label
                     // 322.
                     EXPECT_EQ(value(t.records(), 2, 4), 35);
                     EXPECT_EQ(textOf(t.ctl(1, 322)), "0");
                     EXPECT_EQ(textOf(t.ctl(1, 320)), "Total Sensor Pins: 40");
                     EXPECT_FALSE(t.ctl(1, 520)->isVisible());
                 }},
        EdgeCase{"DrivingSixVoltsAtTheBottom",
                 {"item.13.16=7 1"},
                 13,
                 [](ParaPageTest& t) {
                     EXPECT_EQ(textOf(t.ctl(13, 320)), "6 V");
                     // On this tab 450 is the button that steps down, so it is disabled at the
                     // lowest voltage while 451 is available. On the power tab 450 is the increase
                     // button, so the role of an id has to be looked up per tab.
                     EXPECT_FALSE(t.ctl(13, 450)->isEnabled());
                     EXPECT_TRUE(t.ctl(13, 451)->isEnabled());
                     EXPECT_EQ(textOf(t.ctl(13, 322)), "6 V");
                     EXPECT_EQ(textOf(t.ctl(13, 323)), "18 V");
                 }},
        EdgeCase{"I2cAddressClamped",
                 {"item.1.17=0x7F 0x41"},
                 0,
                 [](ParaPageTest& t) {
                     auto* edit = t.ctl<QLineEdit>(0, 520);
                     EXPECT_EQ(edit->text(), "41");
                     t.type(edit, "FF");
                     // FF is above the limit of 0x7F and is stored as 0x7F. A typed 00 is raised
                     // to 1, the lower end of the range. The field shows two digits without a
                     // prefix.
                     EXPECT_EQ(value(t.records(), 1, 1), 0x7F);
                     EXPECT_EQ(edit->text(), "7F");
                     t.type(edit, "00");
                     EXPECT_EQ(value(t.records(), 1, 1), 1);
                     EXPECT_EQ(edit->text(), "01");
                 }},
        EdgeCase{"ChangeInterfaceAsksFirst",
                 {},
                 0,
                 [](ParaPageTest& t) {
                     auto* box = t.ctl<QCheckBox>(0, kIdChangeInterface);
                     // The answer has to be in place before the click, because the question is
                     // asked and answered inside click().
                     t.h.prompts.answers = {false};
                     box->click();
                     // A refused question takes the check mark back, and the four interface
                     // choices stay disabled.
                     EXPECT_FALSE(box->isChecked());
                     ASSERT_FALSE(t.h.prompts.shown.empty());
                     EXPECT_EQ(t.h.prompts.shown.back().caption, "Warning! Change Host Interface");
                     EXPECT_EQ(t.h.prompts.shown.back().icon, PromptIcon::Warning);
                     for (int id = 460; id <= 463; ++id) EXPECT_FALSE(t.ctl(0, id)->isEnabled());
                     t.h.prompts.answers = {true};
                     box->click();
                     EXPECT_TRUE(box->isChecked());
                     const int allowed = itemOf(t.records(), 1, 0).upperLimit();
                     // The limit of this item is used as a bit mask of the interfaces allowed.
                     // Button 460 belongs to bit 7, and 461 to 463 belong to bits 0 to 2. With a
                     // mask of 0x81, 460 and 461 would be enabled and the other two disabled.
                     const int bits[4] = {7, 0, 1, 2};
                     for (int k = 0; k < 4; ++k)
                         EXPECT_EQ(t.ctl(0, 460 + k)->isEnabled(), bool(allowed >> bits[k] & 1))
                             << k;
                 }},
        EdgeCase{"InwardPercentageClamped",
                 {},
                 8,
                 [](ParaPageTest& t) {
                     auto* inward = t.ctl<QLineEdit>(8, 524);
                     EXPECT_EQ(inward->text(), "5");
                     t.type(inward, "9");
                     // The field accepts 2 to 5. That 9 gives 5 could also mean that the input was
                     // ignored, as 5 was the old text. The next step settles it, because 1 becomes
                     // 2 and not 5.
                     EXPECT_EQ(inward->text(), "5");
                     t.type(inward, "1");
                     EXPECT_EQ(inward->text(), "2");
                     EXPECT_EQ(dynamic_cast<CKVxF6CoordDlg&>(t.tab(8)).inwardPercent(), 2);
                 }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kv::shell::testing
