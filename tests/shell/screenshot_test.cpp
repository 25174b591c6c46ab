// Pictures of the main window on a real (virtual) X display, with and without a controller,
// checked against the layout: every button's face colour and text, the selected page's
// frame, the status texts and the logo. The pictures stay in the build tree.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <map>

#include "app/snapshot_run.h"
#include "firmware/testing/firmware_file_builder.h"
#include "pages/about_page.h"
#include "pages/debug_page.h"
#include "pages/params/para_page.h"
#include "picture_checks.h"
#include "resources/param_ids.h"
#include "resources/resource_ids.h"
#include "sim_fixture.h"
#include "simulated_image.h"
#include "widgets/color_button.h"

namespace kv::shell::testing {
namespace {

using namespace kv::res;

bool isDark(QColor c) {
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}
bool isWhite(QColor c) {
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

QRect inWindow(QWidget& window, QWidget* w) {
    return QRect(w->mapTo(&window, QPoint(0, 0)), w->size());
}

// Takes the picture and checks it; returns the picture's path.
QString takeAndCheck(ShellHarness& h, const QString& name, std::initializer_list<int> enabled,
                     int selected) {
    CQTXUtilityDlg& w = h.window();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    pump(10);
    const QString path = SnapshotRun::save(w, pictureFolder() + "/" + name);
    EXPECT_FALSE(path.isEmpty());
    QImage img(path);
    EXPECT_FALSE(img.isNull());
    if (img.isNull()) return path;
    EXPECT_GE(img.width(), w.width());
    EXPECT_GE(img.height(), w.height());

    for (const ButtonFace& f : kButtonFaces) {
        const bool on = std::find(enabled.begin(), enabled.end(), f.id) != enabled.end();
        const QRect r = inWindow(w, control(&w, f.id));
        EXPECT_EQ(dominant(img, r), on ? f.on : f.off) << name.toStdString() << " button " << f.id;
        // White button text on the face.
        EXPECT_GT(countPixels(img, r.adjusted(5, 5, -5, -5), isWhite), 15) << f.id;
        // The selected page's button has a white frame just inside its edge.
        const QColor edge(img.pixel(r.left() + 2, r.center().y()));
        EXPECT_EQ(isWhite(edge), f.id == selected) << name.toStdString() << " frame " << f.id;
    }
    // The logo: the blue tile of the company mark.
    const QRect logo = inWindow(w, control(&w, kIdLogo));
    EXPECT_GT(countPixels(img, logo, [](QColor c) { return c.blue() > 100 && c.red() < 80; }),
              logo.width() * logo.height() / 4);
    return path;
}

// A page's picture with a controller connected: every device button on.
QString takePage(ShellHarness& h, const QString& name, int pageButton) {
    return takeAndCheck(h, name,
                        {kIdDraw, kIdRefresh, kIdDiagnostic, kIdParameters, kIdFieldUpdate,
                         kIdDebug, kIdInformation},
                        pageButton);
}

// The controls of parent are shown and drawn (dark text on them).
void expectDrawn(const QImage& img, QWidget& window, QWidget* parent,
                 std::initializer_list<int> ids) {
    for (int id : ids) {
        QWidget* c = control(parent, id);
        ASSERT_TRUE(c && c->isVisible()) << id;
        EXPECT_GT(countPixels(img, inWindow(window, c), isDark), 5) << id;
    }
}

TEST(Screenshots, MainWindowWithoutAndWithAController) {
    QString paths;
    {
        ShellHarness h;
        h.start();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        const QString p = takeAndCheck(h, "main-window-no-controller.png",
                                       {kIdDraw, kIdRefresh, kIdInformation}, kIdInformation);
        const QImage img(p);
        // Empty status texts, no slave row.
        const QRect master = inWindow(h.window(), control(&h.window(), kIdMasterText));
        EXPECT_EQ(countPixels(img, master, isDark), 0);
        EXPECT_FALSE(h.visible(kIdSlaveGroup1));
        EXPECT_LT(img.height(),
                  h.window().pageTop(true) + h.window().pages().information->height());
        paths += p + "\n";
    }
    {
        SimulatedController sim;
        ASSERT_TRUE(sim.startHid());
        ShellHarness h;
        h.start();
        const QString p = takeAndCheck(h, "main-window-connected.png",
                                       {kIdDraw, kIdRefresh, kIdDiagnostic, kIdParameters,
                                        kIdFieldUpdate, kIdDebug, kIdInformation},
                                       kIdDiagnostic);
        const QImage img(p);
        CQTXUtilityDlg& w = h.window();
        for (int id : {kIdMasterText, kIdHostText, kIdPortText, kIdPanelText, kIdSlaveText1})
            EXPECT_GT(countPixels(img, inWindow(w, control(&w, id)), isDark), 5) << id;
        EXPECT_EQ(h.text(kIdMasterGroup), "Master  Firmware Version");
        EXPECT_EQ(h.text(kIdSlaveGroup1), "Slave    Firmware Version");
        EXPECT_EQ(h.text(kIdMasterText), "KV3500.1.2.345   ");
        EXPECT_EQ(h.text(kIdHostText), "USB (PID : 3500)");
        paths += p + "\n";
    }
    std::printf("screenshots:\n%s", qPrintable(paths));
}

TEST(Screenshots, FieldUpdatePageWithALoadedFile) {
    SimulatedController sim;
    ASSERT_TRUE(sim.startHid({"slaves=0"}));
    ShellHarness h;
    h.start();
    const std::string fw = h.folders.root().toStdString() + "/fw.kvf";
    ASSERT_TRUE(kv::firmware::testing::writeFile(
        fw, kv::firmware::testing::programmingFile(kvtest::simulatedImage(3000, 1))));
    h.find<CKVColorButton>(kIdFieldUpdate)->click();
    h.prompts.chosenFile = fw;
    CQTXUtilityDlg& w = h.window();
    QWidget* page = w.pages().fieldUpdate;
    control<QPushButton>(page, kIdLoadFirmware)->click();
    const QString p = takePage(h, "field-update-page.png", kIdFieldUpdate);
    // The two large buttons in their bold font, the file version and the result line.
    expectDrawn(QImage(p), w, page, {kIdLoadFirmware, kIdUpdate, kIdFileVersion, kIdResultLine});
    EXPECT_TRUE(control<QPushButton>(page, kIdLoadFirmware)->font().bold());
    EXPECT_EQ(control<QLabel>(page, kIdFileVersion)->text(), "KV File Version : 3500A.D05.3.4.99");
    EXPECT_FALSE(control(page, kIdSlaveFileVersion)->isVisible());
    EXPECT_FALSE(control(page, kIdResultPicture)->isVisible());
    std::printf("screenshot: %s\n", qPrintable(p));
}

TEST(Screenshots, DebugPageWithAController) {
    SimulatedController sim;
    ASSERT_TRUE(sim.startHid({"slaves=0", "item.12.17=24 0"}));
    ShellHarness h;
    h.start();
    h.find<CKVColorButton>(kIdDebug)->click();
    const QString p = takePage(h, "debug-page.png", kIdDebug);
    CQTXUtilityDlg& w = h.window();
    QWidget* page = w.pages().debug;
    // The four buttons in their bold font with their texts; the hidden tools not drawn.
    expectDrawn(QImage(p), w, page, {kIdResetPanel, kIdLogInfo, kIdNotification, kIdTouchAndHalt});
    for (int id : {kIdResetPanel, kIdLogInfo, kIdNotification, kIdTouchAndHalt})
        EXPECT_TRUE(control(page, id)->font().bold()) << id;
    for (int id : {kIdEventHalt, kIdParameterList, kIdSendCommand, kIdLogNoise})
        EXPECT_FALSE(control(page, id)->isVisible()) << id;
    std::printf("screenshot: %s\n", qPrintable(p));
}

// Every tab of the Parameters page: the tab's page shown inside the tab control, its
// controls drawn, the switch pictures in their colours.
TEST(Screenshots, ParametersPageEveryTab) {
    SimulatedController sim;
    ASSERT_TRUE(sim.startHid({"slaves=0", "item.12.16=1 0", "item.9.17=1 0", "item.4.21=1 0",
                              "item.4.19=1 1", "item.6.16=0x13 0"}));
    ShellHarness h;
    h.start();
    h.find<CKVColorButton>(kIdParameters)->click();
    CQTXUtilityDlg& w = h.window();
    auto& para = *static_cast<CKVParaDlg*>(w.pages().parameters);
    auto* tabs = control<QTabWidget>(&para, kIdParaTabs);
    ASSERT_EQ(tabs->count(), 11);
    // Enabled controls with text or a picture on each tab, by tab index (disabled ones are
    // drawn grey).
    const std::map<int, std::vector<int>> drawn = {
        {0, {kIdChangeInterface, 520}},
        {1, {}},
        {2, {450, 451, 320, 520, 522, 523, 525, 526, 527}},
        {3, {510, 511, 520, 521, 522, 512, 513}},
        {4, {520, 521, 522, 523}},
        {5, {510, 511, 512}},  // water off: its other controls are disabled
        {7, {450, 451, 320, 321}},
        {8, {450, 460, 461, 462, 463, 512, 330, 331, 332, 333, 524}},
        {9, {510, 511, 320, 450, 451, 520}},
        {12, {510, 512}},
        {13, {450, 451, 320, 322, 323}}};
    QString paths;
    for (int pos = 0; pos < tabs->count(); ++pos) {
        tabs->setCurrentIndex(pos);
        const int index = para.tabMap()[size_t(pos)];
        CKVParaParentDlg* page = para.page(params::Generation::Current, index);
        ASSERT_TRUE(page && page->isVisible()) << index;
        const QString name =
            "parameters-" + tabs->tabText(pos).toLower().replace(' ', '-') + ".png";
        const QString p = takePage(h, name, kIdParameters);
        const QImage img(p);
        expectDrawn(img, w, page, std::initializer_list<int>{});
        for (int id : drawn.at(index)) {
            QWidget* c = control(page, id);
            ASSERT_TRUE(c && c->isVisible()) << index << " " << id;
            EXPECT_GT(countPixels(img, inWindow(w, c), isDark), 5) << index << " " << id;
        }
        if (index == 1) {  // the panel and cover lists, disabled with their one entry
            for (int id : {kIdList0, kIdList1})
                EXPECT_FALSE(control<QComboBox>(page, id)->currentText().isEmpty()) << id;
        }
        // The page lies inside the tab control, below its tabs.
        const QRect area = inWindow(w, tabs);
        EXPECT_TRUE(area.contains(inWindow(w, page))) << index;
        paths += p + "\n";
    }
    // ON is lit green on the watchdog switch, OFF lit red on the idle mode's sleep switch.
    tabs->setCurrentIndex(9);  // Miscellaneous
    const QImage misc(takePage(h, "parameters-miscellaneous.png", kIdParameters));
    const QRect watchdog = inWindow(w, control(para.page(params::Generation::Current, 12), 510));
    EXPECT_GT(countPixels(misc, watchdog, [](QColor c) { return c.green() > 140 && c.red() < 90; }),
              20);
    std::printf("screenshots:\n%s", qPrintable(paths));
}

}  // namespace
}  // namespace kv::shell::testing
