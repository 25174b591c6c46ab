// The program as a technician drives it on an X display, with and without a window manager:
// the pointer and the keys are real X events (xdotool), what the display shows is read back
// from the X server. Hint popups under the pointer, hints over buttons, sliders and
// switches, the keyboard in the full-screen windows, and a message box that belongs to the
// main window. Each test leaves a picture of what it ends on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "calibration/calibration_dialog.h"
#include "hints/tip_controls.h"
#include "hints/tip_popup.h"
#include "pages/diag/build_window.h"
#include "pages/diag/diag_page.h"
#include "pages/diag/noise_panel.h"
#include "pages/diag/reference_panel.h"
#include "pages/params/para_page.h"
#include "qt/qt_prompts.h"
#include "resources/diag_ids.h"
#include "resources/resource_ids.h"
#include "sim_fixture.h"
#include "widgets/color_button.h"
#include "windows/draw_window.h"
#include "windows/view3d_window.h"

namespace kv::shell::testing {
namespace {

using namespace kv::res;

QString windowManager() {
    return qEnvironmentVariable("KV_TEST_WINDOW_MANAGER");
}

// Runs xdotool with these arguments; its standard output.
QString xdotool(const QStringList& arguments) {
    QProcess p;
    p.start("xdotool", arguments);
    p.waitForFinished(10000);
    EXPECT_EQ(p.exitCode(), 0) << "xdotool " << arguments.join(' ').toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void pointerTo(QPoint global) {
    xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
    pump();
}

void pointerTo(const QWidget* w) {
    pointerTo(w->mapToGlobal(w->rect().center()));
}

void click() {
    xdotool({"click", "1"});
    pump();
}

void key(const QString& name) {
    xdotool({"key", name});
    pump();
}

// The window that has the X input focus now.
WId xFocus() {
    return xdotool({"getwindowfocus", "-f"}).toULongLong();
}

// What the X server shows in this rectangle of the screen, saved as name in the test's
// picture folder; the number of colours in it.
int picture(const QRect& area, const QString& name) {
    pump();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                      area.width(), area.height());
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR", QDir::tempPath()) + "/x11-" +
                        (windowManager().isEmpty() ? QString("no_wm") : windowManager());
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
    std::printf("picture: %s\n", qPrintable(path));
    const QImage image = shot.toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

class X11Input : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        testApp();
        if (windowManager().isEmpty()) return;
        // The manager is ready once it frames a window mapped after its start.
        bool framed = false;
        for (int attempt = 0; attempt < 20 && !framed; ++attempt) {
            QWidget probe;
            probe.resize(100, 100);
            probe.show();
            framed = waitFor(
                [&] { return probe.frameGeometry().topLeft() != probe.geometry().topLeft(); }, 500);
        }
        ASSERT_TRUE(framed) << "the window manager frames no window";
    }
    void SetUp() override {
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "no xdotool (scripts/bootstrap installs it)";
        ASSERT_TRUE(sim.startHid(controller()));
    }
    virtual std::vector<std::string> controller() const { return {"slaves=0"}; }
    // The program with a controller, its window on the screen and in front.
    void start(Prompts* prompts = nullptr) {
        h = std::make_unique<ShellHarness>(libraryPath(), prompts);
        h->start();
        ASSERT_NE(h->context().binder.device, KV_NO_DEVICE);
        ASSERT_TRUE(waitFor([&] { return h->window().windowHandle()->isExposed(); }));
        h->window().raise();
        h->window().activateWindow();
        waitFor([&] { return h->window().isActiveWindow(); }, 2000);
    }
    CQTXUtilityDlg& window() { return h->window(); }
    QRect windowArea() { return window().frameGeometry(); }
    void openPage(int button) {
        h->find<CKVColorButton>(button)->click();
        pump();
    }
    // Shows the Parameters page's tab with this title; its page.
    QWidget* paramTab(const QString& title) {
        auto& para = *static_cast<CKVParaDlg*>(window().pages().parameters);
        auto* tabs = para.findChild<QTabWidget*>();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == title) tabs->setCurrentIndex(i);
        h->advance(20);  // the hints are set up by a timer
        QWidget* page = para.page(para.generation(), para.currentPage());
        EXPECT_TRUE(page && page->isVisible()) << "no tab " << title.toStdString();
        return page;
    }
    HintPopups& hints() { return window().hints(); }
    CKVDiagDlg& diag() { return *static_cast<CKVDiagDlg*>(window().pages().diagnostic); }

