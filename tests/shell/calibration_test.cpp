// Calibration against kvsim on a virtual X display (the window fills the screen): held
// touches on the two targets and the check point, a touch too short to count, a failing
// check point with its question, Escape putting the saved range back, a controller that goes
// away in the middle, and a picture of the targets.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/snapshot_run.h"
#include "calibration/calibration_dialog.h"
#include "calibration/run_calibration.h"
#include "common/record_stamp.h"
#include "library/touch_events.h"
#include "pages/params/para_page.h"
#include "picture_checks.h"
#include "resources/resource_ids.h"
#include "sim_fixture.h"
#include "widgets/color_button.h"
#include "windows/draw_window.h"

namespace kv::shell::testing {
namespace {

using calibration::Range;

constexpr Range kSaved{264, 520, 776, 1032};

class CalibrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(start(sim, kCalibrationController));
        h.start();
        ASSERT_NE(h.context().binder.device, KV_NO_DEVICE);
        ASSERT_TRUE(readCoordinate(record));
    }

    virtual bool start(SimulatedController& s, const std::vector<std::string>& settings) {
        return s.startHid(settings);
    }
    const KVParameterFunctionTable& table() { return h.context().access.table; }
    // A fresh read of the controller's coordinate group.
    bool readCoordinate(KVCoordinate& c) {
        auto general = stampedRecord<KVGeneralInfo>();
        c = stampedRecord<KVCoordinate>();
        const KVHandle d = h.context().access.handle;
        return table().GetParameterGeneralInfo(d, &general) == 1 &&
               table().GetParameterCoordinate(d, general.groupMask, &c) == 1 && c.header.present;
    }
    // What the controller holds now in word items 0..3.
    Range controllerRange() {
        KVCoordinate c;
        EXPECT_TRUE(readCoordinate(c));
        return {c.word[0].value, c.word[1].value, c.word[2].value, c.word[3].value};
    }

    // Runs the calibration; script runs inside the window's own loop.
    bool calibrate(const std::function<void(CKVCalibrationDlg&)>& script) {
        bool scripted = false;
        QTimer::singleShot(0, [&] {
            // A script that stops early leaves no window waiting for ever.
            struct CloseLeftover {
                ~CloseLeftover() {
                    if (CKVCalibrationDlg* w = CKVCalibrationDlg::running(); w && w->isVisible()) {
                        ADD_FAILURE() << "the window is still open in phase " << w->run().phase()
                                      << " after " << w->run().holdTicks() << " ticks";
                        w->reject();
                    }
                }
            } guard;
            ASSERT_TRUE(waitFor([] {
                return CKVCalibrationDlg::running() && CKVCalibrationDlg::running()->isVisible();
            }));
            script(*CKVCalibrationDlg::running());
            scripted = true;
        });
        const bool ok = RunCalibration(h.context(), record, 5, &h.window());
        EXPECT_TRUE(scripted);
        return ok;
    }

    // A finger lowered at (x, y): reports go out as a panel sends them while the finger
    // rests, until the window has one (the library may still be opening its input source).
    bool lower(CKVCalibrationDlg& w, int x, int y) {
        const std::string touch = "touch " + std::to_string(x) + " " + std::to_string(y);
        for (int i = 0; i < 20; ++i) {
            sim.control(touch);
            if (waitFor([&] { return w.run().samples() > 0; }, 500)) return true;
        }
        return false;
    }
    // A finger held at (x, y) for ms of the program's clock, then lifted.
    void hold(CKVCalibrationDlg& w, int x, int y, int ms) {
        ASSERT_TRUE(lower(w, x, y));
        h.advance(ms);
        sim.control("release");
        ASSERT_TRUE(waitFor([&] { return w.run().samples() == 0 && w.run().holdTicks() == 0; }));
        pump();
    }
    void holdBothTargets(CKVCalibrationDlg& w) {
        hold(w, 150, 200, 1000);
        ASSERT_EQ(w.run().phase(), calibration::kSecondTarget);
        hold(w, 1900, 1850, 1000);
        ASSERT_EQ(w.run().phase(), calibration::kCheckPoint);
    }

    SimulatedController sim;
    ShellHarness h;
    KVCoordinate record{};
};

// hx = 1750 × 5 / 90 = 97, hy = 1650 × 5 / 90 = 91: X 53..1997, Y 109..1941, mirrored in Y
// because the controller inverts Y (item 9).
constexpr Range kCalibrated{53, 1997, 106, 1938};

