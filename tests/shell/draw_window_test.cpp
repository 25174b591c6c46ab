// The draw test window against the simulated controller: touches from kvsim drawn where
// they belong, the modes and keys, the sample-rate list, the settings it keeps and its end
// when the main window closes.
#include "windows/draw_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include "resources/resource_ids.h"
#include "sim_fixture.h"
#include "widgets/color_button.h"
#include "windows/main_window.h"

namespace kv::shell::testing {
namespace {

using namespace kv::res;

// The expected colour comes from the drawing's own palette, so a palette change needs no edit
// here. The id indexes the table unchecked and must be one of its entries.
QColor colourOf(int id) {
    const draw::Rgb& c = draw::kPointColours[id];
    return QColor(c.r, c.g, c.b);
}

class DrawWindowTest : public ::testing::Test {
  protected:
    // The simulated controller has to be serving before h.start(), because the device must already
    // be bound when start returns. The hopping mode 2 set here is the value the closing test
    // expects to find read back.
    void SetUp() override {
        ASSERT_TRUE(sim.startHid({"slaves=0", "hopping.mode=2"}));
        h.start();
        ASSERT_NE(h.context().binder.device, KV_NO_DEVICE);
        ASSERT_TRUE(h.enabled(kIdDraw));
    }
    // Clicks Draw as a user would and hands back the window the main window holds, which is null
    // if none opened, so callers assert on it first. The result of the wait is dropped: if full
    // screen never arrives, the later size and pixel checks fail instead.
    DrawWindow* open() {
        h.find<CKVColorButton>(kIdDraw)->click();
        DrawWindow* w = h.window().drawWindow();
        // Full screen arrives from the window system after the window has shown.
        if (w) waitFor([w] { return w->canvas().size() == w->screen()->size(); });
        return w;
    }
    // Where a raw point lands in the window.
    QPoint pixel(DrawWindow* w, int x, int y) {
        // The result depends on the window's present size, so it has to be worked out after open()
        // has waited for full screen, and again if the window is resized.
        return draw::toPixel(x, y, 0, w->width(), w->height(), w->scene().range());
    }
    // Sends the press and the release as a pair, since a release alone is not taken as a
    // keystroke, as the Escape check further down shows.
    static void key(DrawWindow* w, Qt::Key k) {
        QTest::keyPress(w, k);
        QTest::keyRelease(w, k);
    }

