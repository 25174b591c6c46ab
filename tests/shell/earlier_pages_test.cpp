// The Parameters page on an earlier-generation controller (no item protocol) served by
// kvsim: the earlier table's six tabs, each loading the controller's values, one edit per
// page reaching the controller after Apply and surviving the reset, the pages' edge cases,
// and a picture of every tab.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include "app/snapshot_run.h"
#include "hints/tip_controls.h"
#include "pages/params/para_page.h"
#include "para_fixture.h"
#include "parameter_sequences/group_sequences.h"
#include "parameters/item_view.h"
#include "picture_checks.h"
#include "resources/param_ids.h"
#include "resources/resource_ids.h"
#include "sim_fixture.h"
#include "widgets/color_button.h"

namespace kv::shell::testing {
namespace {

using namespace kv::res;
using params::Generation;
using params::itemOf;

// Finger feature (register path for the contact count), water with both modes, no item
// protocol; a controller that stays on the bus over its resets and offers three host
// interfaces; two panels to choose from.
std::vector<std::string> earlierController() {
    return {"features=0x0b 0 0 0x18 0 0 0 0", "slaves=0",           "reset_ms=0", "config_r2=0x83",
            "panel.2=PNL215FW 21.5 W",        "panel.3=PNL101 10.1"};
}

class EarlierPagesTest : public ParaPageTest {
  public:
    std::vector<std::string> controller() const override { return earlierController(); }
    Generation generation() const override { return Generation::Earlier; }
    void applyAndRedetect() {
        h.prompts.shown.clear();
        control<QPushButton>(&page(), kIdApply)->click();
        EXPECT_TRUE(h.prompts.shown.empty()) << h.prompts.shown.front().text;
        waitForRedetection();
    }
    QString text(int index, int id) {
        if (auto* l = ctl<QLabel>(index, id)) return l->text();
        return ctl<QLineEdit>(index, id)->text();
    }
    int picture(int index, int id) { return ctl(index, id)->property("picture").toInt(); }
};

TEST_F(EarlierPagesTest, TheEarlierTableIsChosenWithoutTheItemProtocol) {
    start();
    EXPECT_EQ(page().generation(), Generation::Earlier);
    std::vector<QString> texts;
    for (int i = 0; i < tabs()->count(); ++i) texts.push_back(tabs()->tabText(i));
    EXPECT_EQ(texts, (std::vector<QString>{"Interface", "Panel", "Finger", "Water", "Anti-Noise",
                                           "Coordinate"}));
    EXPECT_EQ(records().general.groupMask, 0x01CF);
    for (int index = 0; index < params::kEarlierPages; ++index)
        EXPECT_EQ(tab(index).templateId(), 180 + index);
}

TEST_F(EarlierPagesTest, EachTabShowsTheControllersValues) {
    start();
    // Interface over USB: "USB" checked, the radios wait for "Change Interface".
    EXPECT_TRUE(ctl<QRadioButton>(0, 461)->isChecked());
    EXPECT_FALSE(ctl(0, 461)->isEnabled());
    EXPECT_TRUE(ctl(0, kIdChangeInterface)->isEnabled());
    // Panel: the panel table's names, the controller's panel selected.
    auto* panels = ctl<QComboBox>(1, kIdList0);
    ASSERT_GE(panels->count(), 3);
    EXPECT_EQ(panels->currentText().toStdString().find("PNL156FW"), 0u);
    // Finger: value 8 / 2 + 2 = 6 of 0..7, level 6 − 4 = 2; contact count 1 of 1..5.
    EXPECT_EQ(ctl<QSlider>(2, 504)->value(), 6);
    EXPECT_EQ(ctl<QSlider>(2, 504)->maximum(), 7);
    EXPECT_EQ(text(2, 320), "2");
    EXPECT_EQ(text(2, 520), "1");
    EXPECT_EQ(ctl<CKVMyTipEdit>(2, 520)->freeText, "Range : 1 ~ 5");
    // Water: value 1 lights Water Detect; both modes offered (limit 3).
    EXPECT_EQ(picture(3, 511), kBmpWaterDetect);
    EXPECT_EQ(picture(3, 510), kBmpOffGrey);
    EXPECT_FALSE(ctl(3, 512)->isHidden());
    // Anti-Noise: value 4 of 1..10, default 3.
    EXPECT_EQ(text(4, 320), "4");
    EXPECT_EQ(text(4, 321), "3");
    EXPECT_EQ(ctl<QSlider>(4, 504)->maximum(), 10);
    // Coordinate: register 0x43 = 5 gives choice 3; edge levels (r >> 1) & 7 of 10..13.
    EXPECT_TRUE(ctl<QRadioButton>(5, 463)->isChecked());
    EXPECT_EQ(picture(5, 512), kBmpOrientation0 + 3);
    EXPECT_EQ(text(5, 320), "5");
    EXPECT_EQ(text(5, 322), "6");
    EXPECT_EQ(ctl<QSlider>(5, 506)->value(), 6);
}

TEST_F(EarlierPagesTest, OneEditPerPageReachesTheControllerAndSurvivesTheReset) {
    start();
    // Interface: RS232 / UART after the warning.
    h.prompts.answers = {true};
    ctl<QCheckBox>(0, kIdChangeInterface)->click();
    EXPECT_TRUE(ctl(0, 462)->isEnabled());
    EXPECT_FALSE(ctl(0, 463)->isEnabled());  // I2C is not offered (bit 2 clear)
    ctl<QRadioButton>(0, 462)->click();
    // Panel: the next panel.
    auto* panels = ctl<QComboBox>(1, kIdList0);
    const int next = panels->currentIndex() + 1;
    const QString nextPanel = panels->itemText(next);
    panels->setCurrentIndex(next);
    emit panels->activated(next);
    const int panelCode = itemOf(records(), 2, 0).value();
    // Finger: one step more sensitive.
    ctl<QPushButton>(2, 451)->click();
    EXPECT_EQ(text(2, 320), "3");
    // Water: off.
    QTest::mouseClick(ctl(3, 510), Qt::LeftButton);
    EXPECT_EQ(picture(3, 510), kBmpOffLit);
    // Anti-Noise: one step weaker.
    ctl<QPushButton>(4, 451)->click();
    EXPECT_EQ(text(4, 320), "5");
    // Coordinate: portrait, and the left edge one level down (stored at Apply).
    ctl<QRadioButton>(5, 461)->click();
    EXPECT_EQ(picture(5, 512), kBmpOrientation0 + 1);
    ctl<QSlider>(5, 504)->setValue(4);
    EXPECT_EQ(text(5, 320), "4");

    applyAndRedetect();
    auto r = readController();
    EXPECT_EQ(itemOf(r, 1, 0).value(), 1);
    EXPECT_EQ(itemOf(r, 2, 0).value(), panelCode);
    EXPECT_EQ(itemOf(r, 3, 0).value(), 7);
    EXPECT_EQ(itemOf(r, 6, 0).value(), 0);
    EXPECT_EQ(itemOf(r, 7, 0).value(), 5);
    EXPECT_EQ(r.coordinate.item11.value, 1);
    EXPECT_EQ(r.coordinate.item12.value, 8);  // (10 & 0xF0) + 2 × 4
    // The pages show it again after the refresh.
    EXPECT_EQ(ctl<QComboBox>(1, kIdList0)->currentText(), nextPanel);
    EXPECT_EQ(text(2, 320), "3");
    EXPECT_EQ(picture(3, 510), kBmpOffLit);
    EXPECT_EQ(text(4, 320), "5");
    EXPECT_TRUE(ctl<QRadioButton>(5, 461)->isChecked());
    EXPECT_EQ(text(5, 320), "4");
}

TEST_F(EarlierPagesTest, PicturesOfEveryTab) {
    start();
    const char* names[] = {"interface", "panel", "finger", "water", "anti-noise", "coordinate"};
    for (int index = 0; index < params::kEarlierPages; ++index) {
        showTab(index);
        pump(5);
        const QString path = SnapshotRun::save(
            h.window(), pictureFolder() + "/parameters-earlier-" + names[index] + ".png");
        QImage img(path);
        ASSERT_FALSE(img.isNull()) << names[index];
        EXPECT_TRUE(tab(index).isVisible());
    }
}

// Register 0x43 = 0x02 gives orientation choice 5, which the page shows as Landscape and
// puts to 0 in the record; Apply then writes choice 0.
class EarlierOrientation5 : public EarlierPagesTest {
    std::vector<std::string> controller() const override {
        auto c = earlierController();
        c.push_back("reg.0x43=0 0 0 0x02");
        return c;
    }
};

TEST_F(EarlierOrientation5, ChoiceFiveIsShownAsLandscapeAndWrittenAsZero) {
    start();
    EXPECT_TRUE(ctl<QRadioButton>(5, 460)->isChecked());
    EXPECT_EQ(records().coordinate.item11.value, 0);
    applyAndRedetect();
    EXPECT_EQ(readController().coordinate.item11.value, 0);
}

// The sensitivity query fails (E6 00 00 refused): only the contact count is shown.
class EarlierWithoutSensitivity : public EarlierPagesTest {
    std::vector<std::string> controller() const override {
        auto c = earlierController();
        c.push_back("fault.reject_opcodes=0xE6");
        return c;
    }
};

TEST_F(EarlierWithoutSensitivity, OnlyTheTouchPointsAreaIsShown) {
    start();
    showTab(2);
    for (int id : {kIdGroup340, kIdGroup341, 450, 451, 504, 320})
        EXPECT_TRUE(ctl(2, id)->isHidden()) << id;
    EXPECT_TRUE(ctl(2, 520)->isVisible());
    EXPECT_TRUE(ctl(2, 520)->isEnabled());
}

// Flags 0x08 check "Auto Detect"; flags 0x01 check "RS232 / UART"; water 17 lights Water
// Performance, hidden when bit 1 of its limit is clear.
struct RecordCase {
    const char* name;
    std::function<void(params::ParameterRecordSet&)> change;
    int tab;
    std::function<void(EarlierPagesTest&)> check;
};

class EarlierEdgeCases : public EarlierPagesTest,
                         public ::testing::WithParamInterface<RecordCase> {};

TEST_P(EarlierEdgeCases, LoadPageShowsTheRecord) {
    start();
    GetParam().change(records());
    tab(GetParam().tab).LoadPage();
    GetParam().check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlierEdgeCases,
    ::testing::Values(
        RecordCase{"AutoDetect", [](auto& r) { r.hostInterface.flags = 0x08; }, 0,
                   [](EarlierPagesTest& t) {
                       EXPECT_TRUE(t.ctl<QRadioButton>(0, 460)->isChecked());
                       EXPECT_FALSE(t.ctl<QRadioButton>(0, 461)->isChecked());
                   }},
        RecordCase{
            "Rs232", [](auto& r) { r.hostInterface.flags = 0x01; }, 0,
            [](EarlierPagesTest& t) { EXPECT_TRUE(t.ctl<QRadioButton>(0, 462)->isChecked()); }},
        RecordCase{"InterfaceFixed", [](auto& r) { r.hostInterface.flags = 0x04; }, 0,
                   [](EarlierPagesTest& t) {
                       EXPECT_FALSE(t.ctl(0, kIdChangeInterface)->isEnabled());
                       for (int id = 460; id <= 463; ++id)
                           EXPECT_FALSE(t.ctl<QRadioButton>(0, id)->isChecked());
                   }},
        RecordCase{"WaterPerformance", [](auto& r) { r.water.item0.value = 17; }, 3,
                   [](EarlierPagesTest& t) {
                       EXPECT_EQ(t.picture(3, 512), kBmpWaterPerformance);
                       EXPECT_FALSE(t.ctl(3, 512)->isHidden());
                   }},
        RecordCase{"WaterPerformanceNotOffered",
                   [](auto& r) {
                       r.water.item0.value = 17;
                       r.water.item0.upperLimit = 1;
                   },
                   3, [](EarlierPagesTest& t) { EXPECT_TRUE(t.ctl(3, 512)->isHidden()); }},
        RecordCase{"NoiseUnsupported", [](auto& r) { r.antiNoise.item0.supported = 0; }, 4,
                   [](EarlierPagesTest& t) {
                       EXPECT_FALSE(t.ctl(4, 450)->isEnabled());
                       EXPECT_FALSE(t.ctl(4, 451)->isEnabled());
                       EXPECT_FALSE(t.ctl(4, 504)->isEnabled());
                       EXPECT_TRUE(t.ctl<QLabel>(4, 320)->text().isEmpty());
                       EXPECT_EQ(t.ctl<QLabel>(4, 321)->text(), "3");  // left as it was
                   }},
        RecordCase{"NoEdges", [](auto& r) { r.coordinate.item13.supported = 0; }, 5,
                   [](EarlierPagesTest& t) {
                       EXPECT_TRUE(t.ctl(5, kIdGroup340)->isHidden());
                       EXPECT_TRUE(t.ctl(5, 504)->isHidden());
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::shell::testing
