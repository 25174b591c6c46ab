// The calibration window (dialog 199): full screen, two red targets near opposite corners
// of the screen's active area and then the check point. It shows what the run decides and
// feeds it touches (message 0x404), clicks and keys; the run is the calibration engine's.
#pragma once

#include <QDialog>
#include <QFont>
#include <QRect>
#include <memory>
#include <vector>

#include "calibration/calibration_run.h"
#include "context.h"

class QPushButton;

namespace kv::shell {

class WindowSink;

inline constexpr int kDlgCalibration = 199;
inline constexpr int kIdCalibrationYes = 450;
inline constexpr int kIdCalibrationNo = 451;

class CKVCalibrationDlg final : public QDialog, private calibration::CalibrationObserver {
  public:
    CKVCalibrationDlg(ShellContext& context, calibration::CalibrationDevice& device,
                      const calibration::CalibrationSetup& setup, QWidget* owner);
    ~CKVCalibrationDlg() override;

    // Fills the virtual screen and starts taking touches.
    void fillScreen();
    // The controller went away: the window ends with Cancel and writes nothing. True when a
    // new range had been written (the saved one must go back once the controller returns).
    bool controllerLost();
    bool lost() const { return lost_; }

    // The window running now, or nullptr.
    static CKVCalibrationDlg* running();

    const calibration::CalibrationRun& run() const { return run_; }
    // The screen's active area and the current target, in window pixels.
    calibration::Rect targetArea() const;
    QPoint targetCentre() const;

    // Closing the window counts as Escape.
    void reject() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    LResult onMessage(unsigned msg, WParam wParam, LParam lParam);
    void repaint() override;
    void showAnswerButtons(bool shown) override;
    void finished(bool ok) override;
    void placeButtons();
    void paintMessage(class QPainter& p);
    int displayOrientation() const;

    std::shared_ptr<WindowSink> sink_;
    calibration::CalibrationRun run_;
    std::vector<QRect> monitorBoxes_;  // where the start prompt goes, one per monitor
    QFont textFont_, buttonFont_;
    QPushButton* yes_ = nullptr;
    QPushButton* no_ = nullptr;
    bool lost_ = false;
};

}  // namespace kv::shell