    // Members are destroyed in reverse order, so the harness with its windows goes first while the
    // simulated controller is still there to answer it.
    SimulatedController sim;
    ShellHarness h;
};

TEST_F(DrawWindowTest, OpensFullScreenOnceAndDrawsAStrokeInItsPointsColour) {
    DrawWindow* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Korvanta Draw");
    EXPECT_TRUE(w->isFullScreen());
    EXPECT_EQ(w->scene().range(), (draw::CoordinateRange{4095, 4095}));
    // A second click while the window is open must return the same window and not create another.
    h.find<CKVColorButton>(kIdDraw)->click();
    EXPECT_EQ(h.window().drawWindow(), w);

    // The stroke runs level at raw y 2000 under id 1, so its middle at x 2000 must take colour 1,
    // while a point 1000 raw units lower must stay white.
    sim.control("stroke 400 2000 3600 2000 16 1");
    const QPoint mid = pixel(w, 2000, 2000);
    ASSERT_TRUE(waitFor([&] { return w->canvas().pixelColor(mid) == colourOf(1); }));
    EXPECT_EQ(w->canvas().pixelColor(pixel(w, 2000, 3000)), QColor(Qt::white));
    EXPECT_EQ(w->scene().dropped(), 0u);
}

TEST_F(DrawWindowTest, TouchModeShowsADiscThatFollowsTheFinger) {
    DrawWindow* w = open();
    ASSERT_NE(w, nullptr);
    key(w, Qt::Key_T);
    EXPECT_EQ(w->scene().mode(), draw::DrawScene::kTouch);
    sim.control("touch 1000 1000 2");
    const QPoint first = pixel(w, 1000, 1000);
    ASSERT_TRUE(waitFor([&] { return w->canvas().pixelColor(first) == colourOf(2); }));
    sim.control("touch 3000 3000 2");
    const QPoint second = pixel(w, 3000, 3000);
    ASSERT_TRUE(waitFor([&] { return w->canvas().pixelColor(second) == colourOf(2); }));
    // The old spot has to be white again: in this mode the disc moves with the finger and leaves
    // no trace, unlike a stroke in draw mode.
    EXPECT_EQ(w->canvas().pixelColor(first), QColor(Qt::white));
}

TEST_F(DrawWindowTest, SampleRateListsTheReportsOfTheLastSecond) {
    DrawWindow* w = open();
    ASSERT_NE(w, nullptr);
    key(w, Qt::Key_S);
    ASSERT_TRUE(w->scene().sampleRate());
    sim.control("stroke 3000 3000 3500 3500 25 0");
    // A stroke of 25 queues 26 reports, one more than its count. All of them have to be in before
    // the clock moves on, or the list would be drawn from a partial second.
    ASSERT_TRUE(waitFor([&] { return w->scene().queued() >= 26; }));
    h.advance(1000);
    bool text = false;
    // Looks for one non-white pixel in x 40 to 139, y 50 to 69, so it proves that something is
    // written there but not what. The stroke starts at about 73 % of both axes, well away from
    // this corner, and cannot be mistaken for text.
    for (int x = 40; x < 140 && !text; ++x)
        for (int y = 50; y < 70 && !text; ++y)
            text = w->canvas().pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(text);
}

TEST_F(DrawWindowTest, ClosingKeepsTheModeTheDisplayAndTheRestoredRectangle) {
    DrawWindow* w = open();
    ASSERT_NE(w, nullptr);
    key(w, Qt::Key_T);
    key(w, Qt::Key_S);
    // F has to come before setGeometry: the rectangle that is kept is the one the window has when
    // it is not full screen.
    key(w, Qt::Key_F);
    EXPECT_FALSE(w->isFullScreen());
    w->setGeometry(120, 130, 640, 480);
    // An Escape released without its press in this window does not close it.
    QTest::keyRelease(w, Qt::Key_Escape);
    EXPECT_EQ(h.window().drawWindow(), w);
    key(w, Qt::Key_Escape);
    // The window goes away through the event loop, not inside the key call, hence the wait. From
    // here on w is not used; the results are read from the settings and the routing.
    ASSERT_TRUE(waitFor([&] { return h.window().drawWindow() == nullptr; }));
    const Settings& s = h.context().settings;
    EXPECT_EQ(s.drawMode, 1);
    EXPECT_EQ(s.showSR, 1);
    // The settings hold edges, not a size: 120 + 640 = 760 on the right and 130 + 480 = 610 at the
    // bottom.
    EXPECT_EQ(s.drawRect, (SettingsRect{120, 130, 760, 610}));
    EXPECT_EQ(touchRouting().drawWindow.load(), nullptr);
    EXPECT_FALSE(touchRouting().drawWindowRunning);
    EXPECT_EQ(h.context().diagnostics.hoppingMode, 2);  // read back from the controller
}

TEST_F(DrawWindowTest, TheMainWindowClosingEndsARunningTest) {
    DrawWindow* w = open();
    ASSERT_NE(w, nullptr);
    // Nothing waits for this stroke, so reports may still be arriving when the main window closes.
    // The draw window must be gone as soon as close() returns, without further pumping.
    sim.control("stroke 400 400 3600 3600 50 0");
    h.window().close();
    EXPECT_EQ(h.window().drawWindow(), nullptr);
    EXPECT_EQ(touchRouting().drawWindow.load(), nullptr);
    EXPECT_TRUE(h.window().exited());
}

TEST_F(DrawWindowTest, F12SavesTheWindowAsPngAndReportsAFailure) {
    DrawWindow* w = open();
    ASSERT_NE(w, nullptr);
    const std::string file = h.folders.root().toStdString() + "/snap.png";
    // The harness answers the save dialog with this path, so no real dialog opens and the request
    // is recorded in saveDialogs.
    h.prompts.chosenSaveFile = file;
    key(w, Qt::Key_F12);
    ASSERT_EQ(h.prompts.saveDialogs.size(), 1u);
    EXPECT_EQ(h.prompts.saveDialogs[0].filterName, "PNG image");
    EXPECT_EQ(h.prompts.saveDialogs[0].pattern, "*.png");
    QImage saved(QString::fromStdString(file));
    EXPECT_EQ(saved.size(), w->size());

    // Points into folders this test does not create, so writing fails and the error box must
    // appear.
    h.prompts.chosenSaveFile = h.folders.root().toStdString() + "/missing/folder/snap.png";
    key(w, Qt::Key_F12);
    ASSERT_FALSE(h.prompts.shown.empty());
    EXPECT_EQ(h.prompts.shown.back().caption, "Save snapshot");
    EXPECT_EQ(h.prompts.shown.back().icon, PromptIcon::Error);
}

TEST_F(DrawWindowTest, TheMenuCarriesItsCommandsWithTheModeMarked) {
    DrawWindow* w = open();
    ASSERT_NE(w, nullptr);
    QStringList texts;
    for (QAction* a : w->menu()->actions()) texts << a->text();
    EXPECT_EQ(texts,
              (QStringList{"&Draw (Hot Key : D)", "&Touch (Hot Key : T)",
                           "&Sample Rate (Hot Key : S)", "&Clear (Hot Key : Space)",
                           "&Full Screen or Restore (Hot Key : F)", "&Exit (Hot Key : Esc)"}));
    EXPECT_TRUE(w->menu()->actions()[0]->isChecked());
    // Choosing the command from the menu must have the same effect as the T key and move the mark
    // from the first entry to the second.
    w->menu()->actions()[1]->trigger();
    EXPECT_EQ(w->scene().mode(), draw::DrawScene::kTouch);
    EXPECT_TRUE(w->menu()->actions()[1]->isChecked());
    EXPECT_FALSE(w->menu()->actions()[0]->isChecked());
}

// A picture of two traces and the sample-rate list, kept with the other screenshots.
TEST_F(DrawWindowTest, Picture) {
    DrawWindow* w = open();
    ASSERT_NE(w, nullptr);
    key(w, Qt::Key_S);
    sim.control("stroke 400 400 3600 3000 40 0");
    sim.control("stroke 3600 400 400 3600 40 1");
    // Two strokes of 40 queue 41 reports each, 82 together.
    ASSERT_TRUE(waitFor([&] { return w->scene().queued() >= 82; }));
    // The condition is never true, so this simply lets the event loop run for 100 ms and the
    // queued points get drawn.
    waitFor([] { return false; }, 100);
    h.advance(1000);
    const QImage picture = w->grab().toImage();
    // Checks each stroke at its end point. The two cross near the middle, where the colour would
    // depend on which was drawn last.
    EXPECT_EQ(picture.pixelColor(pixel(w, 3600, 3000)), colourOf(0));
    EXPECT_EQ(picture.pixelColor(pixel(w, 400, 3600)), colourOf(1));
    // The picture is written only when the variable is set; the checks above run either way.
    if (const char* dir = std::getenv("KV_SCREENSHOT_DIR")) {
        QDir().mkpath(dir);
        picture.save(QString(dir) + "/draw_window.png");
    }
}

}  // namespace
}  // namespace kv::shell::testing
