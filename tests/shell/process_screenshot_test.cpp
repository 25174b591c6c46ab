// Pictures of the Process List page on a virtual X display during and after a run against
// kvsim: the running faces and the state list while it works, the pass label at the end.
// The pictures stay in build/screenshots.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <map>

#include "app/snapshot_run.h"
#include "firmware/testing/firmware_file_builder.h"
#include "pages/process_page.h"
#include "picture_checks.h"
#include "resources/process_ids.h"
#include "resources/resource_ids.h"
#include "sim_fixture.h"
#include "simulated_image.h"

namespace kv::shell::testing {
namespace {

using namespace kv::res;

// Both pictures come from a single run, so the steps depend on their order: the settings file must
// be written before the load button is clicked, and the first picture must be taken while the run
// is still going.
TEST(ProcessScreenshots, DuringAndAfterARun) {
    SimulatedController sim;
    ASSERT_TRUE(
        sim.startHid({"slaves=0", "boot_letter=1", "boot_major=2", "boot_minor=7", "reset_ms=0"}));
    ShellHarness h;
    h.start();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    CQTXUtilityDlg& w = h.window();
    w.switchPage(4, true);
    auto& page = *static_cast<CKVProcDlg*>(w.pages().processList);
    const std::string fw = h.folders.root().toStdString() + "/fw.kvf";
    ASSERT_TRUE(firmware::testing::writeFile(
        fw, firmware::testing::programmingFile(kvtest::simulatedImage(40000, 2))));
    production::ProcessSetting s;
    s.firmwarePath = fw;
    s.resultFolder = h.folders.root().toStdString() + "/results";
    s.batchNumber = "SHOT";
    s.switches = production::kFirmwareBit | production::kParametersBit | production::kOpenShortBit |
                 production::kAutoSaveBit;
    const std::string ini = h.folders.root().toStdString() + "/station.ini";
    ASSERT_TRUE(production::writeProcessSetting(ini, s));
    h.prompts.chosenFile = ini;
    // The call is queued before the click because a modal dialog opened by that click would run
    // its own event loop and hold click() until it closes. The lambda can fire inside that loop
    // and accept the dialog. With no modal dialog up, the cast gives null and nothing happens.
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->accept();
    });
    control<QAbstractButton>(&page, kIdLoadSetting)->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    control<QAbstractButton>(&page, kIdStartProcess)->click();
    // Twenty steps of 10 move the run on by 200, which must leave it unfinished; the next
    // assertion checks that.
    for (int i = 0; i < 20; ++i) h.advance(10);
    ASSERT_TRUE(page.running());
    pump(10);
    const QString during = SnapshotRun::save(w, pictureFolder() + "/process-page-running.png");
    QImage img(during);
    ASSERT_FALSE(img.isNull());
    // Maps a control's corner into window coordinates, since the picture shows the whole window.
    // It looks the control up on every call, so the second picture is checked against the
    // positions of that moment.
    auto inWindow = [&](int id) {
        QWidget* c = control(&page, id);
        return QRect(c->mapTo(&w, QPoint(0, 0)), c->size());
    };
    EXPECT_EQ(dominant(img, inWindow(kIdStartProcess)), QColor(180, 180, 180));
    EXPECT_EQ(dominant(img, inWindow(kIdLoadSetting)), QColor(224, 224, 224));
    // Counting dark pixels shows that text is drawn in the list without tying the test to a font
    // or to exact wording.
    EXPECT_GT(
        countPixels(img, inWindow(kIdStateList),
                    [](QColor c) { return c.red() < 100 && c.green() < 100 && c.blue() < 100; }),
        50);

    // Waits for both the page and the window to finish. The cap of 18000 steps of 10 keeps a stuck
    // run from hanging the test; the assertion on running() then fails instead.
    for (int i = 0; i < 18000 && (page.running() || w.busy()); ++i) h.advance(10);
    h.advance(100);
    ASSERT_FALSE(page.running());
    pump(10);
    const QString after = SnapshotRun::save(w, pictureFolder() + "/process-page-passed.png");
    img = QImage(after);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(dominant(img, inWindow(kIdStartProcess)), QColor(34, 177, 76));
    // The pass label: green over most of the picture's middle.
    const QRect label = inWindow(kIdProcessPicture);
    // Takes half the label's width and a quarter of its height around the centre. A 200 by 80
    // label gives a 100 by 20 area starting 50 left of and 10 above the centre.
    const QRect middle(label.center() - QPoint(label.width() / 4, label.height() / 8),
                       QSize(label.width() / 2, label.height() / 4));
    EXPECT_EQ(dominant(img, middle), QColor(34, 177, 76));
    EXPECT_EQ(control<QListWidget>(&page, kIdStateList)->count(), 16);  // reload default
}

}  // namespace
}  // namespace kv::shell::testing
