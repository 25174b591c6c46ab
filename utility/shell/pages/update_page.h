// Page 2, Field Update (CKVUpdateDlg): loads a firmware file and programs the controller
// with it through the programming engine. The page only shows what the engine reports
// (file versions, result line, progress, result picture, button state) and forwards the
// buttons, the arrival notices and the busy notices; the engine shares the main window's
// device handle, device state and firmware information.
#pragma once

#include <memory>

#include "firmware/firmware_loader.h"
#include "firmware/update_engine.h"
#include "firmware/update_observer.h"
#include "page_base.h"

namespace kv::shell {

class CKVUpdateDlg final : public FieldUpdatePage, private firmware::UpdateObserver {
  public:
    CKVUpdateDlg(ShellContext& context, QWidget* parent);
    ~CKVUpdateDlg() override;

    void pageInit() override;
    void applicationExit() override;
    void deviceCleared() override;
    void deviceArrived() override;
    void updateFromCommandLine() override;

    // Button 420: choose a file and show its versions.
    void loadFirmware();
    // Button 421: program the controller from the loaded file.
    void startUpdate();
    // True while an update runs (from the Update button until its result).
    bool updating() const;

  private:
    // UpdateObserver.
    void status(const std::string& text, firmware::StatusKind kind) override;
    void progressRange(int maximum) override;
    void progressPosition(int position) override;
    void fileVersions(const firmware::FileVersions& versions) override;
    void started() override;
    void controlsEnabled(bool enabled) override;
    void busy(bool busy) override;
    void finished(bool ok) override;

    firmware::FirmwareLoader loader_;
    std::unique_ptr<firmware::UpdateEngine> engine_;
};

}  // namespace kv::shell
