#include "reference_panel.h"

#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "binding/controller_queries.h"
#include "build_window.h"
#include "core/messages.h"
#include "diagnostics/batch_record.h"
#include "diagnostics/env_reference.h"
#include "resources/diag_ids.h"
#include "resources/pictures.h"

namespace kv::shell {
namespace {

constexpr const char* kPleaseWait = "Status [Please Wait]";
constexpr const char* kLogFunction = "Build Environment Reference";

}  // namespace

CKVFactoryBaseDlg::CKVFactoryBaseDlg(DiagnosticShared& shared, QWidget* parent)
    : QDialog(parent), shared_(shared) {
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("panel%1").arg(res::kDlgFactoryBase));
    buildDialog(this, res::kDlgFactoryBase, DialogUnits::forDpi(shared.context.env.screen().dpiX));
    start_ = requireControl<QPushButton>(this, res::kIdReferenceStart);
    saveLog_ = requireControl<QPushButton>(this, res::kIdReferenceSaveLog);
    result_ = requireControl<QLabel>(this, res::kIdReferenceResult);
    status_ = requireControl<QLabel>(this, res::kIdReferenceStatus);
    picture_ = requireControl<QLabel>(this, res::kIdReferencePicture);
    version_ = requireControl<QLabel>(this, res::kIdReferenceVersion);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(16);
    status_->setFont(f);
    start_->setEnabled(false);
    saveLog_->setEnabled(false);
    connect(start_, &QPushButton::clicked, this, &CKVFactoryBaseDlg::onStart);
    connect(saveLog_, &QPushButton::clicked, this, &CKVFactoryBaseDlg::onSaveLog);
    timers_ = shared.context.timers.createSet([this](int id) { onTimer(id); });
    // Both are made at once, so refresh(), updateStart() and stop() can address the two builders
    // without asking for the generation.
    first_ = std::make_unique<CKVFBBuildDlg>(shared.context, shared.state);
    newer_ = std::make_unique<CKVNewFBBuildDlg>(shared.context);
    for (CKVBuildWindow* w : {first_.get(), newer_.get()})
        w->setResultHandler([this](int code) { onResult(code); });
}

CKVFactoryBaseDlg::~CKVFactoryBaseDlg() = default;

CKVBuildWindow& CKVFactoryBaseDlg::builderWindow() {
    // Decided at each call and not stored, so the choice follows firstGeneration() if its answer
    // changes.
    return firstGeneration() ? *first_ : *newer_;
}

void CKVFactoryBaseDlg::refresh() {
    picture_->hide();
    version_->setText(QString::number(shared_.state.environmentVersion));
    // A build the refresh cuts short may go on in the firmware: it is watched from now on,
    // until the status word read after the stable base says whether it still runs.
    watching_ = watching_ || first_->builder().running() || newer_->builder().running();
    first_->builder().refresh();
    newer_->builder().refresh();
    waitForStableBase();
}

// The permission is stored, not applied directly, because a wait or a build may still hold Start
// back; updateStart() weighs all three.
void CKVFactoryBaseDlg::allowStart(bool allowed) {
    startAllowed_ = allowed;
    updateStart();
}

void CKVFactoryBaseDlg::updateStart() {
    const bool building = first_->builder().running() || newer_->builder().running();
    start_->setEnabled(startAllowed_ && !waiting_ && !building);
}

void CKVFactoryBaseDlg::waitForStableBase() {
    // A new wait gets the full number of polls, even if an earlier one was cut short.
    stablePolls_ = 0;
    waiting_ = true;
    status_->setText(kPleaseWait);
    updateStart();
    timers_->set(kBaseStableTimer, kBaseStableMs);
}

void CKVFactoryBaseDlg::onTimer(int id) {
    if (id != kBaseStableTimer) return;
    const binding::DeviceAccess& access = shared_.context.access;
    if (waiting_) {
        if (!binding::baseStable(access) && ++stablePolls_ < kBaseStablePolls) return;
        waiting_ = false;
        statusPolls_ = 0;
        updateStart();
    }
    const auto reference = binding::readEnvironmentReference(access);
    if (reference) status_->setText(diag::envStatusText(reference->status));
    // A build the firmware still runs (cancelled or cut short) is watched until it ends, so
    // that the line comes to say what it left; a new Start waits for it.
    if (reference && reference->building() && ++statusPolls_ < kStatusPolls) {
        watching_ = true;
        return;
    }
    timers_->kill(kBaseStableTimer);
    endWatch();
}

void CKVFactoryBaseDlg::endWatch() {
    if (!watching_) return;
    watching_ = false;
    if (watchEnded_) watchEnded_();
}

void CKVFactoryBaseDlg::onStart() {
    if (builderWindow().builder().running()) return;
    timers_->kill(kBaseStableTimer);
    waiting_ = false;
    watching_ = false;  // the new build waits for the firmware's own
    picture_->hide();
    saveLog_->setEnabled(false);
    result_->setText("Result :");
    shared_.busy(true);
    lastResult_ = 0;
    builderWindow().builder().start();
    updateStart();
}

void CKVFactoryBaseDlg::onResult(int code) {
    lastResult_ = code;
    // The busy notice ends either way, so that the main window's buttons come back; the
    // page keeps its tools disabled while no controller is ready.
    shared_.busy(false);
    // The controller went away: nothing is shown of a build it cut short, and what it holds
    // is read again once it is back (refresh).
    if (code == diag::kEnvDevicePlugOut) return;
    const bool passed = code == diag::kEnvBuildComplete;
    result_->setText(diag::envResultText(code));
    picture_->setPixmap(
        res::picture(passed ? res::kBmpReferencePass : res::kBmpReferenceFail, picture_->size()));
    picture_->show();
    saveLog_->setEnabled(true);
    waitForStableBase();
}

void CKVFactoryBaseDlg::onSaveLog() {
    const bool first = firstGeneration();
    // The first generation saves a log only after a complete build, the newer one after a failed
    // build too.
    if (first && lastResult_ != diag::kEnvBuildComplete) return;
    auto chosen = shared_.context.prompts.chooseSaveFile(
        {"Korvanta Firmware Information", "*.csv", "csv", logFolder_});
    if (!chosen) return;
    logFolder_ = std::filesystem::path(*chosen).parent_path().string();
    // A fresh record supplies the times only: no batch dialog is shown here, and the shared batch
    // record stays untouched.
    diag::BatchRecord stamp;
    diag::stampBatchTimes(stamp, diag::localTimeNow());
    const auto header = diag::headerInfo(kLogFunction, shared_.context.access, stamp);
    // A file that cannot be opened is skipped without a word.
    if (!diag::appendLog(*chosen, builderWindow().builder().log(header))) return;
    saveLog_->setEnabled(false);
    if (MessageSink* main = shared_.context.mainWindow) main->sendMessage(kMsgEnvRefresh, 0, 1);
}

void CKVFactoryBaseDlg::stop() {
    timers_->kill(kBaseStableTimer);
    waiting_ = false;
    watching_ = false;  // no controller left to drive
    startAllowed_ = false;
    start_->setEnabled(false);
    saveLog_->setEnabled(false);
    first_->builder().stop();
    newer_->builder().stop();
}

}  // namespace kv::shell
