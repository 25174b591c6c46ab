// Tool 4 of the Diagnostic page, the environment reference panel (CKVFactoryBaseDlg, dialog
// 115): waits for a stable base, shows whether the controller holds a reference, starts the
// builder of the controller's reference version in its covering window, shows the result
// with a PASS or FAIL picture and saves the build's log.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "core/timer_service.h"
#include "diag_shared.h"

class QLabel;
class QPushButton;

namespace kv::shell {

class CKVBuildWindow;

class CKVFactoryBaseDlg final : public QDialog {
  public:
    static constexpr int kBaseStableTimer = 1;
    static constexpr int kBaseStableMs = 500;
    static constexpr int kBaseStablePolls = 7;
    // Status reads while the firmware reports a build running (a minute).
    static constexpr int kStatusPolls = 120;

    CKVFactoryBaseDlg(DiagnosticShared& shared, QWidget* parent);
    ~CKVFactoryBaseDlg() override;

    // Device refreshed, for a controller with environment-reference support.
    void refresh();
    // Device cleared: a running build ends with "Device plug out".
    void stop();
    // The page's enable rule: Start may be enabled (tools enabled and references allowed);
    // it still waits for a stable base and for a build to end.
    void allowStart(bool allowed);

    // A build the firmware still runs while no builder does (cut short by a refresh, or
    // cancelled) is watched through its status word; the controller is not free until then.
    bool watching() const { return watching_; }
    // Called when such a watch ends.
    void setWatchEndedHandler(std::function<void()> handler) { watchEnded_ = std::move(handler); }

    QPushButton* startButton() const { return start_; }
    int lastResult() const { return lastResult_; }
    // The builder window of the controller's reference version.
    CKVBuildWindow& builderWindow();
    CKVBuildWindow& firstGenerationWindow() { return *first_; }
    CKVBuildWindow& newerWindow() { return *newer_; }

  private:
    void onStart();
    void onSaveLog();
    void onResult(int code);
    void onTimer(int id);
    void waitForStableBase();
    bool firstGeneration() const { return shared_.state.environmentVersion == 0; }

    DiagnosticShared& shared_;
    std::unique_ptr<TimerSet> timers_;
    std::unique_ptr<CKVBuildWindow> first_, newer_;
    QPushButton* start_;
    QPushButton* saveLog_;
    QLabel* result_;
    QLabel* status_;
    QLabel* picture_;
    QLabel* version_;
    void updateStart();
    void endWatch();
    std::function<void()> watchEnded_;

    bool startAllowed_ = false;
    bool waiting_ = false;  // for a stable base
    bool watching_ = false;
    int stablePolls_ = 0;
    int statusPolls_ = 0;
    int lastResult_ = 0;
    std::string logFolder_;
};

}  // namespace kv::shell
