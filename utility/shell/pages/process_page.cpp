#include "process_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSysInfo>
#include <cstdlib>
#include <filesystem>

#include "batch_yield_view.h"
#include "diag/log_dialog.h"
#include "parameters/parameter_file.h"
#include "parameters/parameter_file_open.h"
#include "process_config_dialog.h"
#include "resources/pictures.h"
#include "resources/process_ids.h"
#include "resources/resource_ids.h"
#include "widgets/color_button.h"
#include "widgets/required_control.h"

namespace kv::shell {
namespace {

using namespace production;

constexpr int kPeriodTimer = 5;
// One tick per second, so period_ and countdown_ count seconds.
constexpr int kPeriodMs = 1000;
constexpr int kSwitchIconSide = 24;

// The two colours of a button, handed to setFaces in pageInit.
struct Faces {
    int id;
    QColor normal, running;
};
// The order matters: pageInit pairs these entries by index with its list of images.
const Faces kFaces[] = {
    {res::kIdLoadSetting, {153, 218, 234}, {224, 224, 224}},
    {res::kIdNewSetting, {63, 74, 204}, {194, 194, 194}},
    {res::kIdStartProcess, {34, 177, 76}, {180, 180, 180}},
};

// A template with an empty start folder; callers copy it and fill in settingFolder_.
const FileDialogRequest kSettingDialog{"INI File", "*.ini", "ini", ""};

std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

}  // namespace

CKVProcDlg::CKVProcDlg(ShellContext& context, QWidget* parent)
    : ProcessListPage(context, res::kDlgProc, parent), loader_(context.prompts) {
    std::string problem, error;
    storeLocation_ = results::configuredStoreLocation(problem);
    store_ = results::openStore(storeLocation_, error);
    sequence_ = std::make_unique<ProductionSequence>(
        SequenceSetup{context.access, loader_, parameterFile_, context.prompts, context.timers,
                      *this, context.env.programFolder(), QSysInfo::machineHostName().toStdString(),
                      [] { return std::time(nullptr); }, &context.diagnostics, store_.get()});
    sequence_->firmware().setVersionsListener(
        [this](const firmware::FileVersions& v) { showFileVersions(v); });
}

CKVProcDlg::~CKVProcDlg() = default;

void CKVProcDlg::pageInit() {
    load_ = required<CKVColorButton>(this, res::kIdLoadSetting);
    create_ = required<CKVColorButton>(this, res::kIdNewSetting);
    start_ = required<CKVColorButton>(this, res::kIdStartProcess);
    firmwareSwitch_ = required<QPushButton>(this, res::kIdFirmwareSwitch);
    parameterSwitch_ = required<QPushButton>(this, res::kIdParameterSwitch);
    testSwitch_ = required<QPushButton>(this, res::kIdTestSwitch);
    reloadSwitch_ = required<QPushButton>(this, res::kIdReloadSwitch);
    loadKvf_ = required<QPushButton>(this, res::kIdLoadKvf);
    saveResult_ = required<QPushButton>(this, res::kIdSaveTestResult);
    loadParameters_ = required<QPushButton>(this, res::kIdLoadParameterFile);
    fileVersion_ = required<QLabel>(this, res::kIdProcFileVersion);
    slaveFileVersion_ = required<QLabel>(this, res::kIdProcSlaveFileVersion);
    periodUnit_ = required<QLabel>(this, res::kIdPeriodUnit);
    picture_ = required<QLabel>(this, res::kIdProcessPicture);
    autoStart_ = required<QCheckBox>(this, res::kIdAutoStart);
    periodic_ = required<QCheckBox>(this, res::kIdPeriodic);
    autoSave_ = required<QCheckBox>(this, res::kIdAutoSave);
    periodEdit_ = required<QLineEdit>(this, res::kIdPeriod);
    list_ = required<QListWidget>(this, res::kIdStateList);
    progress_ = required<QProgressBar>(this, res::kIdProcessProgress);

    for (const Faces& f : kFaces) {
        auto* b = required<CKVColorButton>(this, f.id);
        b->setFaces(f.normal, f.running);
    }
    const int images[] = {res::kBmpLoadSetting, res::kBmpNewSetting, res::kBmpStartProcess};
    for (int i = 0; i < 3; ++i) {
        auto* b = required<CKVColorButton>(this, kFaces[i].id);
        const QSize side(b->height() * 2 / 3, b->height() * 2 / 3);
        b->setIcon(QIcon(res::picture(images[i], side)));
        b->setIconSize(side);
    }
    progress_->setOrientation(Qt::Vertical);
    progress_->setTextVisible(false);
    periodEdit_->setMaxLength(2);
    periodEdit_->setText(QString::number(period_));

    connect(load_, &QPushButton::clicked, this, &CKVProcDlg::loadSetting);
    connect(create_, &QPushButton::clicked, this, &CKVProcDlg::newSetting);
    connect(start_, &QPushButton::clicked, this, &CKVProcDlg::startSequence);
    connect(firmwareSwitch_, &QPushButton::clicked, this, &CKVProcDlg::toggleFirmware);
    connect(parameterSwitch_, &QPushButton::clicked, this, &CKVProcDlg::toggleParameters);
    connect(testSwitch_, &QPushButton::clicked, this, &CKVProcDlg::toggleTest);
    connect(loadKvf_, &QPushButton::clicked, this, &CKVProcDlg::loadKvf);
    connect(reloadSwitch_, &QPushButton::clicked, this, &CKVProcDlg::toggleReload);
    connect(saveResult_, &QPushButton::clicked, this, &CKVProcDlg::saveTestResult);
    connect(loadParameters_, &QPushButton::clicked, this, &CKVProcDlg::loadParameterFile);
    connect(autoStart_, &QCheckBox::clicked, this, &CKVProcDlg::autoStartChanged);
    connect(periodic_, &QCheckBox::clicked, this, &CKVProcDlg::periodicChanged);
    connect(autoSave_, &QCheckBox::clicked, this, &CKVProcDlg::autoSaveClicked);

    settingFolder_ = context().settings.pcsPath;
    loader_.setFolder(context().settings.kvfPath);
    parameterFile_.folder = context().settings.kvpPath;
    switches_ = {};
    for (QWidget* w :
         std::initializer_list<QWidget*>{loadKvf_, reloadSwitch_, saveResult_, loadParameters_,
                                         periodic_, periodEdit_, periodUnit_, autoSave_})
        w->setEnabled(false);
    showSwitches();
    start_->setButtonEnabled(false);
}

// Hands the last setting folder back to the shared settings, where pageInit reads it, and stops
// the countdown.
void CKVProcDlg::applicationExit() {
    context().settings.pcsPath = settingFolder_;
    timers().kill(kPeriodTimer);
}

void CKVProcDlg::deviceCleared() {
    start_->setButtonEnabled(false);
}

// During a run the buttons stay locked, and finished releases them. Without the early return a
// refresh in mid-run would enable Start again.
void CKVProcDlg::deviceRefreshed() {
    if (running()) return;
    start_->setButtonEnabled(true);
    const bool lyra = context().device.lyra;
    parameterSwitch_->setEnabled(!lyra);
    testSwitch_->setEnabled(!lyra);
}

void CKVProcDlg::deviceArrived() {
    sequence_->onArrival();
}

bool CKVProcDlg::startsOnPlugIn() {
    if (!autoStart_ || !autoStart_->isChecked() || running()) return false;
    requestStart();
    // A start that waits keeps the page the main window shows.
    return !startDue_;
}

void CKVProcDlg::mainWindowBusy(bool busy) {
    mainBusy_ = busy;
    if (busy || !startDue_) return;
    startDue_ = false;
    requestStart();
}

void CKVProcDlg::hideResultPicture() {
    picture_->hide();
}

// --- the step switches

void CKVProcDlg::showSwitch(QPushButton* button, bool on) {
    const QSize side(kSwitchIconSide, kSwitchIconSide);
    button->setIcon(QIcon(res::picture(on ? res::kBmpOn : res::kBmpOff, side)));
    button->setIconSize(side);
    // The icon cannot be asked which bitmap it shows, so the picture id is kept beside it as a
    // property.
    button->setProperty("picture", on ? res::kBmpOn : res::kBmpOff);
}

// Redraws all four buttons from switches_, so a caller has to change switches_ first.
void CKVProcDlg::showSwitches() {
    showSwitch(firmwareSwitch_, switches_.firmware);
    showSwitch(parameterSwitch_, switches_.parameters);
    showSwitch(testSwitch_, switches_.openShort);
    showSwitch(reloadSwitch_, switches_.reloadDefault);
}

void CKVProcDlg::toggleFirmware() {
    switches_.firmware = !switches_.firmware;
    loadKvf_->setEnabled(switches_.firmware);
    showSwitches();
}

void CKVProcDlg::toggleParameters() {
    switches_.parameters = !switches_.parameters;
    reloadSwitch_->setEnabled(switches_.parameters);
    // Loading a file makes sense with parameters on and reload off. With both on, the button stays
    // disabled.
    loadParameters_->setEnabled(switches_.parameters && !switches_.reloadDefault);
    showSwitches();
}

void CKVProcDlg::toggleReload() {
    switches_.reloadDefault = !switches_.reloadDefault;
    // Testing reload alone is enough here: the reload button is enabled only while the parameters
    // switch is on.
    loadParameters_->setEnabled(!switches_.reloadDefault);
    showSwitches();
}

void CKVProcDlg::toggleTest() {
    switches_.openShort = !switches_.openShort;
    autoSave_->setEnabled(switches_.openShort);
    showSwitches();
}

// --- the check boxes and the periodic start

int CKVProcDlg::readPeriod() const {
    // atoi turns an empty field into 0, and usablePeriod settles what is used instead.
    return usablePeriod(std::atoi(periodEdit_->text().toStdString().c_str()));
}

void CKVProcDlg::autoStartChanged() {
    const bool on = autoStart_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{periodic_, periodEdit_, periodUnit_})
        w->setEnabled(on);
    if (!on && periodic_->isChecked()) {
        periodic_->setChecked(false);
        periodicChanged();
    }
    if (!on) startDue_ = false;
}

