// Pictures of the Diagnostic page on a virtual X display: the open/short panel after a
// passing and after a failing run, and the noise panel after a run, each checked for what
// the drawing must show. The pictures stay in build/screenshots.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include "app/snapshot_run.h"
#include "pages/diag/diag_page.h"
#include "pages/diag/noise_panel.h"
#include "pages/diag/scan_panel.h"
#include "picture_checks.h"
#include "resources/diag_ids.h"
#include "resources/resource_ids.h"
#include "sim_fixture.h"
#include "widgets/color_button.h"

namespace kv::shell::testing {
namespace {

using namespace kv::res;

bool red(QColor c) {
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}
bool blue(QColor c) {
    return c.blue() > 200 && c.red() < 60 && c.green() < 60;
}
bool green(QColor c) {
    return c.green() > 150 && c.red() < 60 && c.blue() < 60;
}

class DiagScreenshot : public ::testing::Test {
  protected:
    void open(const std::vector<std::string>& settings) {
        ASSERT_TRUE(sim.startHid(settings));
        h.start();
        h.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window()));
        h.find<CKVColorButton>(kIdDiagnostic)->click();
        pump(5);
    }
    CKVDiagDlg& page() { return *static_cast<CKVDiagDlg*>(h.window().pages().diagnostic); }
    QPushButton* button(QWidget* panel, int id) { return control<QPushButton>(panel, id); }
    void runOpenShort() {
        auto& scan = page().openShortPanel();
        for (int i = 0; i < 100 && !button(&scan, kIdTestStart)->isEnabled(); ++i) h.advance(100);
        button(&scan, kIdTestStart)->click();
        for (int i = 0; i < 600 && scan.engine().busy(); ++i) h.advance(20);
        ASSERT_FALSE(scan.engine().busy());
    }
    // The picture of the main window and the panel's rectangle in it.
    QImage take(const QString& name, QWidget& panel, QRect& inWindow) {
        pump(10);
        const QString path = SnapshotRun::save(h.window(), pictureFolder() + "/" + name);
        EXPECT_FALSE(path.isEmpty());
        inWindow = QRect(panel.mapTo(&h.window(), QPoint(0, 0)), panel.size());
        return QImage(path);
    }

    SimulatedController sim;
    ShellHarness h;
};

TEST_F(DiagScreenshot, OpenShortPassed) {
    open({"slaves=0", "matrix.rows=10", "matrix.columns=14"});
    runOpenShort();
    QRect r;
    const QImage img = take("diagnostic_open_short_pass.png", page().openShortPanel(), r);
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(countPixels(img, r, green), 500);  // the frame and the node outlines
    // The PASS label is the only red-free green picture; no node is red.
    const auto& l = page().openShortPanel().layout();
    EXPECT_EQ(countPixels(img,
                          QRect(r.topLeft() + QPoint(l.left - l.cell / 2, l.top - l.cell / 2),
                                QSize(l.cell * l.columns, l.cell * l.rows)),
                          red),
              0);
}

TEST_F(DiagScreenshot, OpenShortFailedOnAColumn) {
    open({"slaves=0", "matrix.rows=10", "matrix.columns=14", "matrix.open_drivers=6"});
    runOpenShort();
    QRect r;
    const QImage img = take("diagnostic_open_short_fail.png", page().openShortPanel(), r);
    ASSERT_FALSE(img.isNull());
    const auto& l = page().openShortPanel().layout();
    // Red nodes down column 6 only.
    const QPoint origin = r.topLeft();
    auto column = [&](int c) {
        return QRect(origin + QPoint(l.left + c * l.cell - l.radius, l.top - l.radius),
                     QSize(2 * l.radius, l.cell * (l.rows - 1) + 2 * l.radius));
    };
    EXPECT_GT(countPixels(img, column(6), red), 10 * l.radius);
    EXPECT_EQ(countPixels(img, column(3), red), 0);
}

TEST_F(DiagScreenshot, NoiseWithANoisyRow) {
    open({"slaves=0", "matrix.rows=10", "matrix.columns=14", "matrix.noisy_rows=4",
          "matrix.noisy_amplitude=20"});
    control<QPushButton>(&page(), kIdNoiseTool)->click();
    auto& noise = page().noisePanel();
    button(&noise, kIdTestStart)->click();
    for (int i = 0; i < 600 && noise.engine().running(); ++i) h.advance(100);
    ASSERT_FALSE(noise.engine().running());
    QRect r;
    const QImage img = take("diagnostic_noise.png", noise, r);
    ASSERT_FALSE(img.isNull());
    // Row 4 grades normal or noisy (blue or red), the rest best (white).
    EXPECT_GT(countPixels(img, r, blue) + countPixels(img, r, red), 14 * 20);
}

}  // namespace
}  // namespace kv::shell::testing
