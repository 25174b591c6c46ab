// The draw test window "Korvanta Draw": every touch point drawn in its own colour, as a
// trace (draw mode) or a moving disc (touch mode), with the reports per second of each
// point. Point input arrives on the library's touch threads and is queued without a lock;
// the window itself lives on the program's window thread, as every Qt window must.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "context.h"
#include "draw/draw_scene.h"
#include "library/touch_events.h"

class QMenu;

namespace kv::shell {

class DrawWindow final : public QWidget, public TouchReceiver {
  public:
    // Starts the test: on a Lyra-series controller the panel's coordinate range is asked
    // for, the serial touch readers are started, the window opens full screen.
    explicit DrawWindow(ShellContext& context);
    ~DrawWindow() override;

    // Touch thread.
    void touch(int event, int x, int y) override;

    // Brings the running window to the front (the Draw button while the test runs).
    void restoreAndRaise();
    void toggleFullScreen();
    bool fullScreenFlag() const { return fullScreen_; }
    void setMode(draw::DrawScene::Mode m);
    void toggleSampleRate();
    void saveSnapshot();
    // Draws what is queued now (the window thread does this by itself when woken).
    void processQueued();
    // Once a second while the sample-rate display is on.
    void sampleRateTick();

    const QImage& canvas() const { return canvas_; }
    const draw::DrawScene& scene() const { return scene_; }
    QMenu* menu() const { return menu_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void closeEvent(QCloseEvent*) override;

  private:
    // Keeps the image the size of the window (some platforms resize without a resize event).
    void fitCanvas();
    void enterFullScreen();
    void createMenu();
    void readOrientation();
    void askLyraRange();
    void finish();

    ShellContext& context_;
    draw::DrawScene scene_;
    QImage canvas_;
    QMenu* menu_ = nullptr;
    std::unique_ptr<TimerSet> timers_;
    bool fullScreen_ = true;
    bool escapePressed_ = false;
    bool finished_ = false;
    QRect restoreRect_;
};

}  // namespace kv::shell