    SimulatedController sim;
    std::unique_ptr<ShellHarness> h;
};

// A field's popups cover its neighbours: clicking "Up debouncing :" and then "Down
// debouncing :" just above it puts the pointer on the feature popup.
TEST_F(X11Input, ThePointerOnAHintPopupHidesThePopupsAndLeavesThePageUsable) {
    start();
    openPage(kIdParameters);
    QWidget* finger = paramTab("Finger");
    auto* up = control<QLineEdit>(finger, 526);
    auto* down = control<QLineEdit>(finger, 525);
    pointerTo(up);
    click();
    ASSERT_TRUE(waitFor([&] { return hints().featureA->isVisible(); }));
    const QPoint onDown = down->mapToGlobal(down->rect().center());
    ASSERT_TRUE(hints().featureA->geometry().contains(window().mapFromGlobal(onDown)))
        << "the popup does not cover the field above";

    pointerTo(onDown);
    EXPECT_TRUE(waitFor([&] { return !hints().featureA->isVisible(); }));
    EXPECT_FALSE(hints().sideEffectA->isVisible());
    for (QWidget* w : std::initializer_list<QWidget*>{
             window().pages().parameters, h->find(kIdParameters), h->find(kIdDiagnostic),
             h->find(kIdMasterText), finger, up, down})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    // The page goes on: the field under the pointer takes a click and shows its own hints.
    xdotool({"mousemove_relative", "--sync", "--", "1", "0"});
    click();
    EXPECT_TRUE(waitFor([&] { return down->hasFocus() && hints().featureA->isVisible(); }));
    EXPECT_GT(picture(windowArea(), "hint_popup_under_pointer"), 20)
        << "the window shows next to nothing";
}

TEST_F(X11Input, HintsShowOverButtonsSlidersAndSwitchPictures) {
    start();
    openPage(kIdParameters);
    QWidget* finger = paramTab("Finger");
    auto* minus = control<CKVMyTipButton>(finger, 450);
    auto* slider = control<CKVMyTipSlider>(finger, 504);
    ASSERT_NE(minus->featureId, 0);
    pointerTo(minus);
    EXPECT_TRUE(waitFor([&] {
        return hints().featureA->isVisible() && hints().featureA->firstId() == minus->featureId;
    })) << "no hint over \"Insensitive ( - )\"";
    pointerTo(slider->mapToGlobal(QPoint(slider->width() / 3, slider->height() / 2)));
    EXPECT_TRUE(waitFor([&] {
        return hints().featureA->isVisible() && hints().featureB->isVisible() &&
               hints().featureA->firstId() == slider->featureA;
    })) << "no hints over the sensitivity slider";
    picture(windowArea(), "hints_over_slider");

    QWidget* palm = paramTab("Palm");
    auto* palmSwitch = control<CKVMyTipBMP>(palm, 510);
    ASSERT_NE(palmSwitch->featureId, 0);
    pointerTo(palmSwitch);
    EXPECT_TRUE(waitFor([&] {
        return hints().featureA->isVisible() &&
               hints().featureA->firstId() == palmSwitch->featureId;
    })) << "no hint over the \"Palm Rejection :\" switch";
    picture(windowArea(), "hints_over_palm_switch");
}

// The screen is the window's: all of it without a window manager, all but the manager's
// panel (and the window's own frame) under one.
bool coversScreen(const QWidget& w) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (windowManager().isEmpty()) return w.geometry() == screen->geometry();
    return w.frameGeometry().contains(screen->availableGeometry());
}

std::string shownOn(const QWidget& w) {
    const auto text = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
               std::to_string(r.width()) + "x" + std::to_string(r.height());
    };
    return "frame " + text(w.frameGeometry()) + ", free screen " +
           text(QGuiApplication::primaryScreen()->availableGeometry());
}

// A full-screen window has the keyboard as soon as it is on the screen.
void expectKeyboard(QWidget* w) {
    EXPECT_TRUE(waitFor([&] { return w->isActiveWindow(); })) << "not the active window";
    EXPECT_TRUE(waitFor([&] { return xFocus() == w->winId(); }, 2000))
        << "the X input focus is elsewhere";
}