void CKVProcDlg::periodicChanged() {
    if (periodic_->isChecked()) {
        periodEdit_->setEnabled(false);
        period_ = readPeriod();
        countdown_ = 0;
        timers().set(kPeriodTimer, kPeriodMs);
    } else {
        periodEdit_->setText(QString::number(period_));
        timers().kill(kPeriodTimer);
        periodEdit_->setEnabled(autoStart_->isChecked());
        startDue_ = false;
    }
}

// Auto save needs a confirmed batch dialog; cancelling takes the tick away again. That setChecked
// does not emit clicked, so the handler is not entered a second time.
void CKVProcDlg::autoSaveClicked() {
    if (autoSave_->isChecked() && !askBatch()) autoSave_->setChecked(false);
    switches_.autoSave = autoSave_->isChecked();
}

// With a period of 3 and countdown_ at 0, the first two ticks show 2 and 1. The third makes
// countdown_ equal to period_, so the field returns to 3 and a start is requested.
void CKVProcDlg::onTimer(int id) {
    if (id != kPeriodTimer) return;
    if (++countdown_ != period_) {
        periodEdit_->setText(QString::number(period_ - countdown_));
        return;
    }
    countdown_ = 0;
    periodEdit_->setText(QString::number(period_));
    // Stopped before the start so that no tick counts during the run; finished sets the timer
    // again if periodic is still ticked.
    timers().kill(kPeriodTimer);
    requestStart();
}

