// The 3D view against the simulated controller on a virtual X display: a resting finger
// stands out as a relief, the keys turn, zoom, switch the show mode, reset the base and
// select hopping modes, and closing puts the controller's hopping mode back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QTest>

#include "pages/diag/diag_page.h"
#include "pages/process_page.h"
#include "resources/diag_ids.h"
#include "resources/process_ids.h"
#include "resources/resource_ids.h"
#include "sim_fixture.h"
#include "widgets/dialog_builder.h"
#include "windows/view3d_window.h"

namespace kv::shell::testing {
namespace {

using namespace kv::diag::colours;

class View3dTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A finger rests on the panel; the controller runs hopping mode 2 at power-on.
        ASSERT_TRUE(sim.startHid({"slaves=0", "touch.finger=2000 2000", "hopping.mode=2"}));
        h.start();
        ASSERT_NE(device(), KV_NO_DEVICE);
        ASSERT_EQ(api().BuildRawArray(device(), &record()), 1);
        state.orientation.invertedPolarity = true;  // the simulated finger lowers the raw counts
        state.orientation.hoppingCommandForm = true;
        view = std::make_unique<CQTXShowDlg>(h.context(), state);
        view->setClosedHandler([this] { ++closedNotices; });
        view->openView(100);
    }
    const binding::EntryPoints& api() { return h.context().binder.api(); }
    KVHandle device() { return h.context().binder.device; }
    KVRawArray& record() { return h.context().binder.records.rawArray; }
    int controllerHoppingMode() {
        const uint8_t query[5] = {0xF5, 0x00, 0x0F, 0x00, 0x00};
        uint8_t reply[5] = {};
        return api().SendCmd(device(), query, reply) == 1 ? reply[4] : -1;
    }
    // Runs the frame timer and waits until the window has drawn a frame after it.
    void frame() {
        const uint64_t drawn = view->framesDrawn();
        h.advance(10);
        ASSERT_TRUE(waitFor([&] { return view->framesDrawn() > drawn; }));
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyRelease(view.get(), k, m);
    }
    diag::ViewFrame shown() const {
        return diag::buildViewFrame(view->session().input(view->camera().flat));
    }
    static int countLabels(const diag::ViewFrame& f) {
        int n = 0;
        for (const auto& t : f.texts) n += t.colour == kOrange;
        return n;
    }
    void save(const char* name) {
        if (const char* dir = std::getenv("KV_SCREENSHOT_DIR")) {
            QDir().mkpath(dir);
            view->grabFramebuffer().save(QString(dir) + "/" + name);
        }
    }

    SimulatedController sim;
    ShellHarness h;
    diag::DiagnosticState state;
    int closedNotices = 0;
    std::unique_ptr<CQTXShowDlg> view;
};

TEST_F(View3dTest, OpensFullScreenInModeZeroAndShowsTheFingerAsARelief) {
    EXPECT_EQ(view->windowTitle(), "Diagnostic 3D Module [ FH Mode 0 ]");
    EXPECT_EQ(state.hoppingMode, 2);  // read at open
    EXPECT_EQ(controllerHoppingMode(), 0);
    EXPECT_EQ(view->geometry(), view->screen()->geometry());
    EXPECT_EQ(view->session().hoppingModeCount(), 4);  // three modes reported, plus one
    frame();
    EXPECT_GT(countLabels(shown()), 0);
    const QImage picture = view->grabFramebuffer();
    int cyan = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) {
            const QColor c = picture.pixelColor(x, y);
            cyan += c.red() < 60 && c.green() > 200 && c.blue() > 200;
        }
    EXPECT_GT(cyan, 20);
    save("view3d_relief.png");
}

