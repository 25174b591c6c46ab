// CQTXUtilityDlg, the program's only top-level window: the bar of eight coloured buttons,
// the status panel of the connected controller and one of six pages below them. It finds
// the controller, decides which pages may be used, follows plug and unplug notices,
// serialises the pages' long operations (busy protocol) and owns the exit path.
#pragma once

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <map>
#include <memory>

#include "context.h"
#include "core/decisions.h"
#include "device/device_detector.h"
#include "hints/tip_popup.h"
#include "pages/page_factory.h"

class QLabel;

namespace kv::shell {

class CKVAbnMsgDlg;
class CKVColorButton;
class DrawWindow;
class KeyFilter;
class TrayIcon;
class WindowSink;

class CQTXUtilityDlg final : public QDialog {
  public:
    explicit CQTXUtilityDlg(ShellContext& context);
    ~CQTXUtilityDlg() override;

    // The whole initialisation: settings, pages, warning, binding, detection. Shows the
    // window.
    void initialise();
    // The same in two parts, so that the program's window is on screen before the slower
    // part: the controls, the settings and the window shown; then tray, warning, hints,
    // pages, the library, detection and a command-line update (nothing after an exit).
    void showWindow();
    void completeStart();
    MessageSink& sink();

    enum Timer {
        kBindFailed = 1,
        kBusyRefresh = 2,
        kResetRetry = 3,
        kRefreshEnable = 4,
        kExit = 6,
        kResetSettle = 8,
        kEnvironmentCheck = 9,
        kHeldRetry = 10,  // looks again for a controller another program holds
    };

    void switchPage(int page, bool remember);
    // Close box, system menu, timer 6, tray Exit and timer 1 all end here.
    void exitPath();
    // The user's ways out (close box, Escape, tray Exit) ask this first: while a page runs a
    // long operation (a firmware update above all) closing is refused with a message.
    bool mayClose();
    // Escape: the exit path soon, unless mayClose refuses.
    void closeRequested();
    // SIGTERM, SIGINT: as Escape, once a box or dialog in front of the window is cancelled
    // (no exit runs under another event loop).
    void stopRequested();
    // Refresh / Reset Device (button 402).
    void onRefreshButton();

    const PageSet& pages() const { return pages_; }
    int currentPage() const { return currentPage_; }
    int lastPage() const { return lastPage_; }
    bool busy() const { return busy_; }
    bool resetPending() const { return resetPending_; }
    bool pageBusy() const { return pageBusy_; }
    int resetRetryCount() const { return resetRetries_; }
    bool exited() const { return exited_; }
    TrayIcon& tray() { return *tray_; }
    CKVAbnMsgDlg* warning() const { return warning_; }
    // The running draw test, if any.
    DrawWindow* drawWindow() const;
    // Button 401: brings the running draw test to the front, else starts it.
    void openDrawWindow();
    HintPopups& hints() { return *hints_; }
    TimerSet& timers() { return *timers_; }
    // Where the pages sit: below the first status row, or below the slave row.
    int pageTop(bool slaveRow) const { return slaveRow ? slaveRowTop_ : firstRowTop_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}
    void changeEvent(QEvent* event) override;

  private:
    LResult onMessage(unsigned msg, WParam wParam, LParam lParam);
    void onTimer(int id);

    // Device flow.
    bool detect();
    void clear();
    // False (nothing shown) when the controller does not answer the reads.
    bool refresh();
    // Refreshes; a controller that does not answer is closed, so that the cleared status
    // panel is the truth and another program may open it.
    bool refreshOrRelease();
    void startReset();
    void onResetTick();
    void onHeldTick();
    void endLostReset();
    void onBusy(int state, int sender);
    void setDeviceButtons(bool enable, int keepButton);
    void setPageBusy(bool on);
    void onDeviceChange(WParam event, LParam header);
    void onEnvironmentCheck();

    // Tray and touch.
    void onTouchState(WParam eventClass, LParam state);
    void onTouchEvent(WParam code, LParam value);
    void onTray(LParam mouse);
    void onTrayCommand(int id);
    void toggleNotification();
    void restoreFromTray();

    // Layout.
    void measureLayout();
    void placePages(bool slaveRow);
    void setStatusText(int id, const std::string& text);
    CKVColorButton* button(int id) const;
    QLabel* label(int id) const;
    void setButtonEnabled(int id, bool enabled);
    // What clear and refresh decide for a button; the end of a busy period restores it.
    void decideButton(int id, bool enabled);

    ShellContext& context_;
    std::unique_ptr<WindowSink> sink_;
    std::unique_ptr<TimerSet> timers_;
    DeviceDetector detector_;
    std::unique_ptr<HintPopups> hints_;
    std::unique_ptr<TrayIcon> tray_;
    CKVAbnMsgDlg* warning_ = nullptr;
    QPointer<DrawWindow> drawWindow_;
    KeyFilter* keyFilter_ = nullptr;
    PageSet pages_;

    int lastPage_ = 0;
    int currentPage_ = -1;
    int resetRetries_ = 0;
    int environmentPrompts_ = 0;
    bool busy_ = false;
    bool resetPending_ = false;
    bool pageBusy_ = false;
    bool exited_ = false;
    bool shown_ = false;
    bool initialised_ = false;

    std::map<int, bool> decided_;  // button id: the state clear or refresh gave it

    QFont font9_, font8_, font7_;
    int firstRowTop_ = 0, slaveRowTop_ = 0, pageHeight_ = 0, bottomMargin_ = 0;
    QRect masterOneLine_, masterTwoLines_;
};

}  // namespace kv::shell
