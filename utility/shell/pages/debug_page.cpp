/*
 * Joins the debug page's buttons and the main window's messages to the device log and the Touch
 * and Halt switch. Clicks and messages end in the same methods, and the log works on the same
 * halt_ as arming and disarming, so the switch picture is drawn from halt_.armed after each step
 * that may change it. The log folder and the tool number come from the settings in pageInit() and
 * go back only in applicationExit(), so pageInit() has to run first.
 */
#include "debug_page.h"

#include <QIcon>
#include <QPushButton>
#include <ctime>
#include <filesystem>

#include "debug/touch_halt.h"
#include "resources/pictures.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "widgets/dialog_builder.h"
#include "widgets/immediate_tip.h"

namespace kv::shell {
namespace {

constexpr const char* kLogFailed = "Log Firmware File Failed.";
constexpr int kIconSide = 24;

std::tm localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    return now;
}

// Empty when the entry is null or the call fails. strnlen stops at the field's size, so a text
// that fills it without a terminator is not read past its end.
std::string masterVersionText(const binding::EntryPoints& api, KVHandle device) {
    KVVersionRecordA v{};
    if (!api.GetFWVersion || !api.GetFWVersion(device, &v)) return {};
    return std::string(v.texts[0], strnlen(v.texts[0], sizeof v.texts[0]));
}

}  // namespace

CKVDebugDlg::CKVDebugDlg(ShellContext& context, QWidget* parent)
    : CKVChdParentDlg(context, res::kDlgDebug, parent) {
    // halt_ is declared before log_, so it exists before the log and outlives it. The cast is made
    // here because LogObserver is a private base, which make_unique could not convert to itself.
    log_ = std::make_unique<debug::DeviceLog>(context.access, halt_, context.timers,
                                              static_cast<debug::LogObserver&>(*this));
}

CKVDebugDlg::~CKVDebugDlg() = default;

void CKVDebugDlg::pageInit() {
    logFolder_ = context().settings.logPath;
    rememberedTool_ = context().settings.debugIdx;
    // A hint of 0 means no tip. A null action marks the log button, whose method takes an argument
    // and so needs the lambda below instead of a member pointer.
    const struct {
        int id, hint;
        void (CKVDebugDlg::*action)();
    } buttons[] = {
        {res::kIdResetPanel, res::kStrResetHint, &CKVDebugDlg::resetTouchPanel},
        {res::kIdLogInfo, res::kStrLogHint, nullptr},
        {res::kIdNotification, res::kStrNotificationHint, &CKVDebugDlg::switchNotification},
        {res::kIdTouchAndHalt, 0, &CKVDebugDlg::switchTouchAndHalt}};
    for (const auto& b : buttons) {
        auto* button = control<QPushButton>(this, b.id);
        if (!button) continue;
        if (b.hint) ImmediateTip::attach(button, QString::fromStdString(res::loadString(b.hint)));
        if (b.action)
            connect(button, &QPushButton::clicked, this, b.action);
        else
            connect(button, &QPushButton::clicked, this, [this] { logDeviceInformation(false); });
    }
    showSwitch(res::kIdNotification, context().settings.abnMsg != 0);
    showSwitch(res::kIdTouchAndHalt, false);
    if (QWidget* w = control(this, res::kIdLogNoise)) w->hide();
}

void CKVDebugDlg::applicationExit() {
    context().settings.debugIdx = rememberedTool_;
    context().settings.logPath = logFolder_;
}

void CKVDebugDlg::deviceCleared() {
    log_->stop();
    // Walks the whole id range; a number in it without a control is skipped.
    for (int id = res::kIdResetPanel; id <= res::kIdLogNoise; ++id)
        if (QWidget* w = control(this, id)) w->setEnabled(false);
    if (QWidget* w = control(this, res::kIdEventHalt)) w->hide();
    if (QWidget* w = control(this, res::kIdTouchAndHalt)) {
        w->show();
        w->setEnabled(false);
    }
    halt_.eventHaltCopy.clear();
}

void CKVDebugDlg::deviceRefreshed() {
    for (int id = res::kIdResetPanel; id <= res::kIdLogNoise; ++id)
        if (QWidget* w = control(this, id)) w->setEnabled(true);
    for (int id : {res::kIdEventHalt, res::kIdParameterList, res::kIdSendCommand})
        if (QWidget* w = control(this, id)) w->hide();
    // Has to come after the loop that enables everything and before the two switches are set,
    // because both are then narrowed by these facts.
    facts_ = debug::readDeviceFacts(context().access, halt_, context().groupsReadInRefresh);
    updateNotificationEnabled();
    if (QWidget* w = control(this, res::kIdTouchAndHalt)) w->setEnabled(facts_.touchAndHalt);
    showSwitch(res::kIdTouchAndHalt, halt_.armed);
}

void CKVDebugDlg::enablePage(bool enable) {
    for (int id = res::kIdResetPanel; id <= res::kIdLogNoise; ++id)
        if (QWidget* w = control(this, id)) w->setEnabled(enable);
    // The loop has just enabled the notification button with the rest; the device facts may have
    // to turn it off again.
    if (enable) updateNotificationEnabled();
}