// --- starting and running

RunSettings CKVProcDlg::runSettings() const {
    StepSwitches s = switches_;
    s.autoSave = autoSave_->isChecked();
    return {s, context().results.folder, context().results.batchNumber};
}

void CKVProcDlg::requestStart() {
    if (running()) return;
    // Two runs on one controller spoil both: the start waits for the idle notice.
    if (mainBusy_) {
        startDue_ = true;
        return;
    }
    sequence_->start(runSettings());
}

// A manual start in the middle of a countdown discards the seconds already counted, so the wait
// after this run begins from the full period.
void CKVProcDlg::startSequence() {
    if (periodic_->isChecked()) {
        countdown_ = 0;
        periodEdit_->setText(QString::number(period_));
        timers().kill(kPeriodTimer);
    }
    requestStart();
}

// Treats its buttons alike and ignores the switches. After a run, finished has to narrow the
// result again.
void CKVProcDlg::setButtonsRunning(bool running) {
    for (CKVColorButton* b : {load_, create_, start_}) b->setButtonEnabled(!running);
    for (QPushButton* b : {firmwareSwitch_, parameterSwitch_, testSwitch_, loadKvf_, reloadSwitch_,
                           saveResult_, loadParameters_})
        b->setEnabled(!running);
}

void CKVProcDlg::listCleared() {
    list_->clear();
    // The remembered row would otherwise point at an unrelated line of the refilled list.
    progressRow_ = -1;
}

void CKVProcDlg::line(const std::string& text) {
    list_->addItem(QString::fromStdString(text));
    list_->scrollToBottom();
}

void CKVProcDlg::progressLine(const std::string& text, bool first) {
    // Besides the first call, a missing or vanished row also opens a new line. This keeps item()
    // below from being asked for a row that does not exist.
    if (first || progressRow_ < 0 || progressRow_ >= list_->count()) {
        // Taken before the line is appended: with 5 lines in the list, the new one gets index 5.
        // Later calls rewrite that row, even when other lines have followed it.
        progressRow_ = list_->count();
        line(text);
        return;
    }
    list_->item(progressRow_)->setText(QString::fromStdString(text));
}

