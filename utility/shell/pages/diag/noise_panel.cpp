/*
 * Runs a noise measurement from the panel's buttons, shows the level reached and saves it. start()
 * passes the finger threshold to the engine, which reports back through sampled(), busy() and
 * finished(); the buttons and the pattern window follow those calls. Start stays disabled after
 * construction until reset() has run. save() needs evaluated samples and writes the result file
 * first, then the pictures named after it, and last the unit record.
 */
#include "noise_panel.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include "diagnostics/noise_file.h"
#include "diagnostics/render/matrix_drawing.h"
#include "diagnostics/result_files.h"
#include "panel_records.h"
#include "resources/diag_ids.h"
#include "resources/pictures.h"
#include "results/diagnostic_records.h"
#include "widgets/screen_window.h"

namespace kv::shell {

CNoisePatternDlg::CNoisePatternDlg(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("noisePattern");
}

void CNoisePatternDlg::showPattern(int picture) {
    // Set before the window is shown, because paintEvent() picks its picture from this field.
    pattern_ = picture;
    // Maximised means nothing without a window manager: the window covers the screen itself.
    setGeometry(screenRect());
    showMaximized();
    takeKeyboard(this);
    update();
}

void CNoisePatternDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // As a brush the 2 x 2 picture is tiled over the whole window.
    p.fillRect(rect(), QBrush(res::picture(pattern_, QSize(2, 2))));
}

CScanNoiseDlg::CScanNoiseDlg(DiagnosticShared& shared, QWidget* parent)
    : QDialog(parent), shared_(shared) {
    // QDialog makes itself a window of its own; plain Qt::Widget embeds the panel in its parent
    // instead.
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("panel%1").arg(res::kDlgNoise));
    buildDialog(this, res::kDlgNoise, DialogUnits::forDpi(shared.context.env.screen().dpiX));
    // The observer base is private, so the conversion has to be made here, inside the class, and
    // not within make_unique.
    engine_ = std::make_unique<diag::NoiseEngine>(shared.context.access, shared.context.timers,
                                                  static_cast<diag::NoiseObserver&>(*this));
    pattern_ = std::make_unique<CNoisePatternDlg>();
    start_ = requireControl<QPushButton>(this, res::kIdTestStart);
    cancel_ = requireControl<QPushButton>(this, res::kIdTestCancel);
    save_ = requireControl<QPushButton>(this, res::kIdTestSave);
    folder_ = requireControl<QPushButton>(this, res::kIdSelectFolder);
    progress_ = requireControl<QProgressBar>(this, res::kIdTestProgress);
    percent_ = requireControl<QLabel>(this, res::kIdPercentText);
    level_ = requireControl<QLabel>(this, res::kIdLevelPicture);
    patterns_ = requireControl<QListWidget>(this, res::kIdPatternList);
    progress_->setOrientation(Qt::Vertical);
    progress_->setTextVisible(false);
    // The range counts samples, so sampled() can hand over its count unchanged.
    progress_->setRange(0, diag::kNoiseSamples);
    // The order of rows matters: start() turns the row number into a picture id.
    patterns_->addItems({"None", "White", "Black", "Checkerboard"});
    patterns_->setCurrentRow(0);
    connect(start_, &QPushButton::clicked, this, &CScanNoiseDlg::start);
    connect(cancel_, &QPushButton::clicked, this, &CScanNoiseDlg::cancel);
    connect(save_, &QPushButton::clicked, this, &CScanNoiseDlg::save);
    connect(folder_, &QPushButton::clicked, this, [this] { shared_.selectFolder(); });
    setButtons(false, false, false, true);
}

CScanNoiseDlg::~CScanNoiseDlg() = default;

void CScanNoiseDlg::reset() {
    progress_->setValue(0);
    percent_->setText("0%");
    engine_->reset();
    level_->hide();
    levelPicture_ = 0;
    setButtons(true, false, false, true);
    recomputeLayout();
}

void CScanNoiseDlg::start() {
    if (engine_->running()) return;
    savedFiles_.clear();
    setButtons(false, true, false, false);
    progress_->setValue(0);
    percent_->setText("0%");
    engine_->start(diag::fingerThreshold(shared_.context.access));
    // Row 0, "None", opens no window. Row 1 gives kBmpPatternWhite itself and row 3 gives
    // kBmpPatternWhite + 2, so the three picture ids must stay consecutive.
    if (patterns_->currentRow() > 0)
        pattern_->showPattern(res::kBmpPatternWhite + patterns_->currentRow() - 1);
    patterns_->setEnabled(false);
    update();
}

