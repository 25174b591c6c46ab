#include "snapshot_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "resources/param_ids.h"
#include "resources/resource_ids.h"
#include "widgets/color_button.h"
#include "widgets/dialog_builder.h"
#include "windows/main_window.h"

namespace kv::shell {

bool SnapshotRun::requested() {
    return !qEnvironmentVariableIsEmpty("KV_SNAPSHOTS");
}

SnapshotRun::SnapshotRun(CQTXUtilityDlg& dialog, ShellContext& context)
    : dialog_(dialog), context_(context) {
    // The delay lets the event loop run before the first picture. With this object as the timer's
    // context, destroying it cancels the call.
    if (requested() && !dialog.exited()) QTimer::singleShot(300, this, [this] { takeAll(); });
}

QString SnapshotRun::save(QWidget& window, const QString& path) {
    window.raise();
    QCoreApplication::processEvents();
    QPixmap picture;
    // What the screen shows, where there is a screen to grab; else the window's own drawing.
    if (QScreen* screen = window.screen(); screen && QGuiApplication::platformName() != "offscreen")
        picture = screen->grabWindow(window.winId());
    // Also covers a screen grab that came back empty.
    if (picture.isNull()) picture = window.grab();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return picture.save(path, "PNG") ? path : QString();
}

void SnapshotRun::takeAll() {
    const QString folder = QString::fromStdString(dataFolder(context_.env)) + "/Screenshots";
    const QStringList names = {"diagnostic", "parameters",   "field-update",
                               "debug",      "process-list", "information"};
    for (int page = 0; page < 6; ++page) {
        auto* b = control<CKVColorButton>(&dialog_, res::kIdDiagnostic + page);
        // The Process List page works without a controller's say: its button waits for the
        // station, but the page is pictured all the same.
        constexpr int kProcessListPage = 4;
        if (!b || (!b->isEnabled() && page != kProcessListPage)) continue;
        dialog_.switchPage(page, false);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        const QString path = save(dialog_, folder + "/QTXUtility-" + names[page] + ".png");
        if (!path.isEmpty()) std::printf("screenshot: %s\n", qPrintable(path));
        if (page == 1) takeParameterTabs(folder);
    }
    std::fflush(stdout);
    dialog_.exitPath();
}

// One picture per tab of the Parameters page, named after the tab.
void SnapshotRun::takeParameterTabs(const QString& folder) {
    auto* tabs = control<QTabWidget>(dialog_.pages().parameters, res::kIdParaTabs);
    if (!tabs) return;
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
        // A tab called "Touch Points" would give "touch-points". Two tabs with the same title
        // would write to the same file.
        const QString name = tabs->tabText(i).toLower().replace(' ', '-');
        const QString path = save(dialog_, folder + "/QTXUtility-parameters-" + name + ".png");
        if (!path.isEmpty()) std::printf("screenshot: %s\n", qPrintable(path));
    }
}

}  // namespace kv::shell
