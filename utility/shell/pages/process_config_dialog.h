// The process configuration dialog (CKVPrcoCfgDlg, dialog 116): edits the eight values of a
// process setting. OK writes the edited values back; Cancel leaves the setting as it was.
#pragma once

#include <QDialog>

#include "common/prompts.h"
#include "production/process_setting.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv::shell {

// OK with "Auto Save Result" checked, no batch number and the batch field disabled.
inline constexpr const char* kAutoSaveNeedsBatch =
    "\"Auto Save Result\" is checked and needs a batch number. Check \"Open Short Test\" to "
    "enter the \"Batch Number\" (or to uncheck \"Auto Save Result\").";

class CKVPrcoCfgDlg final : public QDialog {
  public:
    CKVPrcoCfgDlg(production::ProcessSetting& setting, Prompts& prompts, int dpiX,
                  QWidget* parent = nullptr);

    // OK: takes the values, or keeps the dialog open (focus on the batch number) when auto
    // save is on without one; a message says why when the batch field is disabled.
    void accept() override;

  private:
    void applyEnabling();
    void chooseFirmware();
    void chooseParameters();
    void chooseResultFolder();

    production::ProcessSetting& setting_;
    Prompts& prompts_;
    // The folders the choosers start in; taken on OK.
    std::string firmwareFolder_, parameterFolder_;

    QCheckBox *firmware_, *parameters_, *test_, *autoSave_, *autoStart_, *periodic_;
    QRadioButton *useFile_, *reload_;
    QLabel *firmwarePath_, *parameterPath_, *resultFolder_, *periodUnit_;
    QPushButton *firmwareEdit_, *parameterEdit_, *resultEdit_;
    QLineEdit *batch_, *period_;
};

}  // namespace kv::shell
