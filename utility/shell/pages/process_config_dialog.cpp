#include "process_config_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>
#include <filesystem>

#include "resources/process_ids.h"
#include "widgets/dialog_builder.h"
#include "widgets/required_control.h"

namespace kv::shell {
namespace {

using namespace production;

// The limit counts UTF-8 bytes, not characters, so text with accented letters reaches it sooner.
// Shorter text passes unchanged.
std::string limited(const QString& text) {
    return text.toStdString().substr(0, kMaxValueLength);
}

// "C:/fw/a.kvf" gives "C:/fw"; a bare file name gives an empty string.
std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

}  // namespace

CKVPrcoCfgDlg::CKVPrcoCfgDlg(ProcessSetting& setting, Prompts& prompts, int dpiX, QWidget* parent)
    : QDialog(parent),
      setting_(setting),
      prompts_(prompts),
      firmwareFolder_(setting.firmwareFolder),
      parameterFolder_(setting.parameterFolder) {
    // Has to come first: the lookups below search this dialog for controls by id.
    buildDialog(this, res::kDlgProcCfg, DialogUnits::forDpi(dpiX));
    setObjectName(QStringLiteral("dialog%1").arg(res::kDlgProcCfg));
    firmware_ = required<QCheckBox>(this, res::kIdCfgFirmware);
    parameters_ = required<QCheckBox>(this, res::kIdCfgParameters);
    test_ = required<QCheckBox>(this, res::kIdCfgTest);
    autoSave_ = required<QCheckBox>(this, res::kIdCfgAutoSave);
    autoStart_ = required<QCheckBox>(this, res::kIdCfgAutoStart);
    periodic_ = required<QCheckBox>(this, res::kIdCfgPeriodic);
    useFile_ = required<QRadioButton>(this, res::kIdCfgUseFile);
    reload_ = required<QRadioButton>(this, res::kIdCfgReload);
    firmwarePath_ = required<QLabel>(this, res::kIdCfgFirmwarePath);
    parameterPath_ = required<QLabel>(this, res::kIdCfgParameterPath);
    resultFolder_ = required<QLabel>(this, res::kIdCfgResultFolder);
    periodUnit_ = required<QLabel>(this, res::kIdCfgPeriodUnit);
    firmwareEdit_ = required<QPushButton>(this, res::kIdCfgFirmwareEdit);
    parameterEdit_ = required<QPushButton>(this, res::kIdCfgParameterEdit);
    resultEdit_ = required<QPushButton>(this, res::kIdCfgResultEdit);
    batch_ = required<QLineEdit>(this, res::kIdCfgBatch);
    period_ = required<QLineEdit>(this, res::kIdCfgPeriod);
    auto* ok = required<QPushButton>(this, res::kIdCfgOk);
    auto* cancel = required<QPushButton>(this, res::kIdCfgCancel);
    ok->setDefault(true);

    // Two characters cap a typed period at 99; accept still passes the number through
    // usablePeriod.
    period_->setMaxLength(2);
    firmwarePath_->setText(QString::fromStdString(setting.firmwarePath));
    parameterPath_->setText(QString::fromStdString(setting.parameterPath));
    resultFolder_->setText(QString::fromStdString(setting.resultFolder));
    batch_->setText(QString::fromStdString(setting.batchNumber));
    period_->setText(QString::number(setting.period));
    firmware_->setChecked(setting.has(kFirmwareBit));
    parameters_->setChecked(setting.has(kParametersBit));
    test_->setChecked(setting.has(kOpenShortBit));
    autoSave_->setChecked(setting.has(kAutoSaveBit));
    autoStart_->setChecked(setting.has(kAutoStartBit));
    periodic_->setChecked(setting.has(kPeriodicBit));
    // One bit decides both radios: set means use the file, clear means reload.
    useFile_->setChecked(setting.has(kParameterFileBit));
    reload_->setChecked(!setting.has(kParameterFileBit));
    // Needs the check marks set above. It is called by hand because setChecked does not emit
    // clicked.
    applyEnabling();

    for (QCheckBox* box : {firmware_, parameters_, test_, autoSave_, autoStart_, periodic_})
        connect(box, &QCheckBox::clicked, this, &CKVPrcoCfgDlg::applyEnabling);
    // The two radios are one choice.
    connect(useFile_, &QRadioButton::clicked, this, [this] {
        // Setting both radios explicitly also keeps a radio on when it is clicked while already
        // on.
        useFile_->setChecked(true);
        reload_->setChecked(false);
    });
    connect(reload_, &QRadioButton::clicked, this, [this] {
        reload_->setChecked(true);
        useFile_->setChecked(false);
    });
    connect(firmwareEdit_, &QPushButton::clicked, this, &CKVPrcoCfgDlg::chooseFirmware);
    connect(parameterEdit_, &QPushButton::clicked, this, &CKVPrcoCfgDlg::chooseParameters);
    connect(resultEdit_, &QPushButton::clicked, this, &CKVPrcoCfgDlg::chooseResultFolder);
    connect(ok, &QPushButton::clicked, this, &CKVPrcoCfgDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CKVPrcoCfgDlg::reject);
}

// Works from the check marks alone, so it can be called at any time and in any state. It changes
// enabling, not the marks: a disabled box keeps its tick.
void CKVPrcoCfgDlg::applyEnabling() {
    periodic_->setEnabled(autoStart_->isChecked());
    periodUnit_->setEnabled(autoStart_->isChecked());
    // The period can be typed with auto start on and periodic off; ticking periodic locks it.
    period_->setEnabled(autoStart_->isChecked() && !periodic_->isChecked());
    firmwarePath_->setEnabled(firmware_->isChecked());
    firmwareEdit_->setEnabled(firmware_->isChecked());
    for (QWidget* w :
         std::initializer_list<QWidget*>{parameterPath_, parameterEdit_, useFile_, reload_})
        w->setEnabled(parameters_->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{autoSave_, resultFolder_, resultEdit_})
        w->setEnabled(test_->isChecked());
    batch_->setEnabled(test_->isChecked() && autoSave_->isChecked());
}

// A cancelled chooser leaves path and folder alone. A chosen file also moves the start folder, so
// the next chooser opens there even before OK.
void CKVPrcoCfgDlg::chooseFirmware() {
    const auto path =
        prompts_.chooseOpenFile({"Korvanta Firmware", "*.kvc;*.kvf", "kvf", firmwareFolder_});
    if (!path) return;
    firmwarePath_->setText(QString::fromStdString(*path));
    firmwareFolder_ = folderOf(*path);
}

void CKVPrcoCfgDlg::chooseParameters() {
    const auto path =
        prompts_.chooseOpenFile({"Korvanta Parameter", "*.kvp", "kvp", parameterFolder_});
    if (!path) return;
    parameterPath_->setText(QString::fromStdString(*path));
    parameterFolder_ = folderOf(*path);
}

// The label itself supplies the start folder, so no separate folder member is needed.
void CKVPrcoCfgDlg::chooseResultFolder() {
    const auto folder =
        prompts_.chooseFolder("Select CSV File Folder", resultFolder_->text().toStdString());
    if (folder) resultFolder_->setText(QString::fromStdString(*folder));
}

void CKVPrcoCfgDlg::accept() {
    int switches = 0;
    const std::pair<QAbstractButton*, int> bits[] = {
        {autoStart_, kAutoStartBit},   {periodic_, kPeriodicBit}, {firmware_, kFirmwareBit},
        {parameters_, kParametersBit}, {test_, kOpenShortBit},    {autoSave_, kAutoSaveBit},
        {useFile_, kParameterFileBit}};
    for (const auto& [control, bit] : bits)
        if (control->isChecked()) switches |= bit;
    if ((switches & kAutoSaveBit) && batch_->text().isEmpty()) {
        // The batch field takes text only while the open/short test is on: without it the
        // focus alone would land on a field nobody can type into.
        if (!batch_->isEnabled())
            prompts_.showMessage(kAutoSaveNeedsBatch, windowTitle().toStdString(),
                                 PromptIcon::Warning);
        batch_->setFocus();
        return;
    }
    setting_.firmwarePath = limited(firmwarePath_->text());
    setting_.firmwareFolder = firmwareFolder_;
    setting_.parameterPath = limited(parameterPath_->text());
    setting_.parameterFolder = parameterFolder_;
    setting_.resultFolder = limited(resultFolder_->text());
    setting_.batchNumber = limited(batch_->text());
    setting_.period = usablePeriod(std::atoi(period_->text().toStdString().c_str()));
    setting_.switches = switches;
    QDialog::accept();
}

}  // namespace kv::shell
