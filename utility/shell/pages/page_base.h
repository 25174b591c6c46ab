// The base of the main window's six pages. A page is a child dialog built from its
// template; the main window calls its operations in a fixed order: page init once, device
// cleared and device refreshed as controllers come and go, application exit once.
#pragma once

#include <QDialog>
#include <memory>

#include "context.h"
#include "core/message_sink.h"
#include "core/timer_service.h"

namespace kv::shell {

class WindowSink;

class CKVChdParentDlg : public QDialog {
  public:
    CKVChdParentDlg(ShellContext& context, int templateId, QWidget* parent);
    ~CKVChdParentDlg() override;

    // Builds the controls from the template, then runs the page's own init.
    void initialise();
    int templateId() const { return templateId_; }

    // 1. page init: the page's own controls and state.
    virtual void pageInit() {}
    // 2. application exit: save the remembered settings.
    virtual void applicationExit() {}
    // 3. device cleared: no controller is usable any more.
    virtual void deviceCleared() {}
    // 4. device refreshed: the main window has read the controller's firmware information.
    virtual void deviceRefreshed() {}
    // 5. the bold button font for control id (single) or for 420 .. 420 + count - 1.
    void applyButtonFont(int countOrId, bool single);

    // The busy protocol's enable routine of a page.
    virtual void enablePage(bool /*enable*/) {}

    // The page's window messages (0x407 for the Debug page).
    MessageSink& sink();

    ShellContext& context() { return context_; }
    const ShellContext& context() const { return context_; }

  protected:
    virtual LResult onMessage(unsigned /*msg*/, WParam /*wParam*/, LParam /*lParam*/) { return 0; }
    // Timers of the page by id; their ticks call onTimer.
    TimerSet& timers() { return *timers_; }
    virtual void onTimer(int /*id*/) {}
    // Enter and Escape do nothing on a page.
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}

  private:
    ShellContext& context_;
    const int templateId_;
    std::unique_ptr<WindowSink> sink_;
    std::unique_ptr<TimerSet> timers_;
};

// Page 0. Available when its raw arrays could be allocated.
class DiagnosticPage : public CKVChdParentDlg {
  public:
    using CKVChdParentDlg::CKVChdParentDlg;
    virtual bool available() const { return true; }
    // True when the controller reported an environment-reference version at the refresh.
    virtual bool environmentReferenceReported() const { return false; }
    virtual void showActiveView() {}
    virtual void openEnvironmentReference() {}
    // A tool still drives the controller (the 3D view open, a noise, open/short or reference
    // run), whatever the busy flags say after a refresh.
    virtual bool toolRunning() const { return false; }
    // Every maximise (true) or restore (false) of the main window.
    void windowStateChanged(bool maximised) {
        maximised_ = maximised;
        sizeStateChanged(maximised);
    }
    // The last state the main window reported.
    bool windowMaximised() const { return maximised_; }

  protected:
    // The main window was restored (false) or maximised (true).
    virtual void sizeStateChanged(bool /*maximised*/) {}

  private:
    bool maximised_ = false;
};

// Page 1. Available when its parameter groups could be read.
class ParametersPage : public CKVChdParentDlg {
  public:
    using CKVChdParentDlg::CKVChdParentDlg;
    virtual bool available() const { return true; }
};

// Page 2.
class FieldUpdatePage : public CKVChdParentDlg {
  public:
    using CKVChdParentDlg::CKVChdParentDlg;
    // A controller arrived while the page runs a long operation.
    virtual void deviceArrived() {}
    // Programs the firmware file named on the command line (in context().firmwarePath).
    virtual void updateFromCommandLine() {}
};

// Page 4.
class ProcessListPage : public CKVChdParentDlg {
  public:
    using CKVChdParentDlg::CKVChdParentDlg;
    virtual void deviceArrived() {}
    // The main window's question on a plug-in: true when the production sequence starts
    // whenever a controller is plugged in (it has then begun to start).
    virtual bool startsOnPlugIn() { return false; }
    virtual void hideResultPicture() {}
    // The main window's busy state (a page's long operation, a Diagnostic tool) whenever it
    // changes: no run starts while it is busy.
    virtual void mainWindowBusy(bool /*busy*/) {}
};

}  // namespace kv::shell