TEST_F(CalibrationTest, HeldTargetsAndAPassingCheckPointWriteTheNewRange) {
    const bool ok = calibrate([&](CKVCalibrationDlg& w) {
        EXPECT_EQ(w.geometry(), w.screen()->geometry());  // the whole screen
        EXPECT_TRUE(w.run().started());                   // one monitor: at once
        holdBothTargets(w);
        EXPECT_EQ(controllerRange(), kCalibrated);  // written and in use already
        hold(w, 600, 1450, 1000);
        waitFor([&] { return !w.isVisible(); }, 100);
        h.advance(10);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(controllerRange(), kCalibrated);
    EXPECT_EQ(record.word[0].value, kCalibrated.xMin);
    EXPECT_EQ(record.word[3].value, kCalibrated.yMax);
    EXPECT_EQ(record.header.itemMask, 0xFFFF);  // its own mask again
    EXPECT_EQ(CKVCalibrationDlg::running(), nullptr);
}

// Over a serial port the touch reports and the commands share the line: the range is
// written while the reader that delivered the release waits for the window.
class SerialCalibrationTest : public CalibrationTest {
    bool start(SimulatedController& s, const std::vector<std::string>& settings) override {
        return s.startSerial(settings);
    }
};

TEST_F(SerialCalibrationTest, HeldTargetsAndAPassingCheckPointWriteTheNewRange) {
    const bool ok = calibrate([&](CKVCalibrationDlg& w) {
        // (No reads of the test's own meanwhile: the reader would take their answers.)
        holdBothTargets(w);
        hold(w, 600, 1450, 1000);
        h.advance(10);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(controllerRange(), kCalibrated);
}

// A draw window opened before the serial controller was found runs no reader for it: the
// calibration starts one, and leaves it to the draw window at the end.
TEST_F(SerialCalibrationTest, ADrawWindowWithoutReadersStillLetsTheTouchesThrough) {
    h.window().openDrawWindow();
    ASSERT_NE(h.window().drawWindow(), nullptr);
    // What the draw window would hold had it opened with no port open: no reader.
    h.context().binder.api().CloseComPortTouchNotify();
    const bool ok = calibrate([&](CKVCalibrationDlg& w) {
        holdBothTargets(w);
        hold(w, 600, 1450, 1000);
        h.advance(10);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(touchRouting().drawWindowRunning, true);
    // The draw window gets the touches now, and the commands still get their answers
    // while it reads.
    DrawWindow* draw = h.window().drawWindow();
    ASSERT_NE(draw, nullptr);
    const uint64_t before = draw->scene().queued();
    sim.control("touch 1000 1000");
    EXPECT_TRUE(waitFor([&] { return draw->scene().queued() > before; }));
    sim.control("release");
    delete draw;
    EXPECT_EQ(controllerRange(), kCalibrated);
}

TEST_F(CalibrationTest, TheCoordinatePagesButtonCalibratesAndShowsTheNewRange) {
    h.find<CKVColorButton>(res::kIdParameters)->click();
    auto& para = *static_cast<CKVParaDlg*>(h.window().pages().parameters);
    CKVParaParentDlg* coordinate = para.page(params::Generation::Current, 8);
    ASSERT_NE(coordinate, nullptr);
    bool scripted = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(waitFor([] { return CKVCalibrationDlg::running() != nullptr; }));
        CKVCalibrationDlg& w = *CKVCalibrationDlg::running();
        holdBothTargets(w);
        hold(w, 600, 1450, 1000);
        h.advance(10);
        scripted = true;
    });
    control<QPushButton>(coordinate, 450)->click();
    EXPECT_TRUE(scripted);
    EXPECT_EQ(control<QLabel>(coordinate, 330)->text(), "53");
    EXPECT_EQ(control<QLabel>(coordinate, 331)->text(), "1997");
    EXPECT_EQ(control<QLabel>(coordinate, 332)->text(), "106");
    EXPECT_EQ(control<QLabel>(coordinate, 333)->text(), "1938");
    EXPECT_TRUE(h.context().calibrationPending);
    EXPECT_EQ(controllerRange(), kCalibrated);
}

TEST_F(CalibrationTest, ATouchOfNineTenthsOfASecondDoesNotCount) {
    const bool ok = calibrate([&](CKVCalibrationDlg& w) {
        ASSERT_TRUE(lower(w, 150, 200));
        h.advance(500);
        EXPECT_EQ(w.run().message(), "Touch down. Please Wait...");
        h.advance(400);
        sim.control("release");
        ASSERT_TRUE(waitFor([&] { return w.run().samples() == 0; }));
        EXPECT_EQ(w.run().phase(), calibration::kFirstTarget);
        EXPECT_EQ(w.run().message(), "Please click red target.");
        QTest::keyRelease(&w, Qt::Key_Escape);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(controllerRange(), kSaved);
}

TEST_F(CalibrationTest, AFailingCheckPointAsksAndEscapePutsTheSavedRangeBack) {
    const bool ok = calibrate([&](CKVCalibrationDlg& w) {
        holdBothTargets(w);
        EXPECT_EQ(controllerRange(), kCalibrated);
        hold(w, 650, 1434, 1000);
        EXPECT_EQ(w.run().phase(), calibration::kQuestion);
        auto* yes = control<QPushButton>(&w, kIdCalibrationYes);
        auto* no = control<QPushButton>(&w, kIdCalibrationNo);
        ASSERT_TRUE(yes && no);
        EXPECT_FALSE(yes->isVisible());
        h.advance(50);
        EXPECT_TRUE(yes->isVisible());
        EXPECT_TRUE(no->isVisible());
        EXPECT_EQ(yes->text(), "Yes");
        EXPECT_EQ(no->text(), "No");
        SnapshotRun::save(w, pictureFolder() + "/calibration-question.png");
        QTest::keyRelease(&w, Qt::Key_Escape);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(controllerRange(), kSaved);
}

TEST_F(CalibrationTest, NoStartsOverAndYesKeepsTheSecondRange) {
    const bool ok = calibrate([&](CKVCalibrationDlg& w) {
        holdBothTargets(w);
        hold(w, 650, 1434, 1000);
        h.advance(50);
        control<QPushButton>(&w, kIdCalibrationNo)->click();
        EXPECT_EQ(w.run().phase(), calibration::kFirstTarget);
        hold(w, 100, 100, 1200);
        hold(w, 1900, 1900, 1200);
        hold(w, 700, 1434, 1000);
        h.advance(50);
        control<QPushButton>(&w, kIdCalibrationYes)->click();
        h.advance(10);
    });
    EXPECT_TRUE(ok);
    // hx = hy = 1800 × 5 / 90 = 100; Y mirrored
    EXPECT_EQ(controllerRange(), (Range{0, 2000, 47, 2047}));
}

TEST_F(CalibrationTest, TheTargetsOnTheScreen) {
    calibrate([&](CKVCalibrationDlg& w) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        pump(10);
        const QString path = SnapshotRun::save(w, pictureFolder() + "/calibration-targets.png");
        QImage img(path);
        ASSERT_FALSE(img.isNull());
        // The first target: red at its centre, at 5 % of the active area from the top left.
        const QPoint c = w.targetCentre();
        EXPECT_EQ(c, QPoint(w.width() * 5 / 100, w.height() * 5 / 100));
        const QColor centre = img.pixelColor(c);
        EXPECT_GT(centre.red(), 200);
        EXPECT_LT(centre.green(), 60);
        EXPECT_EQ(img.pixelColor(c + QPoint(5, 0)), QColor(Qt::white));        // the white ring
        EXPECT_EQ(img.pixelColor(c + QPoint(20, 20)), QColor(224, 224, 224));  // active area
        hold(w, 150, 200, 1000);
        pump(10);
        const QImage second(
            SnapshotRun::save(w, pictureFolder() + "/calibration-second-target.png"));
        ASSERT_FALSE(second.isNull());
        const QPoint c2 = w.targetCentre();
        EXPECT_EQ(c2, QPoint(w.width() * 95 / 100, w.height() * 95 / 100));
        EXPECT_GT(second.pixelColor(c2).red(), 200);
        EXPECT_EQ(second.pixelColor(c), QColor(224, 224, 224));  // the first one is gone
        QTest::keyRelease(&w, Qt::Key_Escape);
    });
}

TEST_F(CalibrationTest, AHeldFingerFromTheSimulatorCounts) {
    const bool ok = calibrate([&](CKVCalibrationDlg& w) {
        // A short touch first, once the reports are known to arrive; it does not count.
        ASSERT_TRUE(lower(w, 150, 200));
        sim.control("release");
        ASSERT_TRUE(waitFor([&] { return w.run().samples() == 0; }));
        // kvsim holds the finger for 1.5 s of real time; the program's clock follows.
        sim.control("hold 150 200 1500");
        ASSERT_TRUE(waitFor([&] { return w.run().samples() > 0; }));
        QElapsedTimer t;
        t.start();
        qint64 followed = 0;
        while (w.run().phase() == calibration::kFirstTarget && t.elapsed() < 5000) {
            pump(1);
            const qint64 now = t.elapsed();
            h.advance(int(now - followed));
            followed = now;
        }
        EXPECT_EQ(w.run().phase(), calibration::kSecondTarget);
        EXPECT_EQ(w.run().extremes().xMin, 150u);
        EXPECT_EQ(w.run().extremes().yMin, 200u);
        QTest::keyRelease(&w, Qt::Key_Escape);
    });
    EXPECT_FALSE(ok);
}

TEST_F(CalibrationTest, AControllerLostMidwayClosesTheWindowAndItsRangeGoesBackOnReturn) {
    const bool ok = calibrate([&](CKVCalibrationDlg& w) {
        holdBothTargets(w);
        EXPECT_EQ(controllerRange(), kCalibrated);
        // Stored, so that the controller comes back with the new range and only the program
        // can put the old one back.
        uint8_t status = 0;
        ASSERT_EQ(table().FlushParameter(h.context().access.handle, &status), 1);
        sim.control("unplug");
        ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(CKVCalibrationDlg::running(), nullptr);
    sim.control("plug");
    ASSERT_TRUE(waitFor([&] {
        return h.context().binder.device != KV_NO_DEVICE && !h.text(res::kIdMasterText).isEmpty();
    }));
    EXPECT_EQ(controllerRange(), kSaved);
    EXPECT_TRUE(h.prompts.shown.empty());
}

TEST_F(CalibrationTest, AControllerThatReturnsUnwritableIsReportedNotRestored) {
    calibrate([&](CKVCalibrationDlg& w) {
        holdBothTargets(w);
        uint8_t status = 0;
        ASSERT_EQ(table().FlushParameter(h.context().access.handle, &status), 1);
        sim.control("unplug");
        ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
    });
    sim.control("reject-opcode 0xF6");  // no parameter command is answered any more
    sim.control("plug");
    ASSERT_TRUE(waitFor([&] { return !h.text(res::kIdMasterText).isEmpty(); }));
    ASSERT_FALSE(h.prompts.shown.empty());
    EXPECT_EQ(h.prompts.shown.front().text, kRangeNotRestoredFailed);
    EXPECT_EQ(h.prompts.shown.front().icon, PromptIcon::Warning);
    sim.control("clear");
    // Told once: a later refresh does not try again.
    h.prompts.shown.clear();
    h.find<CKVColorButton>(res::kIdRefresh)->click();
    pump(10);
    EXPECT_TRUE(h.prompts.shown.empty());
}

TEST_F(CalibrationTest, AControllerRefusingThePreSetupGetsNoWindow) {
    sim.control("reject-opcode 0xF6");
    ASSERT_TRUE(
        waitFor([&] { return table().CalibrationPreSetup(h.context().access.handle) == 0; }));
    EXPECT_FALSE(RunCalibration(h.context(), record, 5, &h.window()));
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_EQ(h.prompts.shown[0].text, "Pre calibration initial failed.");
    EXPECT_EQ(h.prompts.shown[0].caption, "Pre calibration initial failed.");
    EXPECT_EQ(h.prompts.shown[0].icon, PromptIcon::Error);
    EXPECT_EQ(CKVCalibrationDlg::running(), nullptr);
    EXPECT_FALSE(touchRouting().calibrationCapture);
}

TEST_F(CalibrationTest, TouchReportsBeyondTheScaleAreClamped) {
    calibrate([&](CKVCalibrationDlg& w) {
        hold(w, 5000, 65535, 1000);  // 0xFFFF must not pass for a release
        EXPECT_EQ(w.run().phase(), calibration::kSecondTarget);
        EXPECT_EQ(w.run().extremes().xMax, 2047u);
        EXPECT_EQ(w.run().extremes().yMax, 2047u);
        QTest::keyRelease(&w, Qt::Key_Escape);
    });
    EXPECT_EQ(controllerRange(), kSaved);
}

}  // namespace
}  // namespace kv::shell::testing
