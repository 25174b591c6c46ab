/*
 * Switches between the diagnostic tools: three panels that share one place on the page, and a 3D
 * view in its own window. toolIndex_ holds the chosen one: 1 open/short, 2 noise, 3 the 3D view, 4
 * the reference, -1 after a failed refresh. All of them work on shared_, whose state
 * deviceRefreshed() fills and deviceCleared() invalidates. pageInit() creates the panels and the
 * view, so it has to run before the layout, refresh and exit calls.
 */
#include "diag_page.h"

#include <QPushButton>

#include "build_window.h"
#include "diagnostics/diagnostic_refresh.h"
#include "diagnostics/env_builder.h"
#include "diagnostics/frame_reader.h"
#include "diagnostics/noise_engine.h"
#include "diagnostics/open_short_engine.h"
#include "log_dialog.h"
#include "noise_panel.h"
#include "reference_panel.h"
#include "resources/diag_ids.h"
#include "resources/resource_ids.h"
#include "scan_panel.h"
#include "windows/view3d_window.h"

namespace kv::shell {

CKVDiagDlg::CKVDiagDlg(ShellContext& context, QWidget* parent)
    : DiagnosticPage(context, res::kDlgDiag, parent), shared_(context) {
    // Lets a panel ask for the batch through shared_. False means the user cancelled; currentBatch
    // then keeps its old value.
    shared_.askBatch = [this](QWidget* owner) {
        CLogDlg dialog(shared_.batch, shared_.context.device.model, shared_.currentBatch,
                       shared_.context.env.screen().dpiX, owner);
        if (dialog.exec() != QDialog::Accepted) return false;
        shared_.currentBatch = shared_.batch.batch1;
        return true;
    };
}

CKVDiagDlg::~CKVDiagDlg() = default;

void CKVDiagDlg::pageInit() {
    applyButtonFont(4, false);
    const struct {
        int id;
        void (CKVDiagDlg::*action)();
    } tools[] = {{res::kIdOpenShortTool, &CKVDiagDlg::showOpenShort},
                 {res::kIdNoiseTool, &CKVDiagDlg::showNoise},
                 {res::kIdThreeDTool, &CKVDiagDlg::openThreeD},
                 {res::kIdReferenceTool, &CKVDiagDlg::showReference}};
    for (const auto& t : tools)
        connect(requireControl<QPushButton>(this, t.id), &QPushButton::clicked, this, t.action);
    scan_ = new CQTXScanDlg(shared_, this);
    noise_ = new CScanNoiseDlg(shared_, this);
    reference_ = new CKVFactoryBaseDlg(shared_, this);
    // The watch of a build left to the firmware held the Process List without a busy notice
    // (the build's own had ended): its end is told the main window, which asks again.
    reference_->setWatchEndedHandler([this] {
        if (MessageSink* main = context().mainWindow) main->sendMessage(kMsgToolIdle, 0, 0);
    });
    view_ = std::make_unique<CQTXShowDlg>(context(), shared_.state);
    // Ends the busy state that openThreeD() began, once the view reports that it has closed.
    view_->setClosedHandler([this] { shared_.busy(false); });
    placePanels();
    hidePanels();
    toolIndex_ = context().settings.diagIdx;
    shared_.csvFolder = context().settings.csvPath;
    // The tools stay off until deviceRefreshed() succeeds.
    enableTools(false);
}

void CKVDiagDlg::placePanels() {
    const int s = shared_.scale;
    // With a scale of 100 the panels start at x 126 and want 725 x 390. On a page 800 wide only
    // 674 remain, so that is the width. The lower bound of 1 keeps the size positive when the page
    // is narrower than x.
    const int x = s * 126 / 100;
    // The panels keep the page's width: the part of them beyond it would not be seen.
    const QSize size(std::min(s * 725 / 100, std::max(1, width() - x)),
                     std::min(s * 390 / 100, std::max(1, height() - 1)));
    if (!firstPanelSize_.isValid()) firstPanelSize_ = size;
    scan_->setGeometry(x, 1, size.width(), size.height());
    noise_->setGeometry(x, 1, size.width(), size.height());
    reference_->setGeometry(x, 0, size.width(), size.height());
}

void CKVDiagDlg::sizeStateChanged(bool maximised) {
    if (maximised) {
        for (QWidget* panel : {static_cast<QWidget*>(scan_), static_cast<QWidget*>(noise_),
                               static_cast<QWidget*>(reference_)})
            panel->resize(width() - panel->x(), height() - panel->y());
    } else {
        placePanels();
    }
    // Has to follow the resizing above, as the layouts depend on the new panel sizes.
    scan_->recomputeLayout();
    noise_->recomputeLayout();
}

void CKVDiagDlg::applicationExit() {
    context().settings.diagIdx = toolIndex_;
    // Closed before it is destroyed, so that an open view is ended first. From here on view_ is
    // null, which is why toolRunning() and deviceCleared() test it.
    if (view_->active()) view_->closeView();
    view_.reset();
    reference_->stop();
    context().settings.csvPath = shared_.csvFolder;
}

void CKVDiagDlg::hidePanels() {
    scan_->hide();
    noise_->hide();
    reference_->hide();
}

void CKVDiagDlg::enableTools(bool enable) {
    for (int id : {res::kIdOpenShortTool, res::kIdNoiseTool, res::kIdThreeDTool})
        requireControl(this, id)->setEnabled(enable);
    // The reference tool needs the device's permission as well as the page's; its start is allowed
    // or barred together with its button.
    const bool reference = enable && shared_.state.environmentAllowed;
    requireControl(this, res::kIdReferenceTool)->setEnabled(reference);
    reference_->allowStart(reference);
}

void CKVDiagDlg::enablePage(bool enable) {
    // A request to enable the page has no effect on the tools while the raw array is not ready.
    enableTools(enable && shared_.state.rawArrayReady);
}

void CKVDiagDlg::deviceRefreshed() {
    auto& state = shared_.state;
    if (!diag::refreshDiagnostics(context().access, state,
                                  diag::loadControllerLists(context().env.programFolder()))) {
        enableTools(false);
        hidePanels();
        // Matches no case in showActiveView(), so no panel comes back by itself.
        toolIndex_ = -1;
        return;
    }
    enableTools(true);
    scan_->reset();
    noise_->reset();
    // Tests the lowest bit of the fifth entry: 5 refreshes the reference panel, 4 does not.
    if (context().parameters.featureFlags[4] & 1) reference_->refresh();
    // A reference tool chosen earlier falls back to open/short when this device does not allow it.
    if (!state.environmentAllowed && toolIndex_ == 4) toolIndex_ = 1;
}

void CKVDiagDlg::deviceCleared() {
    // The old value is kept because the flag is cleared first, so enablePage() cannot turn the
    // tools on during the stops below; it decides at the end whether the raw array must be
    // released.
    const bool ready = shared_.state.rawArrayReady;
    shared_.state.rawArrayReady = false;
    // A run in progress ends now, its busy notice cleared (the idle notice must not enable
    // the tools again).
    scan_->deviceCleared();
    noise_->deviceCleared();
    enableTools(false);
    hidePanels();
    const auto& facts = context().access.facts;
    // In these two cases the view, the reference panel and the raw array are left as they are.
    if (facts.lyra || facts.versions.masterBoot) return;
    if (toolIndex_ == 3 && view_ && view_->active()) view_->closeView();
    reference_->stop();
    if (ready) diag::FrameReader(context().access).release();
}

bool CKVDiagDlg::toolRunning() const {
    if (!scan_) return false;  // before page init
    // Both builder windows count, and so does a build that is only being watched.
    return (view_ && view_->active()) || scan_->engine().busy() || noise_->engine().running() ||
           reference_->firstGenerationWindow().builder().running() ||
           reference_->newerWindow().builder().running() || reference_->watching();
}

void CKVDiagDlg::showActiveView() {
    if (!shared_.state.rawArrayReady) return;
    // The 3D view, number 3, falls to the default: its window opens only through its button.
    switch (toolIndex_) {
        case 1:
            showOpenShort();
            break;
        case 2:
            showNoise();
            break;
        case 4:
            showReference();
            break;
        default:
            break;
    }
}

void CKVDiagDlg::showOpenShort() {
    toolIndex_ = 1;
    noise_->hide();
    reference_->hide();
    scan_->show();
    scan_->recomputeLayout();
    scan_->startBaseStableWait();
}

void CKVDiagDlg::showNoise() {
    toolIndex_ = 2;
    scan_->hide();
    reference_->hide();
    noise_->show();
}

void CKVDiagDlg::openThreeD() {
    toolIndex_ = 3;
    // The threshold is fetched at each opening, so the view starts with the current device's
    // value. No panel is hidden, since the view does not take their place.
    view_->openView(diag::fingerThreshold(context().access));
    shared_.busy(true);
}

void CKVDiagDlg::showReference() {
    toolIndex_ = 4;
    scan_->hide();
    noise_->hide();
    reference_->show();
}

void CKVDiagDlg::openEnvironmentReference() {
    showReference();
}

}  // namespace kv::shell
