// Page 0, Diagnostic (CKVDiagDlg): four tool buttons and the tools they bring up on the
// right: the open/short panel, the noise level panel, the 3D view and the environment
// reference panel. The page owns what the tools share (geometry through the raw-array
// record, orientation flags, hopping mode, environment-reference version, CSV folder,
// batch record) and follows the controller as it becomes ready or goes away.
#pragma once

#include <functional>
#include <memory>

#include "diag_shared.h"
#include "pages/page_base.h"

class QPushButton;

namespace kv::shell {

class CKVFactoryBaseDlg;
class CQTXScanDlg;
class CQTXShowDlg;
class CScanNoiseDlg;

class CKVDiagDlg final : public DiagnosticPage {
  public:
    CKVDiagDlg(ShellContext& context, QWidget* parent);
    ~CKVDiagDlg() override;

    void pageInit() override;
    void applicationExit() override;
    void deviceCleared() override;
    void deviceRefreshed() override;
    void enablePage(bool enable) override;
    bool available() const override { return shared_.state.rawArrayReady; }
    bool environmentReferenceReported() const override {
        return shared_.state.environmentVersion != diag::kNoEnvironmentVersion;
    }
    // After every device refreshed: the current tool again.
    void showActiveView() override;
    // The main window's way to tool 4.
    void openEnvironmentReference() override;
    bool toolRunning() const override;
    void sizeStateChanged(bool maximised) override;

    void showOpenShort();  // 420
    void showNoise();      // 421
    void openThreeD();     // 422
    void showReference();  // 423

    int toolIndex() const { return toolIndex_; }
    DiagnosticShared& shared() { return shared_; }
    CQTXScanDlg& openShortPanel() { return *scan_; }
    CScanNoiseDlg& noisePanel() { return *noise_; }
    CKVFactoryBaseDlg& referencePanel() { return *reference_; }
    CQTXShowDlg& threeDView() { return *view_; }

  private:
    void placePanels();
    void hidePanels();
    void enableTools(bool enable);

    DiagnosticShared shared_;
    int toolIndex_ = -1;
    CQTXScanDlg* scan_ = nullptr;
    CScanNoiseDlg* noise_ = nullptr;
    CKVFactoryBaseDlg* reference_ = nullptr;
    std::unique_ptr<CQTXShowDlg> view_;
    QSize firstPanelSize_;
};

}  // namespace kv::shell