TEST_F(X11Input, TheThreeDViewTakesTheKeyboard) {
    start();
    openPage(kIdDiagnostic);
    control<QPushButton>(&diag(), kIdThreeDTool)->click();
    CQTXShowDlg& view = diag().threeDView();
    ASSERT_TRUE(waitFor([&] { return view.isVisible() && view.windowHandle()->isExposed(); }));
    // A captioned window at (0, 0) of the screen's size; a manager keeps its frame on the
    // screen and its panel free.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(waitFor([&] {
        return view.geometry().topLeft() == screen.topLeft() && view.width() == screen.width() &&
               (!windowManager().isEmpty() || view.height() == screen.height());
    })) << shownOn(view);
    expectKeyboard(&view);
    key("c");
    EXPECT_TRUE(waitFor([&] { return view.camera().flat; })) << "C did not reach the view";
    h->advance(10);
    picture(view.frameGeometry(), "view3d_after_c");
    key("Escape");
    EXPECT_TRUE(waitFor([&] { return !view.isVisible(); })) << "Escape did not close the view";
    EXPECT_TRUE(waitFor([&] { return window().isActiveWindow(); }))
        << "the main window did not get the keyboard back";
}

TEST_F(X11Input, TheDrawWindowTakesTheKeyboardAndCoversTheScreen) {
    start();
    window().openDrawWindow();
    QPointer<DrawWindow> draw = window().drawWindow();
    ASSERT_TRUE(draw);
    ASSERT_TRUE(waitFor([&] { return draw->windowHandle()->isExposed(); }));
    EXPECT_TRUE(
        waitFor([&] { return draw->geometry() == QGuiApplication::primaryScreen()->geometry(); }));
    expectKeyboard(draw);
    picture(draw->frameGeometry(), "draw_window_open");
    key("Escape");
    EXPECT_TRUE(waitFor([&] { return draw.isNull(); })) << "Escape did not close the window";
    EXPECT_TRUE(waitFor([&] { return window().isActiveWindow(); }))
        << "the main window did not get the keyboard back";
}

TEST_F(X11Input, TheNoisePatternCoversTheScreenAndTakesTheKeyboard) {
    start();
    openPage(kIdDiagnostic);
    control<QPushButton>(&diag(), kIdNoiseTool)->click();
    CScanNoiseDlg& noise = diag().noisePanel();
    control<QListWidget>(&noise, kIdPatternList)->setCurrentRow(3);
    control<QPushButton>(&noise, kIdTestStart)->click();
    CNoisePatternDlg& pattern = noise.patternWindow();
    ASSERT_TRUE(
        waitFor([&] { return pattern.isVisible() && pattern.windowHandle()->isExposed(); }));
    const QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_TRUE(waitFor([&] { return coversScreen(pattern); })) << shownOn(pattern);
    expectKeyboard(&pattern);
    picture(screen->geometry(), "noise_pattern");
    noise.cancel();
    for (int i = 0; i < 100 && noise.engine().running(); ++i) h->advance(100);
    EXPECT_FALSE(pattern.isVisible());
    EXPECT_TRUE(waitFor([&] { return window().isActiveWindow(); }))
        << "the main window did not get the keyboard back";
}

// A controller with a coordinate range to calibrate.
class X11Calibration : public X11Input {
    std::vector<std::string> controller() const override { return kCalibrationController; }
};

// The Coordinate page's calibration: Escape in its window ends the run.
TEST_F(X11Calibration, TheCalibrationWindowTakesTheKeyboard) {
    start();
    openPage(kIdParameters);
    auto& para = *static_cast<CKVParaDlg*>(window().pages().parameters);
    CKVParaParentDlg* coordinate = para.page(params::Generation::Current, 8);
    ASSERT_NE(coordinate, nullptr);
    bool escaped = false;
    QTimer::singleShot(0, [&] {
        const auto shown = [] {
            CKVCalibrationDlg* w = CKVCalibrationDlg::running();
            return w && w->isVisible() && w->windowHandle()->isExposed();
        };
        if (!waitFor(shown)) {
            ADD_FAILURE() << "no calibration window";
            return;
        }
        CKVCalibrationDlg& w = *CKVCalibrationDlg::running();
        expectKeyboard(&w);
        picture(w.frameGeometry(), "calibration_open");
        key("Escape");
        escaped = waitFor([&] { return !w.isVisible(); });
        if (!escaped) w.reject();
    });
    control<QPushButton>(coordinate, 450)->click();
    EXPECT_TRUE(escaped) << "Escape did not reach the calibration";
    EXPECT_TRUE(waitFor([&] { return window().isActiveWindow(); }))
        << "the main window did not get the keyboard back";
}

