// The Parameters page against the simulated controller: the harness, a controller that
// keeps its values over resets, and ways to read what the controller holds.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "hints/tip_controls.h"
#include "pages/params/para_page.h"
#include "pages/params/tab_pages.h"
#include "parameters/item_view.h"
#include "parameters/parameter_file.h"
#include "resources/param_ids.h"
#include "resources/resource_ids.h"
#include "run_command.h"
#include "sim_fixture.h"
#include "widgets/color_button.h"

namespace kv::shell::testing {

using namespace kv::res;
using params::Generation;
using params::itemOf;

// A controller that stays on the bus over its resets, with switch, mode and idle values
// that the pages can toggle, and values that the pages keep as they are (an I2C address
// in its range, edge compensation levels with bit 0 clear).
inline std::vector<std::string> baseController() {
    return {"slaves=0",         "reset_ms=0",       "item.12.16=1 0",   "item.9.16=1 0",
            "item.9.17=1 0",    "item.6.16=0x13 0", "item.6.31=1 0",    "item.4.21=1 0",
            "item.4.19=1 1",    "item.13.16=7 3",   "item.9.18=3 2",    "item.1.17=0x7F 0x41",
            "item.8.28=0x0E 2", "item.8.29=0x0E 4", "item.8.30=0x0E 6", "item.8.31=0x0E 8"};
}

inline int value(params::ParameterRecordSet& r, int group, int item) {
    return itemOf(r, group, item).value();
}

// Records the messages a page sends to the main window and passes them on.
struct RecordingSink final : MessageSink {
    MessageSink* next = nullptr;
    std::vector<std::tuple<unsigned, WParam, LParam>> sent;
    LResult sendMessage(unsigned msg, WParam w, LParam l) override {
        sent.emplace_back(msg, w, l);
        return next ? next->sendMessage(msg, w, l) : 0;
    }
};

class ParaPageTest : public ::testing::Test {
  public:
    void SetUp() override { ASSERT_TRUE(sim.startHid(controller())); }
    virtual std::vector<std::string> controller() const { return baseController(); }

    void start() {
        h.start();
        ASSERT_NE(h.context().binder.device, KV_NO_DEVICE);
        ASSERT_TRUE(page().available());
        h.find<CKVColorButton>(kIdParameters)->click();
        ASSERT_EQ(h.window().currentPage(), 1);
        h.advance(20);  // the hint timer
        messages.next = h.context().mainWindow;
        h.context().mainWindow = &messages;
    }
    CKVParaDlg& page() { return *static_cast<CKVParaDlg*>(h.window().pages().parameters); }
    // The table of tab pages the tests look at.
    virtual Generation generation() const { return Generation::Current; }
    CKVParaParentDlg& tab(int index) { return *page().page(generation(), index); }
    template <class T = QWidget>
    T* ctl(int index, int id) {
        return control<T>(&tab(index), id);
    }
    QTabWidget* tabs() { return control<QTabWidget>(&page(), kIdParaTabs); }
    std::vector<QString> tabTexts() {
        std::vector<QString> t;
        for (int i = 0; i < tabs()->count(); ++i) t.push_back(tabs()->tabText(i));
        return t;
    }
    void showTab(int index) {
        const auto& map = page().tabMap();
        for (int pos = 0; pos < page().tabCount(); ++pos)
            if (map[size_t(pos)] == index) tabs()->setCurrentIndex(pos);
        ASSERT_EQ(page().currentPage(), index);
    }
    params::ParameterRecordSet& records() { return page().state().records; }
    // What the controller holds now, read anew through the library.
    params::ParameterRecordSet readController() {
        params::ParameterState fresh;
        const binding::DeviceAccess& a = h.context().access;
        const binding::DeviceAccess other{a.api, a.handle,   a.facts,       a.info,
                                          fresh, a.rawArray, a.debugRecord, a.table};
        EXPECT_TRUE(params::ReadAllGroups(other, h.prompts));
        return fresh.records;
    }
    // The user types into a field: it takes the focus (which empties it), gets the keys and
    // loses the focus again.
    void type(QLineEdit* edit, const QString& text) {
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(edit, &in);
        QTest::keyClicks(edit, text);
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(edit, &out);
    }
    void click(QWidget* picture) { QTest::mouseClick(picture, Qt::LeftButton); }
    // The page's reset request resets the controller; the main window detects it again.
    void waitForRedetection() {
        for (int i = 0; i < 40 && !(h.context().binder.device != KV_NO_DEVICE &&
                                    !h.window().busy() && page().available());
             ++i)
            h.advance(100);
        h.advance(600);
        ASSERT_NE(h.context().binder.device, KV_NO_DEVICE);
        ASSERT_FALSE(h.window().busy());
    }
    void applyAndRedetect() {
        h.prompts.shown.clear();
        control<QPushButton>(&page(), kIdApply)->click();
        EXPECT_TRUE(h.prompts.shown.empty()) << h.prompts.shown.front().text;
        EXPECT_EQ(h.context().binder.device, KV_NO_DEVICE) << "the reset closes the device";
        waitForRedetection();
    }
    std::string path(const std::string& name) {
        return h.folders.root().toStdString() + "/" + name;
    }

    SimulatedController sim;
    ShellHarness h;
    RecordingSink messages;
};

// Item values of every group, to find what an action changed.
inline std::vector<std::tuple<int, int, int>> itemValues(params::ParameterRecordSet& r) {
    std::vector<std::tuple<int, int, int>> values;
    for (int g = 1; g <= 13; ++g)
        for (const auto& slot : params::layoutOf(g)->items) {
            const auto item = itemOf(r, g, slot.item);
            if (item.supported()) values.emplace_back(g, slot.item, item.value());
        }
    return values;
}

inline std::vector<std::tuple<int, int, int>> differences(params::ParameterRecordSet& before,
                                                          params::ParameterRecordSet& after) {
    std::vector<std::tuple<int, int, int>> changed;
    const auto a = itemValues(before), b = itemValues(after);
    EXPECT_EQ(a.size(), b.size());
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) changed.push_back(b[i]);
    return changed;
}

}  // namespace kv::shell::testing
