/*
 * Runs the open/short test from the panel's buttons, draws the faults found and saves the result.
 * The engine does the checking and calls back through progress(), message(), nodeFault() and
 * finished(), which update the widgets; node faults can also arrive as window messages through
 * sink(). reset() loads the setup for the connected controller and leaves Start disabled until
 * baseStableEnded() enables it. The drawing uses a layout kept in layout_, renewed on reset and
 * resize, whose cell size is shared with the noise panel.
 */
#include "scan_panel.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include "diagnostics/thresholds.h"
#include "panel_records.h"
#include "qt/window_sink.h"
#include "resources/diag_ids.h"
#include "results/diagnostic_records.h"

namespace kv::shell {

CQTXScanDlg::CQTXScanDlg(DiagnosticShared& shared, QWidget* parent)
    : QDialog(parent), shared_(shared) {
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("panel%1").arg(res::kDlgScan));
    buildDialog(this, res::kDlgScan, DialogUnits::forDpi(shared.context.env.screen().dpiX));
    engine_ = std::make_unique<diag::OpenShortEngine>(shared.context.access, shared.state,
                                                      shared.context.timers,
                                                      static_cast<diag::OpenShortObserver&>(*this));
    // Lets a sender that only knows a MessageSink report a node fault; the two message parameters
    // go to the engine as integers, and other messages are answered with 0.
    sink_ = std::make_unique<WindowSink>([this](unsigned msg, WParam w, LParam l) -> LResult {
        if (msg != kMsgNodeFault) return 0;
        engine_->applyNodeFault(static_cast<int>(w), static_cast<int>(l));
        update();
        return 0;
    });
    start_ = requireControl<QPushButton>(this, res::kIdTestStart);
    cancel_ = requireControl<QPushButton>(this, res::kIdTestCancel);
    save_ = requireControl<QPushButton>(this, res::kIdTestSave);
    folder_ = requireControl<QPushButton>(this, res::kIdSelectFolder);
    progress_ = requireControl<QProgressBar>(this, res::kIdTestProgress);
    list_ = requireControl<QListWidget>(this, res::kIdMessageList);
    passCount_ = requireControl<QLabel>(this, res::kIdPassCount);
    failCount_ = requireControl<QLabel>(this, res::kIdFailCount);
    // Checks the four state pictures now, because showPicture() and shownPicture() use them
    // without a null test.
    for (int k = 0; k < 4; ++k) requireControl(this, res::kIdStartPicture + k);
    progress_->setOrientation(Qt::Vertical);
    progress_->setTextVisible(false);
    connect(start_, &QPushButton::clicked, this, &CQTXScanDlg::start);
    connect(cancel_, &QPushButton::clicked, this, &CQTXScanDlg::cancel);
    connect(save_, &QPushButton::clicked, this, &CQTXScanDlg::save);
    connect(folder_, &QPushButton::clicked, this, [this] { shared_.selectFolder(); });
    // The thresholds' defaults, before any controller (no product section yet).
    engine_->setSetup(diag::checkSetupFor(
        shared.context.access, diag::loadThresholds(shared.context.env.programFolder(), {}), {}));
    setButtons(false, false, false, true);
}

CQTXScanDlg::~CQTXScanDlg() = default;

MessageSink& CQTXScanDlg::sink() {
    return *sink_;
}

// Prepares for a newly read controller: thresholds are loaded for its product, and the old counts,
// messages and picture go. Start stays disabled here; the end of the base-stable wait enables it.
void CQTXScanDlg::reset() {
    const auto& access = shared_.context.access;
    const std::string& folder = shared_.context.env.programFolder();
    engine_->reset(diag::checkSetupFor(access, diag::loadThresholds(folder, access.info.product),
                                       diag::loadControllerLists(folder)));
    passCount_->setText("0");
    failCount_->setText("0");
    list_->clear();
    showPicture(0);
    setButtons(false, false, false, true);
    progress_->setRange(0, diag::kProgressMaximum);
    progress_->setValue(0);
    progress_->hide();
    // Has to follow the engine's reset, since the layout is computed from the engine's geometry.
    recomputeLayout();
}

void CQTXScanDlg::recomputeLayout() {
    layout_ = diag::openShortLayout(engine_->geometry(), shared_.state.orientation.transposed,
                                    width(), height(), shared_.scale);
    // An invalid layout leaves the last good cell size in the shared state, which the noise panel
    // draws with.
    if (layout_.valid()) shared_.state.cellSize = layout_.cell;
    update();
}

void CQTXScanDlg::startBaseStableWait() {
    // A wait is not begun on top of work the engine is still doing.
    if (!engine_->busy()) engine_->startBaseStableWait();
}

void CQTXScanDlg::start() {
    if (engine_->busy()) return;
    savedFiles_.clear();
    showPicture(res::kIdStartPicture);
    setButtons(false, true, false, false);
    list_->clear();
    progress_->setValue(0);
    progress_->show();
    // Puts back the caption that an earlier save() left as "Save Finish".
    save_->setText("S&ave");
    engine_->start();
    update();
}

void CQTXScanDlg::cancel() {
    engine_->cancel();
}

void CQTXScanDlg::deviceCleared() {
    engine_->deviceCleared();
}

