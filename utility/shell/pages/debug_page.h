// Page 3, Debug (CKVDebugDlg): re-enables the touch panel's scanning, writes the
// device-information log, switches the touch-disabled notification and arms Touch and
// Halt. The log and the halt switch run in the debug engines; the page forwards the
// buttons and the main window's 0x407 messages and shows the switches' state.
#pragma once

#include <memory>
#include <string>

#include "debug/device_facts.h"
#include "debug/device_log.h"
#include "page_base.h"

class QPushButton;

namespace kv::shell {

class CKVDebugDlg final : public CKVChdParentDlg, private debug::LogObserver {
  public:
    CKVDebugDlg(ShellContext& context, QWidget* parent);
    ~CKVDebugDlg() override;

    void pageInit() override;
    void applicationExit() override;
    void deviceCleared() override;
    void deviceRefreshed() override;
    void enablePage(bool enable) override;

    // Button 420.
    void resetTouchPanel();
    // Button 421 (and its triggers); automatic for a Touch and Halt log.
    void logDeviceInformation(bool automatic);
    // Button 422.
    void switchNotification();
    // Button 439.
    void switchTouchAndHalt();

    bool logRunning() const { return log_->running(); }
    bool touchAndHaltArmed() const { return halt_.armed; }
    const std::string& logFolder() const { return logFolder_; }

  protected:
    LResult onMessage(unsigned msg, WParam wParam, LParam lParam) override;

  private:
    void logProgress(int value) override;
    void sendToMain(WParam code, LParam value);
    void showSwitch(int id, bool on);
    void updateNotificationEnabled();
    void disarmedByLog();

    debug::HaltState halt_;
    std::unique_ptr<debug::DeviceLog> log_;
    debug::DeviceFacts facts_;
    std::string logFolder_;
    int rememberedTool_ = 0;
};

}  // namespace kv::shell