TEST_F(View3dTest, KeysTurnZoomAndReturnToTheOrigin) {
    key(Qt::Key_Left);
    key(Qt::Key_Up);
    key(Qt::Key_Plus, Qt::KeypadModifier);
    key(Qt::Key_Plus);  // only the numeric pad's plus zooms
    EXPECT_EQ(view->camera(), (ViewCamera{4.0f, -230, 0, 265, false}));
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    key(Qt::Key_Minus, Qt::KeypadModifier);
    key(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(view->camera(), (ViewCamera{5.0f, -225, 0, 270, false}));
    key(Qt::Key_C);
    key(Qt::Key_Left);
    key(Qt::Key_O);
    EXPECT_EQ(view->camera(), (ViewCamera{4.5f, -225, 0, 270, true}));
}

TEST_F(View3dTest, FlatModeAndBaseReset) {
    frame();
    key(Qt::Key_C);
    frame();
    EXPECT_EQ(countLabels(shown()), 0);
    save("view3d_flat.png");
    key(Qt::Key_B);
    for (const auto& line : shown().lines)
        for (const auto& v : line) EXPECT_NE(v.colour, kCyan);
}

TEST_F(View3dTest, DigitKeysSelectHoppingModesBelowTheCount) {
    key(Qt::Key_3);
    EXPECT_EQ(view->windowTitle(), "Diagnostic 3D Module [ FH Mode 2 ]");
    EXPECT_EQ(controllerHoppingMode(), 2);
    key(Qt::Key_7);
    key(Qt::Key_5);  // at the count: nothing
    EXPECT_EQ(view->windowTitle(), "Diagnostic 3D Module [ FH Mode 2 ]");
    key(Qt::Key_1);
    EXPECT_EQ(controllerHoppingMode(), 0);
    EXPECT_EQ(state.hoppingMode, 2);  // the program's mode keeps what was read at open
}

TEST_F(View3dTest, EscapeClosesAndPutsTheHoppingModeBack) {
    key(Qt::Key_2);
    key(Qt::Key_Escape);
    EXPECT_FALSE(view->active());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(closedNotices, 1);
    EXPECT_EQ(controllerHoppingMode(), 2);
    const uint64_t drawn = view->framesDrawn();
    h.advance(100);  // the frame timer has stopped
    QCoreApplication::processEvents();
    EXPECT_EQ(view->framesDrawn(), drawn);
}

// An arrival notice while the Diagnostic page's 3D view is open: the main window reads the
// controller again, which clears its page-busy flag, but the view goes on reading frames.
// The Process List's plug-in start waits for the view to close, then runs.
TEST(View3dBesideTheProcessList, APlugInWhileTheViewIsOpenWaitsForItToClose) {
    SimulatedController sim;
    ASSERT_TRUE(
        sim.startHid({"slaves=0", "boot_letter=1", "boot_major=2", "boot_minor=7", "reset_ms=0"}));
    ShellHarness h;
    h.start();
    ASSERT_NE(h.context().binder.device, KV_NO_DEVICE);
    auto& list = *static_cast<CKVProcDlg*>(h.window().pages().processList);
    auto& diag = *static_cast<CKVDiagDlg*>(h.window().pages().diagnostic);
    h.window().switchPage(4, true);
    for (int id : {res::kIdParameterSwitch, res::kIdReloadSwitch, res::kIdAutoStart})
        control<QAbstractButton>(&list, id)->click();
    h.window().switchPage(0, true);
    control<QAbstractButton>(&diag, res::kIdThreeDTool)->click();
    ASSERT_TRUE(diag.threeDView().active());
    ASSERT_TRUE(h.window().pageBusy());

    h.sendArrival();
    EXPECT_FALSE(h.window().pageBusy()) << "the arrival did not read the controller again";
    ASSERT_TRUE(diag.threeDView().active());
    for (int i = 0; i < 100; ++i) {
        h.advance(20);
        ASSERT_FALSE(list.running()) << "the plug-in start ran beside the 3D view";
    }

    diag.threeDView().closeView();
    h.advance(20);
    EXPECT_TRUE(list.running());
    for (int i = 0; i < 18000 && (list.running() || h.window().busy()); ++i) h.advance(10);
    EXPECT_FALSE(list.running());
}

}  // namespace
}  // namespace kv::shell::testing
