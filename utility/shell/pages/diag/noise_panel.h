// The noise level panel (dialog 113), tool 2 of the Diagnostic page: Start, Cancel, Save
// and Select Folder over the noise engine, the progress and percentage, the level picture,
// the test pattern shown full screen while sampling, and the drawing of the graded nodes.
#pragma once

#include <QDialog>
#include <memory>

#include "diag_shared.h"
#include "diagnostics/noise_engine.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace kv::shell {

// The captionless full-screen window filled with the chosen 2 x 2 pattern.
class CNoisePatternDlg final : public QWidget {
  public:
    explicit CNoisePatternDlg(QWidget* parent = nullptr);
    void showPattern(int picture);  // 1010 .. 1012
    int pattern() const { return pattern_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int pattern_ = 0;
};

class CScanNoiseDlg final : public QDialog, private diag::NoiseObserver {
  public:
    CScanNoiseDlg(DiagnosticShared& shared, QWidget* parent);
    ~CScanNoiseDlg() override;

    void reset();
    void start();   // 1100
    void cancel();  // 1101
    void save();    // 1102
    void deviceCleared();
    void recomputeLayout() { update(); }

    diag::NoiseEngine& engine() { return *engine_; }
    CNoisePatternDlg& patternWindow() { return *pattern_; }
    int levelPicture() const { return levelPicture_; }
    const std::vector<std::string>& savedFiles() const { return savedFiles_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void reject() override {}

  private:
    void sampled(int taken) override;
    void busy(bool busy) override;
    void finished(diag::NoiseEnd end) override;
    void stopped();  // what Cancel and every end of a run leave
    void setButtons(bool start, bool cancel, bool save, bool folder);

    DiagnosticShared& shared_;
    std::unique_ptr<diag::NoiseEngine> engine_;
    std::unique_ptr<CNoisePatternDlg> pattern_;
    std::vector<std::string> savedFiles_;
    int levelPicture_ = 0;

    QPushButton *start_, *cancel_, *save_, *folder_;
    QProgressBar* progress_;
    QLabel *percent_, *level_;
    QListWidget* patterns_;
};

}  // namespace kv::shell