// A maximum of 0 makes Qt show a busy indicator instead of a percentage.
void CKVProcDlg::progressRange(int maximum) {
    progress_->setRange(0, maximum);
}

void CKVProcDlg::progressPosition(int position) {
    progress_->setValue(position);
}

void CKVProcDlg::busyNotice(int state, int dialog) {
    // Without a main window the notice is dropped.
    if (MessageSink* main = context().mainWindow) main->sendMessage(kMsgBusy, state, dialog);
}

// A plug-in can start a run while the countdown is going, so the timer is stopped here as well.
// The old result picture goes away before the new run reports.
void CKVProcDlg::started() {
    timers().kill(kPeriodTimer);
    picture_->hide();
    setButtonsRunning(true);
}

void CKVProcDlg::finished(const RunRecord& record, const std::string&) {
    setButtonsRunning(false);
    loadKvf_->setEnabled(switches_.firmware);
    reloadSwitch_->setEnabled(switches_.parameters);
    saveResult_->setEnabled(switches_.openShort && !autoSave_->isChecked() &&
                            sequence_->hasTestResult());
    loadParameters_->setEnabled(switches_.parameters && !switches_.reloadDefault);
    picture_->setPixmap(res::picture(record.passed ? res::kBmpProcessPass : res::kBmpProcessFail,
                                     picture_->size()));
    picture_->setProperty("picture", record.passed ? res::kBmpProcessPass : res::kBmpProcessFail);
    picture_->show();
    showYield();
    if (periodic_->isChecked()) timers().set(kPeriodTimer, kPeriodMs);
}

void CKVProcDlg::showEvent(QShowEvent* event) {
    ProcessListPage::showEvent(event);
    showYield();
}

void CKVProcDlg::setBatchNumber(const std::string& batch) {
    context().results.batchNumber = batch;
    showYield();
}

// The yield beside the picture, over the space right of the test buttons, once the page is
// laid out.
void CKVProcDlg::showYield() {
    if (!store_ || !testSwitch_) return;
    if (!yield_) {
        yield_ = new BatchYieldView(this, storeLocation_);
        const QRect beside = testSwitch_->geometry().united(saveResult_->geometry());
        yield_->setGeometry(beside.right() + 8, beside.top(),
                            picture_->geometry().right() - beside.right() - 8, beside.height());
    }
    yield_->refresh(context().results.batchNumber);
    yield_->show();
}

// --- files

void CKVProcDlg::showFileVersions(const firmware::FileVersions& v) {
    fileVersion_->setText(QString::fromStdString(v.master));
    slaveFileVersion_->setText(QString::fromStdString(v.slave));
    // The slave version needs both a loaded file and the flag that asks for it.
    slaveFileVersion_->setVisible(v.loaded && v.showSlave);
}

void CKVProcDlg::loadKvf() {
    // The load result goes to the sequence's engine, not to the labels; those are written in
    // showFileVersions, the listener set in the constructor.
    sequence_->firmware().engine().showFileVersions(loader_.LoadFirmwareFile(true));
}

void CKVProcDlg::loadParameterFile() {
    // Reads and checks just the header and reports the outcome in the state list.
    line("Load Parameter File State");
    auto file = params::OpenParameterFile(true, parameterFile_, context().prompts);
    params::ParameterFileHeader header;
    // No file and a failed read end in the same line. The test for a file comes first because read
    // is called through it.
    if (!file || !file->read(reinterpret_cast<char*>(header.data()), header.size())) {
        line(params::kLoadFileFailedLine);
        return;
    }
    const int check = params::CheckParameterFileHeader(header);
    // A wrong magic or checksum rejects the file and returns. A newer version gives notice lines
    // but goes on, so its version is still printed below, as for a good file.
    switch (check) {
        case params::kHeaderWrongMagic:
            line(params::kRejectionLines[0]);
            return;
        case params::kHeaderWrongChecksum:
            line(params::kRejectionLines[1]);
            return;
        case params::kHeaderNewerVersion:
            for (const char* l : params::kNewerVersionLines) line(l);
            break;
        default:
            line("Load Parameter File Success.");
            break;
    }
    line("KVP Version : " + params::ParameterFileVersionText(header));
}

void CKVProcDlg::saveTestResult() {
    if (!askBatch()) return;
    sequence_->saveTestResult(context().results.folder, context().results.record);
    saveResult_->setEnabled(false);
}

