// The main window's tray icon and touch messages.
#include <QAction>
#include <QCursor>

#include "main_window.h"
#include "resources/resource_ids.h"
#include "tray_icon.h"
#include "warning_window.h"

namespace kv::shell {
namespace {
// Only these values change which buttons are usable; other progress values just go to the warning
// window.
bool isLogBoundary(LParam value) {
    return value == kLogStart || value == kLogClosed || value == kLogFinished ||
           value == kLogCutOff;
}
}  // namespace

// Tip and icon follow the touch state regardless of the notification setting; the setting governs
// the balloon and the warning window. An empty balloon text makes modify() show none.
void CQTXUtilityDlg::onTouchState(WParam eventClass, LParam state) {
    const bool enabled = eventClass == kTouchEnabled;
    const bool notify = context_.settings.abnMsg != 0;
    tray_->setTip(enabled ? "Korvanta QTXUtility (Touch Enabled)"
                          : "Korvanta QTXUtility (Touch Disabled)");
    tray_->setBalloon(!notify   ? QString()
                      : enabled ? "QTX Device Touch Enabled."
                                : "QTX Device Touch Disabled.");
    tray_->setIcon(enabled ? res::kIconTouchEnabled : res::kIconTouchDisabled);
    tray_->modify();
    // Only the low 16 bits of the state are passed on: 0x12345 arrives as 0x2345.
    if (notify && warning_) warning_->debounce(static_cast<uint16_t>(state), enabled);
}

void CQTXUtilityDlg::onTouchEvent(WParam code, LParam value) {
    switch (code) {
        case kTouchResetFinished:
            if (warning_) warning_->sink().sendMessage(kMsgResetDevice, 0, 0);
            tray_->setTip("Korvanta QTXUtility (Touch Enabled)");
            // Cleared before modify(), which would otherwise show the last touch balloon again.
            tray_->setBalloon({});
            tray_->setIcon(res::kIconSmall);
            tray_->modify();
            break;
        case kTouchLogProgress:
            if (warning_) warning_->logDisplay(value);
            if (isLogBoundary(value)) {
                // The start value disables the other device buttons and the debug page; closed,
                // finished and cut off enable them again. The Debug button itself stays usable
                // throughout.
                const bool enable = value != kLogStart;
                setDeviceButtons(enable, res::kIdDebug);
                pages_.debug->enablePage(enable);
            }
            break;
        case kTouchToggleNotification:
            toggleNotification();
            break;
        case kTouchDebugState3:
        case kTouchDebugState4:
            pages_.debug->sink().sendMessage(kMsgTouchEvent, code, value);
            break;
        case kTouchRefresh:
            refresh();
            break;
        default:
            break;
    }
}

void CQTXUtilityDlg::toggleNotification() {
    context_.settings.abnMsg = context_.settings.abnMsg ? 0 : 1;
    // Setting the check mark does not emit the action's triggered signal, so this cannot call
    // itself through the menu.
    tray_->setNotificationChecked(context_.settings.abnMsg != 0);
}

// The icon stays while the program runs: the touch-state balloons show on it.
void CQTXUtilityDlg::restoreFromTray() {
    showNormal();
    raise();
    activateWindow();
}

void CQTXUtilityDlg::onTray(LParam mouse) {
    // The window comes forward before the menu opens: on Windows, a tray menu closes on a click
    // elsewhere only if its program is in the foreground.
    raise();
    activateWindow();
    if (mouse == kMouseLeftUp || mouse == kMouseRightUp)
        tray_->popupMenu(QCursor::pos());
    else if (mouse == kMouseLeftDoubleClick)
        restoreFromTray();
}

void CQTXUtilityDlg::onTrayCommand(int id) {
    // Menu commands reach the debug page as the same touch codes that onTouchEvent() handles, with
    // value 0.
    MessageSink& debug = pages_.debug->sink();
    switch (id) {
        case res::kIdTrayRestore:
            restoreFromTray();
            break;
        case res::kIdTrayResetPanel:
            debug.sendMessage(kMsgTouchEvent, kTouchResetFinished, 0);
            break;
        case res::kIdTrayLogInfo:
            debug.sendMessage(kMsgTouchEvent, kTouchLogProgress, 0);
            break;
        case res::kIdTrayNotification:
            toggleNotification();
            debug.sendMessage(kMsgTouchEvent, kTouchToggleNotification, 0);
            break;
        case res::kIdTrayExit:
            // Exit can be refused while a page is busy, and the program then simply keeps running.
            if (mayClose()) exitPath();
            break;
        default:
            break;
    }
}

}  // namespace kv::shell
