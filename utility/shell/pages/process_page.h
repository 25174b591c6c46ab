// Page 4, Process List (CKVProcDlg): the production station. It runs the production
// sequence on the connected controller when Start is pressed, when a controller is plugged
// in or every few seconds, shows each action as a line of its state list and the overall
// result as a picture, and loads and saves process setting files. The sequence itself is
// the UI-free engine that qtx runs too; the page forwards its buttons, the arrival notices
// and the busy notices.
#pragma once

#include <QString>
#include <memory>

#include "firmware/firmware_loader.h"
#include "page_base.h"
#include "production/process_setting.h"
#include "production/sequence.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace kv::shell {

class BatchYieldView;
class CKVColorButton;

class CKVProcDlg final : public ProcessListPage, private production::SequenceObserver {
  public:
    CKVProcDlg(ShellContext& context, QWidget* parent);
    ~CKVProcDlg() override;

    void pageInit() override;
    void applicationExit() override;
    void deviceCleared() override;
    void deviceRefreshed() override;
    void deviceArrived() override;
    bool startsOnPlugIn() override;
    void mainWindowBusy(bool busy) override;
    void hideResultPicture() override;

    // The buttons.
    void loadSetting();        // 420
    void newSetting();         // 421
    void startSequence();      // 422
    void toggleFirmware();     // 423
    void toggleParameters();   // 424
    void toggleTest();         // 425
    void loadKvf();            // 426
    void toggleReload();       // 427
    void saveTestResult();     // 428
    void loadParameterFile();  // 429

    bool running() const { return sequence_->running(); }
    const production::StepSwitches& switches() const { return switches_; }
    // The shared values of a setting as the page holds them (switch bits from its controls).
    production::ProcessSetting currentSetting() const;
    // The batch number the next result file is named with (its yield is shown).
    void setBatchNumber(const std::string& batch);

  private:
    void showEvent(QShowEvent* event) override;
    void onTimer(int id) override;
    // SequenceObserver.
    void listCleared() override;
    void line(const std::string& text) override;
    void progressLine(const std::string& text, bool first) override;
    void progressRange(int maximum) override;
    void progressPosition(int position) override;
    void busyNotice(int state, int dialog) override;
    void started() override;
    void finished(const production::RunRecord& record, const std::string& journalError) override;

    void requestStart();
    void applySetting(const production::ProcessSetting& setting);
    void showSwitch(QPushButton* button, bool on);
    void showSwitches();
    void autoStartChanged();
    void periodicChanged();
    void autoSaveClicked();
    bool askBatch();
    void showFileVersions(const firmware::FileVersions& versions);
    void setButtonsRunning(bool running);
    int readPeriod() const;
    production::RunSettings runSettings() const;

    firmware::FirmwareLoader loader_;
    params::ParameterFileLocation parameterFile_;
    std::string storeLocation_;                    // the program's setting, or the default
    std::unique_ptr<results::ResultStore> store_;  // where the sequence keeps its records
    std::unique_ptr<production::ProductionSequence> sequence_;

    production::StepSwitches switches_;
    std::string settingFolder_, settingPath_;
    int period_ = production::kDefaultPeriod;
    int countdown_ = 0;
    bool mainBusy_ = false;  // the main window runs another long operation
    bool startDue_ = false;  // a start that waits for the main window to be idle
    int progressRow_ = -1;

    CKVColorButton *load_ = nullptr, *create_ = nullptr, *start_ = nullptr;
    QPushButton *firmwareSwitch_ = nullptr, *parameterSwitch_ = nullptr, *testSwitch_ = nullptr,
                *reloadSwitch_ = nullptr, *loadKvf_ = nullptr, *saveResult_ = nullptr,
                *loadParameters_ = nullptr;
    QLabel *fileVersion_ = nullptr, *slaveFileVersion_ = nullptr, *periodUnit_ = nullptr,
           *picture_ = nullptr;
    QCheckBox *autoStart_ = nullptr, *periodic_ = nullptr, *autoSave_ = nullptr;
    QLineEdit* periodEdit_ = nullptr;
    QListWidget* list_ = nullptr;
    QProgressBar* progress_ = nullptr;
    BatchYieldView* yield_ = nullptr;
    void showYield();
};

}  // namespace kv::shell