// --- settings

ProcessSetting CKVProcDlg::currentSetting() const {
    ProcessSetting s;
    s.firmwarePath = loader_.fileName();
    s.firmwareFolder = loader_.folder();
    s.parameterPath = parameterFile_.fileName;
    s.parameterFolder = parameterFile_.folder;
    s.resultFolder = context().results.folder;
    s.batchNumber = context().results.batchNumber;
    s.period = readPeriod();
    const std::pair<bool, int> bits[] = {
        {autoStart_->isChecked(), kAutoStartBit},     {periodic_->isChecked(), kPeriodicBit},
        {switches_.firmware, kFirmwareBit},           {switches_.parameters, kParametersBit},
        {switches_.openShort, kOpenShortBit},         {autoSave_->isChecked(), kAutoSaveBit},
        {!switches_.reloadDefault, kParameterFileBit}};
    for (const auto& [on, bit] : bits)
        if (on) s.switches |= bit;
    return s;
}

void CKVProcDlg::applySetting(const ProcessSetting& s) {
    loader_.setFileName(s.firmwarePath);
    loader_.setFolder(s.firmwareFolder);
    parameterFile_ = {s.parameterPath, s.parameterFolder};
    context().results.folder = s.resultFolder;
    context().results.batchNumber = s.batchNumber;
    showYield();
    autoStart_->setChecked(s.has(kAutoStartBit));
    switches_.firmware = s.has(kFirmwareBit);
    switches_.parameters = s.has(kParametersBit);
    switches_.openShort = s.has(kOpenShortBit);
    switches_.reloadDefault = s.reloadDefault();
    autoSave_->setChecked(s.has(kAutoSaveBit));
    switches_.autoSave = s.has(kAutoSaveBit);
    loadKvf_->setEnabled(switches_.firmware);
    reloadSwitch_->setEnabled(switches_.parameters);
    loadParameters_->setEnabled(switches_.parameters && !switches_.reloadDefault);
    autoSave_->setEnabled(switches_.openShort);
    showSwitches();
    if (!periodic_->isChecked()) periodEdit_->setText(QString::number(usablePeriod(s.period)));
    period_ = usablePeriod(s.period);
    autoStartChanged();
    if (s.has(kPeriodicBit) != periodic_->isChecked()) {
        periodic_->setChecked(s.has(kPeriodicBit));
        periodicChanged();
    }
    update();
}

void CKVProcDlg::loadSetting() {
    FileDialogRequest request = kSettingDialog;
    request.initialFolder = settingFolder_;
    const auto path = context().prompts.chooseOpenFile(request);
    if (!path) return;
    settingPath_ = *path;
    SettingReadError refused = SettingReadError::None;
    auto setting = readProcessSetting(*path, &refused);
    if (!setting) {
        const std::string why = refused == SettingReadError::NotASetting
                                    ? " is not a process setting file (eight lines)."
                                    : ": " + settingReadText(refused) + ".";
        context().prompts.showMessage(*path + why, "Load Setting", PromptIcon::Warning);
        return;
    }
    settingFolder_ = folderOf(*path);
    CKVPrcoCfgDlg dialog(*setting, context().prompts, context().env.screen().dpiX, this);
    if (dialog.exec() == QDialog::Accepted) applySetting(*setting);
}

// Starts from the page's present values, then edits, saves and applies, in that order. The page
// takes the new values only once the file is written, so a cancel or a failed write leaves it
// unchanged.
void CKVProcDlg::newSetting() {
    ProcessSetting setting = currentSetting();
    CKVPrcoCfgDlg dialog(setting, context().prompts, context().env.screen().dpiX, this);
    if (dialog.exec() != QDialog::Accepted) return;
    FileDialogRequest request = kSettingDialog;
    request.initialFolder = settingFolder_;
    const auto path = context().prompts.chooseSaveFile(request);
    if (!path) return;
    std::string error;
    if (!writeProcessSetting(*path, setting, &error)) {
        context().prompts.showMessage("The setting could not be saved: " + error, "New Setting",
                                      PromptIcon::Error);
        return;
    }
    settingPath_ = *path;
    settingFolder_ = folderOf(*path);
    applySetting(setting);
}

bool CKVProcDlg::askBatch() {
    ResultShare& r = context().results;
    CLogDlg dialog(r.record, context().device.model, r.batchNumber, context().env.screen().dpiX,
                   this);
    if (dialog.exec() != QDialog::Accepted) return false;
    r.batchNumber = r.record.batch1;
    showYield();
    return true;
}

}  // namespace kv::shell
