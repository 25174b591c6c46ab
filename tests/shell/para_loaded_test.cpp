// What the Parameters page writes is what it loaded from this controller and what the user
// changed: no value left in a control by another controller or a failed Import, no clamp
// that changes only the text; and what it shows is what the record holds (switch values
// that are neither ON nor OFF, the water mode read alike on every page, readable labels).
#include <QFontMetrics>
#include <QPushButton>

#include "para_fixture.h"
#include "resources/pictures.h"

namespace kv::shell::testing {
namespace {

// A controller like the base one with some settings replaced (same key) or added.
std::vector<std::string> withSettings(std::vector<std::string> base,
                                      const std::vector<std::string>& settings) {
    for (const std::string& s : settings) {
        const std::string key = s.substr(0, s.find('='));
        base.erase(std::remove_if(base.begin(), base.end(),
                                  [&](const std::string& b) { return b.rfind(key + "=", 0) == 0; }),
                   base.end());
        base.push_back(s);
    }
    return base;
}

class ParaLoaded : public ParaPageTest {
  public:
    std::vector<std::string> controller() const override {
        return withSettings(baseController(), settings());
    }
    virtual std::vector<std::string> settings() const { return {}; }

    QPushButton* button(int id) { return control<QPushButton>(&page(), id); }
    // Writes the host interface record to the controller and stores it, as another program
    // would.
    void writeHostInterface(const KVHostInterface& record) {
        const KVParameterFunctionTable& t = h.context().access.table;
        const KVHandle device = h.context().access.handle;
        ASSERT_EQ(t.ParameterUpdateLock(device, 1), 1);
        KVHostInterface copy = record;
        ASSERT_EQ(t.SetParameterHostInterface(device, &copy), 1);
        t.ParameterUpdateLock(device, 0);
        uint8_t status = 0;
        ASSERT_EQ(t.FlushParameter(device, &status), 1);
    }
};

// ---- the I2C address ---------------------------------------------------------------------

class I2cAddressZero : public ParaLoaded {
  public:
    std::vector<std::string> settings() const override { return {"item.1.17=0x7F 0"}; }
};

TEST_F(I2cAddressZero, IsClampedInThePageTheRecordAndTheController) {
    start();
    params::ParameterRecordSet held = readController();
    ASSERT_EQ(value(held, 1, 1), 0);
    showTab(0);
    EXPECT_EQ(ctl<QLineEdit>(0, 520)->text(), "01");
    applyAndRedetect();
    held = readController();
    EXPECT_EQ(value(held, 1, 1), 1);
    EXPECT_EQ(ctl<QLineEdit>(0, 520)->text(), "01");
}

// ---- the baud rate list --------------------------------------------------------------------

class BaudList : public ParaLoaded {
  public:
    std::vector<std::string> settings() const override { return {"item.1.18=4 3"}; }
};

// A controller that filled the list, then a locked one (extended identification 24, boot
// loader 6.03) holding another baud rate: the locked one keeps its own at Apply.
TEST_F(BaudList, OfAnotherControllerIsNeverWrittenToALockedOne) {
    start();
    auto* list = ctl<QComboBox>(0, kIdList0);
    ASSERT_EQ(list->count(), 5);
    ASSERT_EQ(list->currentIndex(), 3);
    KVHostInterface host = records().hostInterface;
    host.item2.value = 1;
    writeHostInterface(host);
    h.context().device.extendedId[0] = 24;
    h.context().binder.records.firmware.bootMajor = 6;
    h.context().binder.records.firmware.bootMinor = 3;
    page().deviceRefreshed();
    ASSERT_EQ(value(records(), 1, 2), 1);
    h.prompts.shown.clear();
    button(kIdApply)->click();
    EXPECT_TRUE(h.prompts.shown.empty());
    waitForRedetection();
    params::ParameterRecordSet held = readController();
    EXPECT_EQ(value(held, 1, 2), 1) << "the previous controller's baud rate";
}

// ---- the interface choice -------------------------------------------------------------------

class InterfaceChoice : public ParaLoaded {
  public:
    // USB, RS232 / UART and I2C allowed.
    std::vector<std::string> settings() const override { return {"item.1.2=0xC0 0x07"}; }
};

TEST_F(InterfaceChoice, UntickingChangeInterfaceKeepsTheInterfaceInUse) {
    start();
    showTab(0);
    const int inUse = value(records(), 1, 0);
    auto* box = ctl<QCheckBox>(0, kIdChangeInterface);
    h.prompts.answers = {true};
    box->click();
    ASSERT_TRUE(box->isChecked());
    // Another interface than the one in use, among those allowed.
    const int allowed = itemOf(records(), 1, 0).upperLimit();
    const int values[4] = {8, 0, 1, 2}, bits[4] = {7, 0, 1, 2};
    int other = -1;
    for (int k = 0; k < 4 && other < 0; ++k)
        if ((allowed >> bits[k] & 1) && values[k] != inUse) other = k;
    ASSERT_GE(other, 0) << "allowed " << allowed << " in use " << inUse;
    ctl<QRadioButton>(0, 460 + other)->click();
    ASSERT_EQ(value(records(), 1, 0), values[other]);
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(value(records(), 1, 0), inUse);
    EXPECT_FALSE(ctl<QRadioButton>(0, 460 + other)->isChecked());
    params::ParameterRecordSet before = readController();
    applyAndRedetect();
    params::ParameterRecordSet after = readController();
    EXPECT_TRUE(differences(before, after).empty());
}

// ---- the edge compensation sliders -----------------------------------------------------------

class HiddenEdges : public ParaLoaded {
  public:
    // Items 12..14 hold levels, item 15 is not there: the group is not offered.
    std::vector<std::string> settings() const override { return {"item.8.0=0xFF 0x7F"}; }
};

TEST_F(HiddenEdges, KeepTheControllersValues) {
    start();
    ASSERT_FALSE(itemOf(records(), 8, 15).supported());
    ASSERT_TRUE(itemOf(records(), 8, 12).supported());
    showTab(8);
    EXPECT_FALSE(ctl(8, kIdSlider0)->isVisible());
    params::ParameterRecordSet before = readController();
    applyAndRedetect();
    params::ParameterRecordSet after = readController();
    EXPECT_TRUE(differences(before, after).empty());
}

// ---- Import whose writes fail ------------------------------------------------------------------

class FailedImport : public ParaLoaded {
  public:
    // Every write of finger item 1 is refused: Import and Apply stop there.
    std::vector<std::string> settings() const override {
        return {"item.1.18=4 3", "param.refuse=3.1"};
    }
};

// The pages show the records that the next Apply writes: the file's, not what their
// controls held before the Import.
TEST_F(FailedImport, LeavesThePagesShowingTheFilesValues) {
    start();
    params::ParameterRecordSet file = records();
    file.coordinate.word[1].value = uint16_t(file.coordinate.word[1].value + 100);
    file.coordinate.item13.value = 0x0A;  // level 5
    file.hostInterface.item2.value = 1;
    file.finger.item1.value = 9;  // the write that fails
    const std::string name = path("line.kvp");
    {
        std::ofstream out(name, std::ios::binary);
        ASSERT_TRUE(params::WriteParameterFile(out, h.context().access.info, file));
    }
    h.prompts.chosenFile = name;
    h.prompts.shown.clear();
    button(kIdImport)->click();
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_EQ(h.prompts.shown[0].text, "Update Parameter to Device failed.");
    EXPECT_EQ(control<QLabel>(&tab(8), 331)->text(),
              QString::number(file.coordinate.word[1].value));
    EXPECT_EQ(ctl<QSlider>(8, kIdSlider0 + 1)->value(), 5);
    EXPECT_EQ(ctl<QComboBox>(0, kIdList0)->currentIndex(), 1);
    // Apply again stores the pages into the records: they stay the file's.
    button(kIdApply)->click();
    EXPECT_EQ(records().coordinate.word[1].value, file.coordinate.word[1].value);
    EXPECT_EQ(records().coordinate.item13.value, 0x0A);
    EXPECT_EQ(value(records(), 1, 2), 1);
}

// ---- switch values that are neither ON nor OFF -----------------------------------------------

class PalmOnEdgeEight : public ParaLoaded {
  public:
    std::vector<std::string> settings() const override { return {"item.4.19=1 8"}; }
};

TEST_F(PalmOnEdgeEight, ShowsNeitherAndAClickShowsTheChange) {
    start();
    showTab(3);
    auto* edge = ctl<CKVMyTipBMP>(3, 511);
    EXPECT_EQ(edge->property("picture").toInt(), kBmpOff);
    EXPECT_TRUE(edge->property("otherValue").isValid()) << "8 is shown as OFF";
    EXPECT_EQ(edge->property("otherValue").toInt(), 8);
    EXPECT_NE(edge->freeText.indexOf("8"), -1) << edge->freeText.toStdString();
    const QImage neither = edge->pixmap().toImage();
    click(edge);
    EXPECT_EQ(value(records(), 4, 3), 0);
    EXPECT_EQ(edge->property("picture").toInt(), kBmpOff);
    EXPECT_FALSE(edge->property("otherValue").isValid());
    EXPECT_TRUE(edge->freeText.isEmpty());
    EXPECT_NE(edge->pixmap().toImage(), neither) << "the click changed nothing to see";
    click(edge);
    EXPECT_EQ(value(records(), 4, 3), 1);
    EXPECT_EQ(edge->property("picture").toInt(), kBmpOn);
}

// ---- the water mode on the Base page -----------------------------------------------------------

struct WaterCase {
    const char* name;
    int water;
    bool delaysEnabled;
};

class WaterModes : public ParaLoaded, public ::testing::WithParamInterface<WaterCase> {
  public:
    std::vector<std::string> settings() const override {
        return {"item.6.16=0x13 " + std::to_string(GetParam().water)};
    }
};

// The Base page's delay counts are for a water function that is off, as the Water page
// reads it: bit 0 of water item 0.
TEST_P(WaterModes, TheBasePageReadsTheWaterModeAsTheWaterPageDoes) {
    start();
    showTab(5);
    const bool waterOff = ctl(5, 510)->property("picture").toInt() == kBmpOffLit;
    EXPECT_EQ(waterOff, GetParam().delaysEnabled);
    showTab(4);
    EXPECT_EQ(ctl(4, 522)->isEnabled(), GetParam().delaysEnabled);
    EXPECT_EQ(ctl(4, 523)->isEnabled(), GetParam().delaysEnabled);
}

INSTANTIATE_TEST_SUITE_P(Values, WaterModes,
                         ::testing::Values(WaterCase{"Off", 0x00, true},
                                           WaterCase{"OffWithBit4", 0x10, true},
                                           WaterCase{"WaterDetect", 0x01, false},
                                           WaterCase{"WaterPerformance", 0x11, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the Coordinate page's range labels -----------------------------------------------------

TEST_F(ParaLoaded, EveryRangeValueStandsABlankAfterItsLabel) {
    start();
    showTab(8);
    QLabel* statics[4] = {ctl<QLabel>(8, 330), ctl<QLabel>(8, 331), ctl<QLabel>(8, 332),
                          ctl<QLabel>(8, 333)};
    int checked = 0;
    for (QLabel* label : tab(8).findChildren<QLabel*>()) {
        if (label->text() != "Min :" && label->text() != "Max :") continue;
        // The value of a label is the static on its line that starts nearest after it.
        QLabel* next = nullptr;
        for (QLabel* s : statics)
            if (s->y() == label->y() && s->x() > label->x() && (!next || s->x() < next->x()))
                next = s;
        ASSERT_NE(next, nullptr) << label->text().toStdString();
        const QFontMetrics fm(label->font());
        const int textEnd = label->x() + fm.horizontalAdvance(label->text());
        EXPECT_GE(next->x() - textEnd, fm.horizontalAdvance(' '))
            << label->text().toStdString() << " at " << label->x() << " and "
            << next->text().toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}

}  // namespace
}  // namespace kv::shell::testing

namespace kv::shell::testing {
namespace {

// ---- an unplug during the reset after Apply -------------------------------------------------

// The main window's screen after the controller went away: the page shown and what its
// buttons offer.
struct Screen {
    int page;
    std::vector<bool> buttons;
    bool operator==(const Screen&) const = default;
};

class UnplugDuringReset : public ParaLoaded {
  public:
    Screen screen() {
        Screen s{h.window().currentPage(), {}};
        for (int id = kIdDraw; id <= kIdInformation; ++id) s.buttons.push_back(h.enabled(id));
        return s;
    }
    void unplugAndWait() {
        sim.control("unplug");
        ASSERT_TRUE(waitFor([&] { return !sim.socketPresent(); }, 20000));
        for (int i = 0; i < 100; ++i) {
            h.advance(100);
            pump(1);
        }
    }
};

TEST_F(UnplugDuringReset, GivesTheScreenOfAPlainUnplug) {
    start();
    showTab(2);
    unplugAndWait();
    const Screen plain = screen();
    ASSERT_EQ(plain.page, kPageInformation);
    sim.control("plug");
    ASSERT_TRUE(waitFor(
        [&] {
            h.advance(10);
            return h.context().binder.device != KV_NO_DEVICE && h.enabled(kIdParameters);
        },
        20000));
    h.find<CKVColorButton>(kIdParameters)->click();
    ASSERT_EQ(h.window().currentPage(), 1);
    showTab(2);
    type(ctl<QLineEdit>(2, 520), "9");
    control<QPushButton>(&page(), kIdApply)->click();
    ASSERT_EQ(h.context().binder.device, KV_NO_DEVICE) << "the reset has begun";
    unplugAndWait();
    EXPECT_EQ(screen(), plain);
    EXPECT_FALSE(h.window().busy());
    EXPECT_FALSE(h.window().pageBusy());
    EXPECT_FALSE(h.window().resetPending());
}

}  // namespace
}  // namespace kv::shell::testing
