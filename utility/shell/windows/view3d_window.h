// "Diagnostic 3D Module": the live difference of every mutual node against a baseline as a
// wire-frame landscape filling the primary screen, turned and zoomed with the keys, with
// the controller's frequency-hopping mode selectable. The frame is built by the view
// session and the mesh builder; this window only draws it.
#pragma once

#include <QOpenGLWidget>
#include <functional>
#include <memory>

#include "context.h"
#include "diagnostics/view_session.h"

namespace kv::shell {

struct ViewCamera {
    float distance = 4.5f;
    float rx = -225, ry = 0, rz = 270;
    bool flat = false;  // show mode 1
    bool operator==(const ViewCamera&) const = default;
};

class CQTXShowDlg final : public QOpenGLWidget {
  public:
    // state: the diagnostic tools' orientation flags and hopping mode.
    CQTXShowDlg(ShellContext& context, diag::DiagnosticState& state);
    ~CQTXShowDlg() override;

    // Opens the view on the primary screen and starts the frame timer.
    // threshold: T, the finger threshold.
    void openView(int threshold);
    // Stops the timer, puts the hopping mode back, leaves diagnostic mode, hides the window
    // and calls the closed handler (the page's idle notice).
    void closeView();
    void setClosedHandler(std::function<void()> handler) { closed_ = std::move(handler); }

    bool active() const { return session_.isOpen(); }
    const ViewCamera& camera() const { return camera_; }
    const diag::ViewSession& session() const { return session_; }
    uint64_t framesDrawn() const { return framesDrawn_; }
    // One tick of the frame timer (reads a frame and schedules its drawing).
    void tick();

  protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    ShellContext& context_;
    diag::ViewSession session_;
    std::unique_ptr<TimerSet> timers_;
    std::function<void()> closed_;
    ViewCamera camera_;
    uint64_t framesDrawn_ = 0;
};

}  // namespace kv::shell
