// The touch-disabled warning: shown when the controller has kept touch off for 1.5 s
// (water or a palm), hidden when touch has been back on for 0.5 s. It also confirms a
// touch-panel reset and shows the progress of a device-information log.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "context.h"
#include "core/message_sink.h"

class QLabel;
class QPushButton;

namespace kv::shell {

class WindowSink;

class CKVAbnMsgDlg final : public QDialog {
  public:
    // Created hidden, at the settings' warning position, on top of other windows.
    CKVAbnMsgDlg(ShellContext& context, QWidget* owner);
    ~CKVAbnMsgDlg() override;

    enum Timer { kMarquee = 1, kDisable = 2, kEnable = 3, kAutoClose = 4 };

    // A touch state change (only while warnings are switched on).
    void debounce(uint16_t state, bool enabled);
    // Progress of the device-information log: 0 start, 0xFFFF finished, 0xFFFE closed,
    // anything else a tick.
    void logDisplay(LParam value);
    // Hides the window as its OK buttons do.
    void closeAsOk();
    // Stops the marquee and hides the window (the device has gone).
    void stopMarquee();

    bool disablePending() const { return disablePending_; }
    bool enablePending() const { return enablePending_; }
    bool showing() const { return showing_; }
    // The window has a position of its own: from the settings, or given at its first show.
    bool placed() const { return placed_; }
    QSize initialSize() const { return initialSize_; }
    MessageSink& sink();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void reject() override { closeAsOk(); }

  private:
    LResult onMessage(unsigned msg, WParam wParam, LParam lParam);
    void onTimer(int id);
    void resetConfirmation();
    // Shows the window; the first time without a saved position, centred on its owner so
    // that it covers neither the owner's buttons nor its status.
    void showPlaced();
    QLabel* label(int id) const;
    QWidget* item(int id) const;

    ShellContext& context_;
    std::unique_ptr<WindowSink> sink_;
    std::unique_ptr<TimerSet> timers_;
    QSize initialSize_;
    bool disablePending_ = false, enablePending_ = false, showing_ = false, placed_ = false;
    std::optional<QPoint> mapTarget_;  // where the client area belongs once the manager maps it
    uint16_t state_ = 0;
    int marquee_ = 0;
    int logProgress_ = 0;
};

}  // namespace kv::shell
