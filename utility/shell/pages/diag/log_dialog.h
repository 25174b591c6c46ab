// The batch dialog (dialog 111): asks for batch number 1 before a result is saved. Opening
// it fixes the batch record's time stamps, whether it ends with OK or not.
#pragma once

#include <QDialog>

#include "diagnostics/batch_record.h"

class QLineEdit;

namespace kv::shell {

class CLogDlg final : public QDialog {
  public:
    CLogDlg(diag::BatchRecord& batch, const std::string& model, const std::string& currentBatch,
            int dpiX, QWidget* parent);
    // The moment taken at opening (shown in 1403).
    const std::tm& opened() const { return opened_; }

    void accept() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    diag::BatchRecord& batch_;
    QLineEdit* batch1_ = nullptr;
    QLineEdit* batch2_ = nullptr;
    std::tm opened_{};
};

}  // namespace kv::shell