void CKVDebugDlg::updateNotificationEnabled() {
    if (QWidget* w = control(this, res::kIdNotification))
        w->setEnabled(facts_.waterWarning && facts_.notificationSwitch);
}

void CKVDebugDlg::showSwitch(int id, bool on) {
    auto* button = control<QPushButton>(this, id);
    if (!button) return;
    const QSize side(kIconSide, kIconSide);
    button->setIcon(QIcon(res::picture(on ? res::kBmpOn : res::kBmpOff, side)));
    button->setIconSize(side);
    // Records which picture is shown, since the icon itself cannot be asked for its resource
    // number.
    button->setProperty("picture", on ? res::kBmpOn : res::kBmpOff);
}

void CKVDebugDlg::sendToMain(WParam code, LParam value) {
    if (MessageSink* main = context().mainWindow) main->sendMessage(kMsgTouchEvent, code, value);
}

void CKVDebugDlg::resetTouchPanel() {
    if (!context().prompts.askYesNo(res::loadString(res::kStrResetQuestion),
                                    res::loadString(res::kStrResetCaption)))
        return;
    // The main window restores the tray and the warning window re-enables the scanning.
    sendToMain(kTouchResetFinished, 0);
}

void CKVDebugDlg::switchNotification() {
    sendToMain(kTouchToggleNotification, 0);
    // Drawn from the setting as it stands after the message, not from the click.
    showSwitch(res::kIdNotification, context().settings.abnMsg != 0);
}

void CKVDebugDlg::switchTouchAndHalt() {
    if (halt_.armed) {
        debug::disarmTouchAndHalt(context().access, halt_);
    } else {
        // Cancelling the folder choice keeps the previous folder and still arms the switch.
        if (auto folder = context().prompts.chooseFolder("Select Log File Folder", logFolder_))
            logFolder_ = *folder;
        debug::armTouchAndHalt(context().access, halt_);
    }
    showSwitch(res::kIdTouchAndHalt, halt_.armed);
}

void CKVDebugDlg::disarmedByLog() {
    showSwitch(res::kIdTouchAndHalt, halt_.armed);
}

void CKVDebugDlg::logDeviceInformation(bool automatic) {
    // One log at a time: a request made during a run is dropped, not queued.
    if (log_->running()) return;
    // Checked before any file is asked for, so the user does not pick a name for a log that cannot
    // be written.
    if (const auto missing = log_->missingEntries(); !missing.empty()) {
        context().prompts.showMessage(
            std::string(kLogFailed) + "\nKV_Standard lacks " + binding::joinNames(missing) + ".",
            kLogFailed, PromptIcon::Error);
        return;
    }
    const std::tm now = localNow();
    std::string path;
    // An automatic log asks nothing: its path is built from the remembered folder, the firmware
    // version text, which may be empty, and the time.
    if (automatic) {
        path = debug::DeviceLog::touchAndHaltPath(
            logFolder_, masterVersionText(context().access.api, context().access.handle), now);
    } else {
        auto chosen = context().prompts.chooseSaveFile(
            {"Korvanta Firmware Information", "*.csv", "csv", logFolder_});
        if (!chosen) {
            // Declining to name a file also releases the halt, so the switch picture is drawn
            // again before leaving.
            debug::releaseHalt(context().access, halt_);
            disarmedByLog();
            return;
        }
        path = *chosen;
    }
    const auto function =
        automatic ? debug::LogFunction::TouchAndHalt : debug::LogFunction::DeviceInformation;
    if (!log_->start(path, function, now)) {
        context().prompts.showMessage(kLogFailed, kLogFailed, PromptIcon::Error);
        return;
    }
    // Taken over only once the log has started: /data/logs/a.csv makes /data/logs the folder
    // offered next time and used by automatic logs.
    logFolder_ = std::filesystem::path(path).parent_path().string();
    disarmedByLog();
}

void CKVDebugDlg::logProgress(int value) {
    sendToMain(kTouchLogProgress, value);
}

LResult CKVDebugDlg::onMessage(unsigned msg, WParam code, LParam value) {
    if (msg != kMsgTouchEvent) return 0;
    switch (code) {
        case kTouchResetFinished:
            resetTouchPanel();
            break;
        case kTouchLogProgress:
            // The same code has two meanings: sent from logProgress() it carries a progress value,
            // received here it asks for a manual log and its value is ignored.
            logDeviceInformation(false);
            break;
        case kTouchToggleNotification:
            showSwitch(res::kIdNotification, context().settings.abnMsg != 0);
            break;
        case kTouchDebugState3:
            // Exactly 1 sets the fact; any other value clears it.
            facts_.waterWarning = value == 1;
            updateNotificationEnabled();
            break;
        case kTouchDebugState4:
            // Only the value 0x100 starts the automatic log; others are ignored.
            if (value == 0x100) logDeviceInformation(true);
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace kv::shell
