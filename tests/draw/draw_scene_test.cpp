// The draw test's scene on an image: coordinate conversion, the event ring, both modes and
// the sample-rate list.
#include "draw/draw_scene.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace kv::draw {
namespace {

// Checks the conversion from raw coordinates to pixels with tables of cases, and the drawing by
// reading pixels back from an image, so no window is opened. Points go into the scene through
// pointInput(), wait in a ring of limited size and reach the image when paint() is called; the
// tests call it themselves, since the wake callback only counts. One application object, made on
// first use and kept until the process ends, serves the drawing tests. Size and range have to be
// set before points are sent, because they decide where a point lands.
QGuiApplication& app() {
    // The application object keeps references to argc and argv, so these are static and live as
    // long as it does.
    static int argc = 1;
    static char name[] = "draw_scene_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication a(argc, argv);
    return a;
}

// The name becomes part of the test's name, for which GoogleTest accepts letters, digits and
// underscores.
struct RangeCase {
    const char* name;
    int type, product;
    uint16_t panelX, panelY;
    CoordinateRange expected;
};

class CoordinateRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CoordinateRangeTest, FollowsTheAttachmentAndSeries) {
    const RangeCase& c = GetParam();
    // Two rules show in the table. Some attachments have a fixed range whatever the panel says:
    // 4095 for types 2 and 4, 1023 for type 1 with product 9000. Otherwise the range is the
    // panel's size less one, as 2048 × 1024 gives 2047 and 1023.
    EXPECT_EQ(coordinateRange(c.type, c.product, c.panelX, c.panelY), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoordinateRangeTest,
    ::testing::Values(RangeCase{"DriverUsb", 2, 3500, 2048, 2048, {4095, 4095}},
                      RangeCase{"DriverSerial", 4, 9000, 2048, 2048, {4095, 4095}},
                      RangeCase{"VegaOnHid", 1, 9000, 2048, 2048, {1023, 1023}},
                      RangeCase{"PanelFields", 1, 3500, 2048, 1024, {2047, 1023}},
                      RangeCase{"LyraSerialPanel", 8, 6000, 4096, 4096, {4095, 4095}}),
    [](const auto& info) { return std::string(info.param.name); });

// One raw point and the pixel it must give under an orientation from 0 to 3, in quarter turns.
struct PixelCase {
    const char* name;
    int orientation;
    int x, y;
    QPoint expected;
};

class ToPixelTest : public ::testing::TestWithParam<PixelCase> {};

// A 1000 × 500 window over the range 0..4000 × 0..2000.
TEST_P(ToPixelTest, MapsEveryOrientation) {
    const PixelCase& c = GetParam();
    // Unrotated, 1000 * 1000 / 4000 is 250 and 500 * 500 / 2000 is 125. After a quarter turn the
    // raw y gives the pixel x, mirrored: 1000 - 250 is 750. The far end of the range gives the
    // full width and height, (1000, 500), one past the last pixel.
    EXPECT_EQ(toPixel(c.x, c.y, c.orientation, 1000, 500, {4000, 2000}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToPixelTest,
                         ::testing::Values(PixelCase{"Landscape", 0, 1000, 500, {250, 125}},
                                           PixelCase{"Rotated90", 1, 1000, 500, {750, 125}},
                                           PixelCase{"Rotated180", 2, 1000, 500, {750, 375}},
                                           PixelCase{"Rotated270", 3, 1000, 500, {250, 375}},
                                           PixelCase{"ProductsBeforeDivision", 0, 3, 3, {0, 0}},
                                           PixelCase{"FarCorner", 0, 4000, 2000, {1000, 500}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CornerCase {
    const char* name;
    int orientation;
    int x, y;
    QPoint expected;
};

class RotatedPanelTest : public ::testing::TestWithParam<CornerCase> {};

// A panel of 4095 × 1023 on a display turned to 1080 × 1920: the raw x axis runs along the
// window's height, so every corner of the panel lands on a corner of the window.
TEST_P(RotatedPanelTest, EachRawAxisIsScaledByItsOwnRange) {
    const CornerCase& c = GetParam();
    // Scaling by the wrong axis would show at once, as the two ranges differ by a factor of four.
    // The middle case also fixes the rounding: (1023 - 511) * 1080 / 1023 is 540.5 and gives 540,
    // while taking the rounded 539 from 1080 would give 541.
    EXPECT_EQ(toPixel(c.x, c.y, c.orientation, 1080, 1920, {4095, 1023}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RotatedPanelTest,
    ::testing::Values(CornerCase{"Quarter_FarCorner", 1, 4095, 1023, {0, 1920}},
                      CornerCase{"Quarter_Origin", 1, 0, 0, {1080, 0}},
                      CornerCase{"Quarter_Middle", 1, 2047, 511, {540, 959}},
                      CornerCase{"ThreeQuarters_FarCorner", 3, 4095, 1023, {1080, 0}},
                      CornerCase{"ThreeQuarters_Origin", 3, 0, 0, {0, 1920}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToPixel, AnEmptyRangeDoesNotDivideByZero) {
    // One axis has a range of zero and the other a negative one; both must give 0.
    EXPECT_EQ(toPixel(100, 100, 0, 800, 600, {0, -1}), QPoint(0, 0));
}

TEST(EventRing, HoldsNinetyNineEventsInOrder) {
    EventRing ring;
    for (int i = 0; i < 99; ++i) ASSERT_TRUE(ring.push({i, 0, 0, kTouching})) << i;
    // A full ring refuses the new event instead of overwriting the oldest, as the loop below still
    // finds events 0 to 98.
    EXPECT_FALSE(ring.push({99, 0, 0, kTouching}));
    DrawEvent e;
    for (int i = 0; i < 99; ++i) {
        ASSERT_TRUE(ring.pop(e));
        EXPECT_EQ(e.x, i);
    }
    // An empty ring answers false, which is how a reader knows it has taken everything.
    EXPECT_FALSE(ring.pop(e));
    EXPECT_TRUE(ring.push({7, 0, 0, kTouching}));  // the indices wrap
}

class DrawSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The application object has to exist before anything is painted with fonts, as in the
        // sample-rate tests.
        app();
        canvas = QImage(400, 400, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        scene.setSize(400, 400);
        // With 400 pixels over a range of 399, 100 * 400 / 399 is 100.25 and is cut to 100; the
        // other coordinates used in these tests come out unchanged in the same way.
        scene.setRange({399, 399});  // raw points are pixels
        scene.setWake([this] { ++wakes; });
    }
    QColor at(int x, int y) const { return canvas.pixelColor(x, y); }
    // The id indexes the colour table directly, so it must lie inside the table.
    static QColor of(int id) {
        return QColor(kPointColours[id].r, kPointColours[id].g, kPointColours[id].b);
    }

    DrawScene scene;
    QImage canvas;
    int wakes = 0;
};

TEST_F(DrawSceneTest, DrawModeJoinsTheDotsOfOnePointInItsColour) {
    // The low four bits of the first argument are the point's id and the high four its state: 0x11
    // is point 1 touching, 0x21 would be its release.
    scene.pointInput(0x11, 100, 100);
    scene.pointInput(0x11, 200, 100);
    EXPECT_EQ(wakes, 1);  // one wake until the window paints
    scene.paint(canvas);
    EXPECT_EQ(at(100, 100), of(1));
    EXPECT_EQ(at(200, 100), of(1));
    EXPECT_EQ(at(150, 100), of(1));  // the line between them
    // Ten pixels beside the line the canvas is still white, so the trace is a thin line and not a
    // filled area.
    EXPECT_EQ(at(150, 110), QColor(Qt::white));
}

TEST_F(DrawSceneTest, AReleaseEndsTheTraceSoTheNextTouchStartsAfresh) {
    scene.pointInput(0x12, 100, 100);
    scene.pointInput(0x22, 100, 100);
    scene.pointInput(0x12, 300, 100);
    scene.paint(canvas);
    // A release ends the trace but erases nothing: the first dot is still there.
    EXPECT_EQ(at(100, 100), of(2));
    EXPECT_EQ(at(300, 100), of(2));
    // Halfway between the two touches, where a line would run if the release had been ignored.
    EXPECT_EQ(at(200, 100), QColor(Qt::white));
}

// Leaving full screen with a finger down: the trace ends at the size change instead of
// joining the old position to the new one.
TEST_F(DrawSceneTest, ASizeChangeEndsTheOpenTraces) {
    scene.pointInput(0x11, 100, 100);
    scene.paint(canvas);
    scene.pointInput(0x11, 110, 110);  // queued at the old size, not drawn after the change
    scene.setSize(200, 200);
    // The new image starts blank, so anything found on it was drawn by the scene after the change.
    canvas = QImage(200, 200, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    scene.pointInput(0x11, 300, 300);  // now at (150, 150)
    scene.paint(canvas);
    EXPECT_EQ(at(150, 150), of(1));
    // The middle of the way from the old position to the new one at (150, 150).
    EXPECT_EQ(at(125, 125), QColor(Qt::white));
    // The queued point would land here if it were converted at the new size: 110 * 200 / 399 is
    // 55.
    EXPECT_EQ(at(55, 55), QColor(Qt::white));
    // Lands at x = 199, so the pixel checked at 175 lies on the line from 150.
    scene.pointInput(0x11, 398, 300);  // the new trace goes on
    scene.paint(canvas);
    EXPECT_EQ(at(175, 150), of(1));
}

TEST_F(DrawSceneTest, TheSameSizeAgainKeepsTheTrace) {
    scene.pointInput(0x11, 100, 100);
    scene.paint(canvas);
    // Setting a size that is already in force must not count as a change, or the line checked
    // below would be cut.
    scene.setSize(400, 400);
    scene.pointInput(0x11, 200, 100);
    scene.paint(canvas);
    EXPECT_EQ(at(150, 100), of(1));
}

TEST_F(DrawSceneTest, PointsWithIdTenOrMoreAreIgnored) {
    // The low digit A is 10, one beyond the highest accepted id; the caller is told by the false
    // result.
    EXPECT_FALSE(scene.pointInput(0x1A, 100, 100));
    EXPECT_TRUE(scene.pointInput(0x19, 200, 200));
    scene.paint(canvas);
    EXPECT_EQ(at(100, 100), QColor(Qt::white));
    EXPECT_EQ(at(200, 200), of(9));
}

TEST_F(DrawSceneTest, AFloodBeyondTheRingIsDroppedWithoutWrongLines) {
    // Nothing is painted during the loop, so the ring is never emptied: 99 of the 150 points fit
    // and 51 are dropped.
    for (int i = 0; i < 150; ++i) scene.pointInput(0x13, 10 + i * 2, 50);
    EXPECT_EQ(scene.queued(), 99u);
    EXPECT_EQ(scene.dropped(), 51u);
    scene.paint(canvas);
    // Painting has emptied the ring, so this release and the new touch after it are both accepted.
    scene.pointInput(0x23, 0, 0);
    scene.pointInput(0x13, 10, 300);
    scene.paint(canvas);
    EXPECT_EQ(at(10 + 98 * 2, 50), of(3));               // the last queued point
    EXPECT_EQ(at(10 + 120 * 2, 50), QColor(Qt::white));  // a dropped one
    EXPECT_EQ(at(10, 200), QColor(Qt::white));           // no line across the release
}

TEST_F(DrawSceneTest, TouchModeMovesOneDiscAndErasesTheOldOne) {
    scene.setMode(DrawScene::kTouch);
    scene.pointInput(0x14, 100, 100);
    scene.paint(canvas);
    EXPECT_EQ(at(100, 100), of(4));
    // 25 pixels below the centre, still inside a radius of 30.
    EXPECT_EQ(at(100, 125), of(4));  // diameter 60
    scene.pointInput(0x14, 300, 300);
    scene.paint(canvas);
    EXPECT_EQ(at(100, 100), QColor(Qt::white));
    EXPECT_EQ(at(300, 300), of(4));
    // In this mode a release removes the disc, where draw mode leaves the trace on the canvas.
    scene.pointInput(0x24, 300, 300);
    scene.paint(canvas);
    EXPECT_EQ(at(300, 300), QColor(Qt::white));
}

TEST_F(DrawSceneTest, ClearFillsWhite) {
    scene.pointInput(0x15, 100, 100);
    scene.paint(canvas);
    scene.clear();
    // clear() is given no image, so the white reaches the canvas with this paint.
    scene.paint(canvas);
    EXPECT_EQ(canvas.pixelColor(100, 100), QColor(Qt::white));
}

TEST_F(DrawSceneTest, SampleRateListsThePointsReportedThatSecond) {
    scene.setSampleRate(true);
    // The points lie at (300, 300), well away from the area read below, so their own marks cannot
    // be taken for text.
    for (int i = 0; i < 5; ++i) scene.pointInput(0x16, 300, 300);
    scene.paint(canvas);
    scene.sampleRateTick(canvas);
    // One pixel that is not white is enough, because the shape of the letters depends on the
    // installed font.
    bool text = false;
    for (int x = 40; x < 140; ++x)
        for (int y = 50; y < 70; ++y) text = text || at(x, y) != QColor(Qt::white);
    EXPECT_TRUE(text);
    // A quiet second clears the line.
    scene.sampleRateTick(canvas);
    // Fatal, so a failure stops at the first pixel instead of reporting up to 2000 of them.
    for (int x = 40; x < 140; ++x)
        for (int y = 50; y < 70; ++y) ASSERT_EQ(at(x, y), QColor(Qt::white)) << x << "," << y;
}

TEST_F(DrawSceneTest, ReportsAreCountedOnlyWhileTheDisplayIsOn) {
    for (int i = 0; i < 5; ++i) scene.pointInput(0x16, 300, 300);
    scene.setSampleRate(true);
    // The five reports came before the display was switched on, so this first tick has nothing to
    // list.
    scene.sampleRateTick(canvas);
    for (int x = 40; x < 140; ++x)
        for (int y = 50; y < 70; ++y) ASSERT_EQ(at(x, y), QColor(Qt::white));
}

}  // namespace
}  // namespace kv::draw
