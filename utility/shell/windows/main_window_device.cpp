// The main window's device flow: detection, clear, refresh, the reset sequence, the busy
// protocol, device-change notices and the environment-reference check.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>

#include "binding/controller_queries.h"
#include "binding/detect.h"
#include "calibration/run_calibration.h"
#include "core/status_texts.h"
#include "main_window.h"
#include "pages/about_page.h"
#include "resources/resource_ids.h"
#include "tray_icon.h"
#include "warning_window.h"
#include "widgets/color_button.h"
#include "widgets/dialog_builder.h"

namespace kv::shell {
namespace {

constexpr int kResetRetryMs = 1000;
constexpr int kMaxResetRetries = 5;
constexpr int kResetDetected = 0xFFFF;
constexpr int kMaxEnvironmentPrompts = 7;
constexpr int kHeldRetryMs = 1000;

// The wait cursor while the window is deaf to the user (a refresh on a slow serial line
// takes seconds).
class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

std::string environmentQuestion(const std::string& master) {
    return cutAtBoot(master) +
           "should be work normally with environmental reference, which has not built in this "
           "control board.\nWould you like to build environmental reference now?";
}

}  // namespace

bool CQTXUtilityDlg::detect() {
    const bool found = detector_.detect();
    // A controller that is there but cannot be opened says why in the status panel, and is
    // looked for again while it says so: another program letting it go sends no notice.
    const std::string& why = context_.device.openFailure;
    if (!found && !why.empty()) {
        label(res::kIdMasterText)->setGeometry(masterTwoLines_);
        label(res::kIdMasterText)->setWordWrap(true);
        setStatusText(res::kIdMasterText, why);
        timers_->set(kHeldRetry, kHeldRetryMs);
    } else {
        timers_->kill(kHeldRetry);
    }
    return found;
}

void CQTXUtilityDlg::onHeldTick() {
    timers_->kill(kHeldRetry);
    // Something else took over meanwhile: a device open, a reset or a long operation.
    if (context_.binder.device != KV_NO_DEVICE || busy_ || resetPending_) return;
    if (detect()) {
        refreshOrRelease();
        return;
    }
    // Gone altogether: the reason no longer holds.
    if (context_.device.openFailure.empty()) clear();
}

// Puts the window in its state without a controller, but leaves the device handle to the caller.
// During a reset the slave groups, the page position and the current page stay as they are,
// because the same controller is expected back within seconds. startReset() must therefore raise
// resetPending_ before it calls this.
void CQTXUtilityDlg::clear() {
    if (auto* group = control<QGroupBox>(this, res::kIdMasterGroup))
        group->setTitle("Firmware Version");
    for (int id : {res::kIdMasterText, res::kIdHostText, res::kIdPortText, res::kIdPanelText})
        label(id)->clear();
    label(res::kIdMasterText)->setWordWrap(false);  // a reason shown by detect() wraps
    for (int k = 0; k < 4; ++k) label(res::kIdSlaveText1 + k)->hide();
    if (!resetPending_) {
        for (int k = 0; k < 4; ++k) control(this, res::kIdSlaveGroup1 + k)->hide();
        placePages(false);
    }
    calibrationControllerLost();
    for (CKVChdParentDlg* page : pages_.all()) page->deviceCleared();
    if (warning_) warning_->stopMarquee();
    if (!resetPending_ && currentPage_ != kPageInformation) switchPage(kPageInformation, false);

    button(res::kIdRefresh)->setText("Refresh");
    // Refresh must stay usable here: without a controller it is the button that starts a new
    // detection.
    for (int id : {res::kIdDraw, res::kIdRefresh, res::kIdInformation}) decideButton(id, true);
    // Relies on the ids from Diagnostic to Process List being consecutive.
    for (int id = res::kIdDiagnostic; id <= res::kIdProcessList; ++id) decideButton(id, false);
    tray_->setDeviceItemsEnabled(false);
    tray_->resetTexts();
    tray_->modify();
    if (hints_) hints_->hideAll();
}

bool CQTXUtilityDlg::refreshOrRelease() {
    if (refresh()) return true;
    binding::closeDevice(context_.binder.api(), context_.binder.device);
    return false;
}

bool CQTXUtilityDlg::refresh() {
    DeviceState& device = context_.device;
    // The window shows it is busy, and is painted again after every step, so that what it
    // shows stays on the screen and follows the refresh.
    const BusyCursor busy;
    const auto paintNow = [this] {
        if (isVisible()) repaint();
    };
    paintNow();
    if (!detector_.read()) return false;
    setPageBusy(false);
    const KVVersionRecordA& v = device.versions;
    const int slaves = device.slaveCount();
    const std::string master = fieldText(v.texts[0], sizeof v.texts[0]);

    // Master text and the slave row.
    label(res::kIdMasterText)->setGeometry(masterTwoLines_);
    setStatusText(res::kIdMasterText, master);
    control<QGroupBox>(this, res::kIdMasterGroup)
        ->setTitle(QString::fromStdString(masterGroupTitle(slaves)));
    control<QGroupBox>(this, res::kIdSlaveGroup1)
        ->setTitle(QString::fromStdString(slaveGroupTitle(1, slaves)));
    placePages(slaves > 0);
    for (int k = 1; k <= 4; ++k) {
        QWidget* group = control(this, res::kIdMasterGroup + k);
        QLabel* text = label(res::kIdMasterText + k);
        if (k <= slaves) {
            group->show();
            text->show();
            if (!v.masterBoot)
                setStatusText(res::kIdMasterText + k,
                              cutAtBoot(fieldText(v.texts[k], sizeof v.texts[k])));
        } else {
            group->hide();
            text->hide();
        }
    }
    label(res::kIdMasterText)->setGeometry(masterOneLine_);
    setStatusText(res::kIdMasterText, cutAtBoot(master));

    // Host interface, port and panel.
    const KVFirmwareInfo& info = context_.binder.records.firmware;
    int product = 0;
    const bool hasProduct =
        callEntry(context_.binder.api().GetProductID, context_.binder.device, &product) != 0;
    setStatusText(res::kIdHostText,
                  hostInterfaceText(info.interfaceFlags,
                                    hasProduct ? std::optional<int>(product) : std::nullopt));
    setStatusText(res::kIdPortText, std::to_string(static_cast<unsigned>(device.portIndex)));
    setStatusText(res::kIdPanelText, panelText(info));
    paintNow();

    // A calibration the last controller lost puts its range back before the pages read it.
    restoreInterruptedCalibration(context_);
    // Pages, in their refresh order.
    for (CKVChdParentDlg* page : {static_cast<CKVChdParentDlg*>(pages_.parameters),
                                  static_cast<CKVChdParentDlg*>(pages_.diagnostic),
                                  static_cast<CKVChdParentDlg*>(pages_.fieldUpdate), pages_.debug,
                                  static_cast<CKVChdParentDlg*>(pages_.processList),
                                  static_cast<CKVChdParentDlg*>(pages_.information)}) {
        page->deviceRefreshed();
        if (page == pages_.parameters)
            context_.groupsReadInRefresh = pages_.parameters->available();
        paintNow();
    }
    context_.groupsReadInRefresh = false;
    pages_.diagnostic->showActiveView();
    // The pages have taken the controller: a tool still running holds the Process List's
    // starts, one the refresh ended lets them go.
    setPageBusy(pageBusy_);
    if (pages_.diagnostic->environmentReferenceReported()) {
        environmentPrompts_ = 0;
        timers_->set(kEnvironmentCheck, 500);
    }

    // Buttons and the page.
    RefreshFacts facts;
    facts.lyra = device.lyra;
    facts.serial = device.serial;
    facts.masterBoot = v.masterBoot != 0;
    facts.anySlaveBoot = device.anySlaveBoot();
    facts.diagnosticAvailable = pages_.diagnostic->available();
    facts.parametersAvailable = pages_.parameters->available();
    facts.commandLinePathPending = !context_.commandLine.path.empty();
    const ButtonStates b = decideButtons(facts);
    decideButton(res::kIdDraw, b.draw);
    decideButton(res::kIdRefresh, b.refresh);
    decideButton(res::kIdDiagnostic, b.diagnostic);
    decideButton(res::kIdParameters, b.parameters);
    decideButton(res::kIdFieldUpdate, b.fieldUpdate);
    decideButton(res::kIdDebug, b.debug);
    decideButton(res::kIdProcessList, b.processList);
    decideButton(res::kIdInformation, b.information);
    lastPage_ = choosePage(facts, lastPage_);
    switchPage(lastPage_, true);

    button(res::kIdRefresh)->setText("Reset Device");
    if (trayDeviceItemsEnabled(facts)) {
        tray_->setDeviceItemsEnabled(true);
        tray_->setNotificationChecked(context_.settings.abnMsg != 0);
    }
    return true;
}

void CQTXUtilityDlg::onRefreshButton() {
    if (busy_ || resetPending_) return;
    // The user asks for a fresh look at the controller: its firmware's tables too.
    if (button(res::kIdRefresh)->text() == "Refresh") context_.firmwareTables.readAgain();
    if (context_.binder.device == KV_NO_DEVICE) {
        setButtonEnabled(res::kIdRefresh, false);
        if (detect()) refreshOrRelease();
        timers_->set(kRefreshEnable, 500);
    } else {
        startReset();
    }
}

// The order matters: the reset command needs the open handle, the handle is dropped before
// detection can look for a new one, and the flag is up before clear() reads it.
void CQTXUtilityDlg::startReset() {
    Binder& b = context_.binder;
    callEntry(b.api().ResetMPU, b.device);
    callEntry(b.api().CloseDevice, b.device);
    b.device = KV_NO_DEVICE;
    resetPending_ = true;
    clear();
    resetRetries_ = 0;
    timers_->set(kResetRetry, kResetRetryMs);
}

void CQTXUtilityDlg::onResetTick() {
    if (detect()) {
        resetRetries_ = kResetDetected;
        timers_->kill(kResetRetry);
        if (refreshOrRelease()) {
            timers_->set(kResetSettle, 500);
        } else {
            endLostReset();
        }
        return;
    }
    if (++resetRetries_ >= kMaxResetRetries) {
        timers_->kill(kResetRetry);
        endLostReset();
    }
}

// A reset whose controller did not come back ends as an unplug does: the cleared panel on
// the Information page, and the busy state of the page that asked for the reset over (only
// a refresh would have ended it).
void CQTXUtilityDlg::endLostReset() {
    resetPending_ = false;
    setPageBusy(false);
    clear();
}

void CQTXUtilityDlg::setDeviceButtons(bool enable, int keepButton) {
    for (int id = res::kIdRefresh; id <= res::kIdDebug; ++id) {
        if (!enable && id == keepButton) continue;
        // The end of a busy period gives back what the last clear or refresh decided:
        // pages withheld from this controller stay withheld.
        const auto decided = decided_.find(id);
        setButtonEnabled(id, enable && (decided == decided_.end() || decided->second));
    }
    setPageBusy(!enable);
}

void CQTXUtilityDlg::setPageBusy(bool on) {
    pageBusy_ = on;
    // A refresh clears the page-busy flag while a Diagnostic tool may still run (the 3D
    // view stays open over it): the tool itself is asked, and its idle notice ends the wait.
    pages_.processList->mainWindowBusy(busy_ || pageBusy_ || pages_.diagnostic->toolRunning());
}

// The sender is the dialog template id of the page that reports. A decision without a busy value
// leaves busy_ unchanged and affects only the buttons and the page.
void CQTXUtilityDlg::onBusy(int state, int sender) {
    const BusyDecision d = decideBusy(state, sender);
    if (d.busy) busy_ = *d.busy;
    setDeviceButtons(d.enable, pageButtonOfTemplate(sender));
    switch (sender) {
        case res::kDlgUpdate:
            // The timer lets this message return to the page that sent it before any follow-up
            // work starts.
            if (!busy_) timers_->set(kBusyRefresh, 10);
            break;
        case res::kDlgProc:
            // A running process list is brought to the front, even when another page was the
            // remembered one.
            if (busy_ && lastPage_ != kPageProcessList) switchPage(kPageProcessList, true);
            if (!busy_) timers_->set(kBusyRefresh, 10);
            break;
        case res::kDlgDiag:
            pages_.diagnostic->enablePage(d.enable);
            break;
        case res::kDlgPara:
            pages_.parameters->enablePage(d.enable);
            break;
        case res::kDlgDebug:
            pages_.debug->enablePage(d.enable);
            break;
        default:
            break;
    }
}

void CQTXUtilityDlg::onDeviceChange(WParam event, LParam header) {
    const auto classify = context_.binder.api().KVDeviceChange;
    if (!classify) return;
    int kind = -1;
    classify(static_cast<int>(event), reinterpret_cast<const void*>(header), &kind);
    if (kind == 1) {
        context_.device.changed = true;
        if (busy_) {
            pages_.fieldUpdate->deviceArrived();
            pages_.processList->deviceArrived();
            return;
        }
        if (!detect()) return;
        const bool afterReset = resetPending_;
        if (resetPending_) {
            resetRetries_ = kResetDetected;
            timers_->kill(kResetRetry);
            timers_->set(kResetSettle, 500);
        }
        if (!refreshOrRelease()) {
            if (afterReset) endLostReset();
            return;
        }
        if (pages_.processList->startsOnPlugIn()) switchPage(kPageProcessList, true);
    } else if (kind == 0) {
        context_.device.changed = true;
        if (busy_) return;
        if (!resetPending_) clear();
        pages_.processList->hideResultPicture();
    }
}

void CQTXUtilityDlg::onEnvironmentCheck() {
    if (binding::baseStable(context_.access)) {
        // Stopped before the question opens; otherwise further ticks could ask again while the
        // first question is still on screen.
        timers_->kill(kEnvironmentCheck);
        const auto reference = binding::readEnvironmentReference(context_.access);
        // If a page is busy at this moment the question is dropped, not postponed, because the
        // timer has already stopped.
        if (reference && reference->notInitialized() && !pageBusy_) {
            const std::string master = fieldText(context_.device.versions.texts[0],
                                                 sizeof context_.device.versions.texts[0]);
            if (context_.prompts.askYesNo(environmentQuestion(master),
                                          "Environmental reference build")) {
                if (lastPage_ != kPageDiagnostic) switchPage(kPageDiagnostic, true);
                pages_.diagnostic->openEnvironmentReference();
            }
        }
        return;
    }
    if (++environmentPrompts_ >= kMaxEnvironmentPrompts) timers_->kill(kEnvironmentCheck);
}

}  // namespace kv::shell
