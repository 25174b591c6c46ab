// The shared pieces of the diagnostic tools as tables: the frame copied out of the raw-array
// record, the orientation flags and flip code, the environment-reference rule, the
// open/short layout (transposed placement, cell size) and the picture of a failed column.
#include "diagnostics/diagnostic_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "diagnostics/frame.h"
#include "diagnostics/render/matrix_drawing.h"
#include "kvsim_process.h"

namespace kv::diag {
namespace {

TEST(FrameCopy, ViewsOfTheRecord) {
    // E = 2, G = 3, F = 1: per row 3 mutual, 1 sector, 1 self word.
    int16_t mutual[6] = {1, 2, 3, 4, 5, -1};
    int16_t sector[2] = {7, 8};
    int16_t self[2] = {9, 10};
    int16_t words[10] = {1, 2, 3, 7, 9, 4, 5, -1, 8, 10};
    KVRawArray rec{};
    rec.rows = 2;
    rec.mutualColumns = 3;
    rec.sectorColumns = 1;
    rec.mutual = mutual;
    rec.sector = sector;
    rec.self = self;
    rec.frame = words;
    rec.mutualCount = 6;
    rec.sectorCount = 2;
    rec.selfCount = 2;
    rec.frameCount = 10;
    const Frame f = Frame::copyOf(rec);
    EXPECT_EQ(f.geometry(), (Geometry{2, 3, 1, 2, 2}));
    EXPECT_EQ(f.mutual(1, 2), 65535);  // every value is an unsigned count
    EXPECT_EQ(f.sector(1, 0), 8);
    EXPECT_EQ(f.self(0), 9);
    EXPECT_EQ(f.words()[4], 9);
    EXPECT_EQ(f.words()[9], 10);
    // The copy outlives the record's next refresh.
    mutual[0] = 100;
    EXPECT_EQ(f.mutual(0, 0), 1);
}

TEST(FrameCopy, MissingArraysAreNoData) {
    int16_t mutual[2] = {5, 6};
    KVRawArray rec{};
    rec.rows = 1;
    rec.mutualColumns = 2;
    rec.sectorColumns = 1;
    rec.mutual = mutual;
    rec.mutualCount = 2;
    rec.sectorCount = 0;  // capabilities bit 3: no sector array
    rec.selfCount = 1;    // counted, but no array allocated
    const Frame f = Frame::copyOf(rec);
    EXPECT_EQ(f.geometry().sectorCount, 0);
    EXPECT_EQ(f.geometry().selfCount, 0);
    EXPECT_TRUE(f.sectorValues().empty());
    EXPECT_TRUE(f.selfValues().empty());
    EXPECT_EQ(f.mutualValues(), (std::vector<uint16_t>{5, 6}));
}

struct OrientationCase {
    const char* name;
    std::array<uint8_t, 8> features;
    CoordinateBits coordinate;
    bool exception;
    Orientation expected;
};
class Orientations : public ::testing::TestWithParam<OrientationCase> {};
TEST_P(Orientations, FlagsAndFlipCode) {
    const auto& c = GetParam();
    EXPECT_EQ(deriveOrientation(c.features, c.coordinate, c.exception), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Orientations,
    ::testing::Values(
        OrientationCase{"Plain", {}, {}, false, {}},
        OrientationCase{"FeatureBits",
                        {0x02, 0x01, 0x10, 0, 0, 0, 0, 0},
                        {},
                        false,
                        {true, true, true, true, false, false}},
        // Swap set and not transposed: effective swap.
        OrientationCase{
            "SwapOnly", {}, {0, 0, 1, 0}, false, {false, false, false, true, false, false}},
        // (2X + Y) = 3 with mounting 1 (T = 2): code 1.
        OrientationCase{"InvertBothMounting1",
                        {},
                        {1, 1, 0, 1},
                        false,
                        {false, false, false, false, true, false}},
        // Mounting 3 (T = 1), no inversion: code 1.
        OrientationCase{
            "Mounting3", {}, {0, 0, 0, 3}, false, {false, false, false, false, true, false}},
        // Feature byte 5 bit 3 without swap flips with k = 2: code 0 ^ 2.
        OrientationCase{"Byte5Bit3",
                        {0, 0, 0, 0, 0, 0x08, 0, 0},
                        {},
                        false,
                        {false, false, false, false, false, true}},
        // The exception list acts as feature byte 5 bit 3, here with swap: k = 1.
        OrientationCase{
            "ExceptionWithSwap", {}, {0, 0, 1, 0}, true, {false, false, false, true, true, false}},
        // Feature byte 5 bit 2 without swap: code ^ 1.
        OrientationCase{"Byte5Bit2",
                        {0, 0, 0, 0, 0, 0x04, 0, 0},
                        {},
                        false,
                        {false, false, false, false, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReferenceCase {
    const char* name;
    uint8_t byte4;
    uint16_t version;
    bool exception, allowed;
};
class ReferenceRule : public ::testing::TestWithParam<ReferenceCase> {};
TEST_P(ReferenceRule, Allowed) {
    const auto& c = GetParam();
    std::array<uint8_t, 8> f{};
    f[4] = c.byte4;
    EXPECT_EQ(environmentReferencesAllowed(f, c.version, c.exception), c.allowed);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceRule,
    ::testing::Values(ReferenceCase{"Version0", 1, 0, false, true},
                      ReferenceCase{"Version1", 1, 1, false, true},
                      ReferenceCase{"Version2", 1, 2, false, false},
                      ReferenceCase{"NotRead", 1, kNoEnvironmentVersion, false, false},
                      ReferenceCase{"Version0OnExceptionList", 1, 0, true, false},
                      ReferenceCase{"Version1OnExceptionList", 1, 1, true, true},
                      ReferenceCase{"Unsupported", 0, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenShortLayout, CellSizeAndPlacement) {
    const Geometry g{12, 16, 2, 24, 12};
    const OpenShortLayout l = openShortLayout(g, false, 725, 390, 100);
    EXPECT_EQ(l.left, 230);
    EXPECT_EQ(l.top, 35);
    EXPECT_EQ(l.cell, std::min((725 - 230) / 16, (390 - 35) / 12));
    EXPECT_EQ(l.radius, std::clamp(l.cell / 3, 3, 8));
    EXPECT_EQ(l.node(2, 3), QPoint(230 + 3 * l.cell, 35 + 2 * l.cell));
    // Transposed: E columns, G rows, mirrored placement.
    const OpenShortLayout t = openShortLayout(g, true, 725, 390, 100);
    EXPECT_EQ(t.columns, 12);
    EXPECT_EQ(t.rows, 16);
    EXPECT_EQ(t.node(0, 0), QPoint(t.right, t.bottom));
    EXPECT_EQ(t.node(2, 3), QPoint(t.right - 2 * t.cell, t.bottom - 3 * t.cell));
    // Small matrices keep the largest cell of 50; an empty one draws nothing.
    EXPECT_EQ(openShortLayout(Geometry{2, 3}, false, 725, 390, 100).cell, 50);
    EXPECT_FALSE(openShortLayout(Geometry{0, 3}, false, 725, 390, 100).valid());
}

TEST(OpenShortPicture, FailedColumnInRed) {
    const Geometry g{4, 5};
    FailMap map;
    map.reset(g);
    map.apply(kFaultColumn, 3);
    CheckResults results;
    results.passed.fill(true);
    results.passed[size_t(Check::Driver)] = false;
    const QImage img = openShortPicture(g, false, map, results);
    const OpenShortLayout l = openShortLayout(g, false, kPanelWidth, kPanelHeight, 100);
    auto isRed = [&](QPoint p) {
        const QColor c(img.pixel(p));
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(isRed(l.node(r, c)), c == 3) << r << "," << c;
}

TEST(ResultPicture, APlantedLinkOrFifoAtItsNameIsReplacedNotWrittenThrough) {
    kvtest::TempDir dir;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::string victim = dir.file("victim"), png = dir.file("KV_B_120000.png");
    std::ofstream(victim) << "precious";
    std::filesystem::create_symlink(victim, png);
    std::string error;
    ASSERT_TRUE(savePng(image, png, error)) << error;
    EXPECT_FALSE(std::filesystem::is_symlink(png));
    EXPECT_EQ(QImage(QString::fromStdString(png)).pixel(2, 2), QColor(Qt::red).rgb());
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    // A FIFO with no reader would hold a plain open for ever.
    const std::string bmp = dir.file("KV_B_120000.bmp");
    ASSERT_EQ(::mkfifo(bmp.c_str(), 0600), 0);
    ASSERT_TRUE(saveImage(image, bmp, "JPG", error)) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(bmp));
}

}  // namespace
}  // namespace kv::diag