void CQTXScanDlg::save() {
    // Without a result the batch dialog is never shown; an unset askBatch or a cancelled dialog
    // ends the save before anything is changed.
    if (!engine_->hasResult() || !shared_.askBatch || !shared_.askBatch(this)) return;
    auto& context = shared_.context;
    savedFiles_.clear();
    // The verdict picks the subfolder, so passed and failed units are kept apart below the CSV
    // folder.
    const std::string folder =
        diag::joinPath(shared_.csvFolder, engine_->passed() ? "TestPass/" : "TestFail/");
    std::string error;
    save_->setText("Saving...");
    if (diag::ensureFolder(folder, error)) {
        const std::string stem = diag::openShortStem(shared_.batch);
        const auto header =
            diag::headerInfo(diag::kOpenShortFunction, context.access, shared_.batch);
        const diag::WriteResult w =
            diag::writeOpenShortFile(folder, context.device.model, stem, engine_->report(header));
        // Pictures are made only once the result file exists, because they borrow its final name
        // from stemPath.
        if (w.status == diag::WriteResult::Written) {
            // The pictures take the name the result file got.
            savedFiles_.push_back(w.path);
            const std::string& base = w.stemPath;
            if (saveSnapshot(this, base + ".bmp")) savedFiles_.push_back(base + ".bmp");
            std::string pngError;
            if (diag::savePng(diag::openShortPicture(engine_->geometry(),
                                                     shared_.state.orientation.transposed,
                                                     engine_->failMap(), engine_->results()),
                              base + ".png", pngError))
                savedFiles_.push_back(base + ".png");
            else
                error = pngError;
        } else {
            error = w.error;
        }
    }
    // Reached after a failed write too: the verdict and faults still go into the record, with
    // whatever files were written and the error so far.
    auto record = results::beginRecord(context.device, std::time(nullptr));
    record.passed = engine_->passed();
    record.openShort =
        results::openShortRecord(engine_->results(), engine_->failMap(), engine_->geometry());
    keepPanelRecord(shared_, std::move(record), results::kOpenShortStep, savedFiles_, error);
    // Save closes after one attempt, whether or not the files were written; it opens again when a
    // later run passes or fails.
    setButtons(true, false, false, true);
    save_->setText("Save Finish");
    // The result that could not be written is not lost in silence.
    if (!error.empty()) context.prompts.showMessage(error, "Save", PromptIcon::Error);
}

void CQTXScanDlg::baseStableEnded(bool) {
    // A wait that ends while the engine is busy must not enable Start. The flag passed in is not
    // used, so Start is enabled whatever it says.
    if (engine_->busy()) return;
    start_->setEnabled(true);
    folder_->setEnabled(true);
}

void CQTXScanDlg::progress(int position) {
    progress_->setValue(position);
}

void CQTXScanDlg::nodeFault(const diag::NodeFault&) {
    update();
}

void CQTXScanDlg::message(const std::string& row) {
    list_->addItem(QString::fromStdString(row));
}

void CQTXScanDlg::busy(bool on) {
    shared_.busy(on);
}

// Sets picture, counts and buttons for each way a run can end. The pictures follow kIdStartPicture
// in fixed order: + 0 running, + 1 cancelled, + 2 passed, + 3 failed. Save is enabled for a pass
// or a fail alone, the two ends that leave a result.
void CQTXScanDlg::finished(diag::RunEnd end) {
    switch (end) {
        case diag::RunEnd::Passed:
            passCount_->setText(QString::number(engine_->passCount()));
            showPicture(res::kIdStartPicture + 2);
            setButtons(true, false, true, true);
            break;
        case diag::RunEnd::Failed:
            failCount_->setText(QString::number(engine_->failCount()));
            showPicture(res::kIdStartPicture + 3);
            setButtons(true, false, true, true);
            break;
        case diag::RunEnd::ReadFailed:
            // Nothing was checked: no result to save.
            failCount_->setText(QString::number(engine_->failCount()));
            showPicture(res::kIdStartPicture + 3);
            setButtons(true, false, false, true);
            break;
        case diag::RunEnd::Cancelled:
            showPicture(res::kIdStartPicture + 1);
            setButtons(true, false, false, true);
            break;
        // With the controller gone Start stays disabled, until reset() and a new base-stable wait
        // have run.
        case diag::RunEnd::DeviceLost:
            showPicture(0);
            setButtons(false, false, false, true);
            break;
    }
    update();
}

// Shows one of the four pictures and hides the rest; an id outside them, such as 0, hides all
// four.
void CQTXScanDlg::showPicture(int id) {
    for (int k = 0; k < 4; ++k)
        control(this, res::kIdStartPicture + k)->setVisible(id == res::kIdStartPicture + k);
}

int CQTXScanDlg::shownPicture() const {
    // isHidden() tests the picture's own flag, so the answer holds even while the panel itself is
    // not on screen; isVisible() would then be false for each picture.
    for (int k = 0; k < 4; ++k)
        if (!control(this, res::kIdStartPicture + k)->isHidden()) return res::kIdStartPicture + k;
    return 0;
}

void CQTXScanDlg::setButtons(bool start, bool cancel, bool save, bool folder) {
    start_->setEnabled(start);
    cancel_->setEnabled(cancel);
    save_->setEnabled(save);
    folder_->setEnabled(folder);
}

void CQTXScanDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Draws from the stored layout, so a change of geometry, orientation or scale shows only after
    // recomputeLayout().
    diag::paintOpenShort(p, layout_, engine_->failMap());
}

void CQTXScanDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    recomputeLayout();
}

}  // namespace kv::shell