void CScanNoiseDlg::cancel() {
    // The buttons are not touched here; stopped() sets them once the engine reports the end of the
    // run.
    engine_->cancel();
}

void CScanNoiseDlg::deviceCleared() {
    engine_->deviceCleared();
}

void CScanNoiseDlg::sampled(int taken) {
    progress_->setValue(taken);
    percent_->setText(QString::asprintf("%d%%", diag::NoiseEngine::percent(taken)));
}

void CScanNoiseDlg::busy(bool on) {
    shared_.busy(on);
}

void CScanNoiseDlg::stopped() {
    pattern_->hide();
    patterns_->setEnabled(true);
    setButtons(true, false, false, true);
}

// stopped() comes first because it disables Save; an evaluated run then enables it again, while
// any other end leaves it disabled.
void CScanNoiseDlg::finished(diag::NoiseEnd end) {
    stopped();
    if (end == diag::NoiseEnd::Evaluated) {
        const int level = engine_->samples().level();
        // The level is an offset into consecutive pictures: level 2 shows kBmpLevelGreat + 2.
        levelPicture_ = res::kBmpLevelGreat + level;
        level_->setPixmap(res::picture(levelPicture_, level_->size()));
        level_->show();
        save_->setEnabled(true);
    } else if (end == diag::NoiseEnd::ReadFailed) {
        shared_.context.prompts.showMessage("Get Raw Count Failed.", "Noise Level",
                                            PromptIcon::Error);
    }
    update();
}

void CScanNoiseDlg::save() {
    // The samples are checked before the batch dialog opens, so nothing is asked when there is
    // nothing to save. An unset askBatch counts as a cancelled dialog.
    if (!engine_->samples().evaluated() || !shared_.askBatch || !shared_.askBatch(this)) return;
    auto& context = shared_.context;
    savedFiles_.clear();
    const std::string folder =
        diag::joinPath(shared_.csvFolder, std::string(diag::kNoiseFolder) + "/");
    std::string error;
    if (diag::ensureFolder(folder, error)) {
        const std::string stem = diag::noiseStem(shared_.batch, diag::localTimeNow());
        const auto header = diag::headerInfo(diag::kNoiseFunction, context.access, shared_.batch);
        const diag::WriteResult w = diag::writeNoiseFile(
            folder, context.device.model, stem, diag::noiseText(header, engine_->samples()));
        if (w.ok()) {
            savedFiles_.push_back(w.path);
            // The pictures take the number the result file got.
            const std::string picture = w.stemPath + ".bmp";
            if (saveSnapshot(this, picture)) savedFiles_.push_back(picture);
            const std::string png = w.stemPath + ".png";
            std::string pngError;
            if (diag::savePng(
                    diag::noisePicture(engine_->samples(), shared_.state.orientation.transposed),
                    png, pngError))
                savedFiles_.push_back(png);
            // One run is saved once; after a failed write the button stays enabled for another
            // try.
            save_->setEnabled(false);
        } else {
            error = w.error;
        }
    }
    // The record is kept even when the result file failed; savedFiles_ is then empty and error
    // already holds the reason.
    auto record = results::beginRecord(context.device, std::time(nullptr));
    record.passed = engine_->samples().level() <= 2;  // GREAT, GOOD and OK pass
    record.noise = results::noiseRecord(engine_->samples());
    // This may add lines to error, so the message box has to come after it.
    keepPanelRecord(shared_, std::move(record), "noise", savedFiles_, error);
    if (!error.empty()) context.prompts.showMessage(error, "Save", PromptIcon::Error);
}

void CScanNoiseDlg::setButtons(bool start, bool cancel, bool save, bool folder) {
    start_->setEnabled(start);
    cancel_->setEnabled(cancel);
    save_->setEnabled(save);
    folder_->setEnabled(folder);
}

void CScanNoiseDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& s = engine_->samples();
    // The layout is worked out anew at each paint, which is why recomputeLayout() needs no more
    // than update(). The cell size comes from the shared state, where the open/short panel stores
    // it.
    const auto layout = diag::noiseLayout(s.geometry(), shared_.state.orientation.transposed,
                                          rect(), shared_.state.cellSize, shared_.scale);
    diag::paintNoise(p, layout, s, palette().button().color());
    diag::paintNoiseLegend(p, shared_.scale);
}

}  // namespace kv::shell
