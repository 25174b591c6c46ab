#include "application.h"

#include <QSystemTrayIcon>
#include <cstdio>
#include <memory>

#include "after_first_paint.h"
#include "core/messages.h"
#include "platform/instance_channel.h"
#include "platform/stop_signals.h"
#include "platform/system_environment.h"
#include "snapshot_run.h"
#include "windows/main_window.h"

namespace kv::shell {
namespace {
constexpr const char* kCannotStart = "Application cannot start.";
constexpr const char* kResidentRunning =
    "Warning: Korvanta QTXUtility cannot start because Korvanta QTX Resident Application is "
    "running.";
constexpr const char* kAnotherRunning =
    "Warning: Korvanta QTXUtility cannot start because another Korvanta QTX Application is "
    "running.";
}  // namespace

// Returns false when no window has this title, so the caller can try the next one. On true the
// other window has been activated and this process should end.
bool CQTXUtilityApp::takeOver(InstanceChannel& channel, const QString& title) {
    if (!channel.windowExists(title)) return false;
    channel.sendMessage(title, kMsgActivate, 0, 0);
    channel.bringToFront(title);
    return true;
}

int CQTXUtilityApp::run(const std::vector<std::string>& arguments) {
    InstanceChannel channel(SystemEnvironment::runtimeFolder());
    bool anotherInstance = false;
    if (!channel.createMutex()) {
        if (takeOver(channel, kMainWindowTitle) || takeOver(channel, kSettingsProgramTitle))
            return 0;
        anotherInstance = true;
    }
    if (channel.windowExists(kResidentActiveTitle)) {
        context_.prompts.showMessage(kResidentRunning, kCannotStart, PromptIcon::Error);
        return 0;
    }
    if (channel.windowExists(kResidentWindowTitle))
        channel.sendMessage(kResidentWindowTitle, kMsgResidentPause, 1, 0);

    context_.commandLine = parseCommandLine(joinArguments(arguments));
    if (anotherInstance) {
        context_.prompts.showMessage(kAnotherRunning, kCannotStart, PromptIcon::Error);
        return 0;
    }

    {
        CQTXUtilityDlg dialog(context_);
        // A logout, a shutdown or a service stop closes the window as its user would, so
        // that the settings are written.
        StopSignals stopSignals([&dialog] { dialog.stopRequested(); });
        channel.serve(kMainWindowTitle, &dialog.sink(), [&dialog] {
            dialog.showNormal();
            dialog.raise();
            dialog.activateWindow();
        });
        // The window first, then what can come after its first paint.
        dialog.showWindow();
        std::unique_ptr<SnapshotRun> snapshots;
        new AfterFirstPaint(&dialog, [&] {
            if (firstPaintProbeRequested()) {
                std::fputs("first paint\n", stdout);
                std::fflush(stdout);
                if (!controllerProbeRequested()) {
                    dialog.exitPath();
                    return;
                }
            }
            dialog.completeStart();
            if (dialog.exited()) return;
            if (controllerProbeRequested()) {
                // The refresh has set the texts; the next paint puts them on the screen.
                const bool found = context_.binder.device != KV_NO_DEVICE;
                new AfterFirstPaint(&dialog, [&dialog, found] {
                    std::fputs(found ? "controller shown\n" : "no controller\n", stdout);
                    std::fflush(stdout);
                    dialog.exitPath();
                });
                dialog.update();
                return;
            }
            // The desktop's notification area stands in for the taskbar: one that is there
            // at start is announced as the taskbar's creation, the one moment the icon is
            // added.
            if (QSystemTrayIcon::isSystemTrayAvailable())
                dialog.sink().sendMessage(kMsgTaskbarCreated, 0, 0);
            snapshots = std::make_unique<SnapshotRun>(dialog, context_);
        });
        if (!dialog.exited()) dialog.exec();
        channel.stopServing();
    }

    if (channel.windowExists(kResidentWindowTitle))
        channel.sendMessage(kResidentWindowTitle, kMsgResidentPause, 0, 0);
    channel.releaseMutex();
    return 0;
}

}  // namespace kv::shell