// A controller with environment references and none built yet.
class X11Reference : public X11Input {
    std::vector<std::string> controller() const override { return kQuietReferenceController; }
};

// The cover over the screen while a reference is built: Escape in it cancels the build.
TEST_F(X11Reference, TheEnvironmentReferenceCoverTakesTheKeyboard) {
    start();
    openPage(kIdDiagnostic);
    control<QPushButton>(&diag(), kIdReferenceTool)->click();
    CKVFactoryBaseDlg& panel = diag().referencePanel();
    auto* startButton = control<QPushButton>(&panel, kIdReferenceStart);
    for (int i = 0; i < 40 && !startButton->isEnabled(); ++i) h->advance(500);
    ASSERT_TRUE(startButton->isEnabled());
    startButton->click();
    CKVBuildWindow& cover = panel.builderWindow();
    ASSERT_TRUE(waitFor([&] { return cover.isVisible() && cover.windowHandle()->isExposed(); }));
    expectKeyboard(&cover);
    picture(cover.frameGeometry(), "reference_cover");
    key("Escape");
    EXPECT_TRUE(waitFor([&] {
        h->advance(10);
        return !cover.builder().running();
    })) << "Escape did not cancel the build";
}

// "Get Raw Count Failed." after an unplug during the noise test: the box is the main
// window's, centred on it, moves with it and goes with a click on its button.
TEST_F(X11Input, AMessageBoxBelongsToTheMainWindow) {
    QtPrompts prompts;
    start(&prompts);
    openPage(kIdDiagnostic);
    control<QPushButton>(&diag(), kIdNoiseTool)->click();
    CScanNoiseDlg& noise = diag().noisePanel();
    control<QListWidget>(&noise, kIdPatternList)->setCurrentRow(0);

    bool seen = false, clicked = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        if (seen || !box || !box->windowHandle()->isExposed()) return;
        seen = true;
        watch.stop();
        waitFor([] { return false; }, 300);  // the manager's last moves
        EXPECT_EQ(box->text(), "Get Raw Count Failed.");
        EXPECT_EQ(box->parentWidget(), &window());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        const QPoint offset = box->frameGeometry().center() - windowArea().center();
        EXPECT_LE(offset.manhattanLength(), 24) << offset.x() << "," << offset.y();

        const QPoint before = window().pos(), boxBefore = box->pos();
        xdotool({"windowmove", QString::number(window().winId()),
                 QString::number(window().x() - 60), QString::number(window().y() + 40)});
        EXPECT_TRUE(waitFor([&] { return window().pos() != before; })) << "the window did not move";
        const QPoint moved = window().pos() - before;
        EXPECT_TRUE(waitFor([&] { return box->pos() == boxBefore + moved; }))
            << "the box stayed behind";
        EXPECT_GT(picture(windowArea().united(box->frameGeometry()), "message_box_on_window"), 20);

        QAbstractButton* ok = box->button(QMessageBox::Ok);
        pointerTo(ok);
        click();
        clicked = waitFor([&] { return !box->isVisible(); });
        if (!clicked) box->done(0);
    });
    watch.start();

    control<QPushButton>(&noise, kIdTestStart)->click();
    h->advance(500);
    sim.control("unplug");
    ASSERT_TRUE(waitFor(
        [&] {
            h->advance(100);
            return seen && !noise.engine().running();
        },
        15000))
        << "no message box";
    EXPECT_TRUE(clicked) << "a click on OK did not close the box";
    sim.control("plug");
    EXPECT_TRUE(waitFor(
        [&] {
            h->advance(100);
            return !h->text(kIdMasterText).isEmpty();
        },
        15000));
    picture(windowArea(), "message_box_gone_after_replug");
}

}  // namespace
}  // namespace kv::shell::testing
