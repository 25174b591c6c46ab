/*
 * Runs the parameter tabs of two generations over one shared record set. pageInit builds the pages
 * hidden; a device refresh reads the groups into the records, loads the pages from them, picks the
 * generation and rebuilds the tabs. Apply, import and export first have the active pages store
 * their controls into the records, then pass the records on to the controller or a file. After
 * parameters are applied or defaults reloaded, the main window is asked for a reset while the busy
 * state is still on; failures and export end it here. The tab control holds only empty
 * placeholders, and the real pages lie above them.
 */
#include "para_page.h"

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <ostream>

#include "earlier_pages.h"
#include "hints/tip_popup.h"
#include "kvplatform/files.h"
#include "parameters/merge.h"
#include "parameters/parameter_file.h"
#include "resources/param_ids.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "tab_pages.h"
#include "widgets/dialog_builder.h"

namespace kv::shell {
namespace {

using params::Generation;

constexpr int kHintTimer = 1;

// Indexed by the failure result of ApplyAllGroups, so the order must follow its codes 0 to 2.
constexpr const char* kApplyFailures[3] = {"Parameter Update Unlock failed.",
                                           "Update Parameter to Device failed.",
                                           "Flush Parameter to Device failed."};
constexpr const char* kImportFailed = "Import Parameter File Failed.";
// Indexed by the results 0 to 3 of ReadParameterFile; a result of 2 gives the firmware version
// text.
constexpr const char* kRejections[4] = {
    "Incorrect Parameter File.", "Parameter File Head Checksum Failed.",
    "Firmware Version and Parameter File Firmware Version not match.",
    "Parameter File data Checksum Failed."};
constexpr const char* kFileVersionText =
    "This application can't support this parameter file version. Pleaese update your "
    "application.";
constexpr const char* kFileVersionCaption = "Application can't support.";
constexpr const char* kExportFailed = "Export Parameter File Failed.";
constexpr const char* kExportSuccess = "Export Parameter File Success.";
constexpr const char* kReloadText =
    "Warning! Most of the QTX parameters will be reset to firmware default values. Please "
    "press OK to continue.";
constexpr const char* kReloadCaption = "Reload Default";

constexpr int kButtons[] = {res::kIdApply, res::kIdImport, res::kIdExport, res::kIdReloadDefault};

// "/data/set/a.kvp" gives "/data/set", and a bare "a.kvp" gives an empty folder.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

CKVParaDlg::CKVParaDlg(ShellContext& context, QWidget* parent)
    : ParametersPage(context, res::kDlgPara, parent),
      services_{context, hintControl_},
      currentMap_(params::kCurrentPages, params::kNoPage),
      earlierMap_(params::kEarlierPages, params::kNoPage) {}

CKVParaDlg::~CKVParaDlg() = default;

QTabWidget* CKVParaDlg::tabs() const {
    return control<QTabWidget>(this, res::kIdParaTabs);
}

void CKVParaDlg::placePage(CKVParaParentDlg& page) {
    // Inside the tab control, below its tabs, with a margin scaled to the screen.
    const int scale = context().env.screen().dpiX * 100 / 96;
    // At 96 dpi the scale is 100, giving a margin of 4 and a top of 24; at 144 dpi it is 150,
    // giving 6 and 36. The height loses the top and one margin.
    const int m = scale * 4 / 100, t = scale * 24 / 100;
    const QSize tab = tabs()->size();
    page.setGeometry(m, t, tab.width() - 2 * m, tab.height() - t - m);
}

void CKVParaDlg::pageInit() {
    generation_ = Generation::Earlier;
    tabCount_ = 0;
    // The settings keep a page index, not a tab position. An index past the current generation's
    // pages falls back to page 0.
    const int remembered = context().settings.paraIdx;
    currentPage_ = remembered < params::kCurrentPages ? remembered : 0;
    for (int id : kButtons) control(this, id)->setEnabled(false);
    location_.fileName.clear();
    location_.folder = context().settings.kvpPath;
    connect(control<QPushButton>(this, res::kIdApply), &QPushButton::clicked, this,
            &CKVParaDlg::apply);
    connect(control<QPushButton>(this, res::kIdImport), &QPushButton::clicked, this,
            &CKVParaDlg::importParameters);
    connect(control<QPushButton>(this, res::kIdExport), &QPushButton::clicked, this,
            &CKVParaDlg::exportParameters);
    connect(control<QPushButton>(this, res::kIdReloadDefault), &QPushButton::clicked, this,
            &CKVParaDlg::reloadDefaults);
    // Eleven tabs fit the page's width with narrow padding.
    tabs()->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 5px; }"));
    connect(tabs()->tabBar(), &QTabBar::currentChanged, this, &CKVParaDlg::showTab);
    for (int index = 0; index < params::kCurrentPages; ++index) {
        // A page is held by the array and is also a Qt child of the tab control. The array goes
        // before the base class deletes its children, and a deleted child leaves its parent's
        // list, so no page is deleted twice. The factory may return null, which leaves the slot
        // empty.
        current_[size_t(index)] = createCurrentPage(index, services_, tabs());
        if (CKVParaParentDlg* p = current_[size_t(index)].get()) {
            p->initialise();
            placePage(*p);
            p->hide();
        }
    }
    for (int index = 0; index < params::kEarlierPages; ++index)
        setEarlierPage(index, createEarlierPage(index, services_, tabs()));
    timers().set(kHintTimer, 10);
    // Start in the state without a device: buttons disabled and tabs hidden until deviceRefreshed
    // has read the groups.
    deviceCleared();
}

// A null page or an index out of range is ignored, so the results of createEarlierPage can be
// passed in unchecked. Registering a second page under the same index deletes the first.
void CKVParaDlg::setEarlierPage(int index, std::unique_ptr<CKVParaParentDlg> p) {
    if (index < 0 || index >= params::kEarlierPages || !p) return;
    p->setParent(tabs());
    p->initialise();
    placePage(*p);
    p->hide();
    earlier_[size_t(index)] = std::move(p);
}

// Any index outside the table gives null, as does a slot without a page, so callers test the
// pointer and not the index.
CKVParaParentDlg* CKVParaDlg::page(Generation g, int index) const {
    if (g == Generation::Current)
        return index >= 0 && index < params::kCurrentPages ? current_[size_t(index)].get()
                                                           : nullptr;
    return index >= 0 && index < params::kEarlierPages ? earlier_[size_t(index)].get() : nullptr;
}

void CKVParaDlg::forEachPage(const std::function<void(CKVParaParentDlg&)>& f) {
    for (auto& p : current_)
        if (p) f(*p);
    for (auto& p : earlier_)
        if (p) f(*p);
}

void CKVParaDlg::onTimer(int id) {
    if (id != kHintTimer) return;
    // The timer is stopped on its first tick, so the hints are set up once, after pageInit has
    // returned.
    timers().kill(kHintTimer);
    forEachPage([](CKVParaParentDlg& p) { p.SetUpHints(); });
}

const std::vector<int>& CKVParaDlg::tabMap() const {
    return generation_ == Generation::Current ? currentMap_ : earlierMap_;
}

void CKVParaDlg::deviceRefreshed() {
    hintControl_ = nullptr;
    // The flag stays false when reading fails, and the method then leaves before it loads pages or
    // rebuilds tabs from an incomplete record set.
    groupsRead_ = false;
    if (!params::ReadAllGroups(context().access, context().prompts)) return;
    groupsRead_ = true;
    forEachPage([](CKVParaParentDlg& p) { p.LoadPage(); });
    // Both bits 1 and 7 must be set: 0x82 or 0xFF means the current generation, while 0x80 alone
    // means the earlier one. RebuildTabs below depends on this choice, but the pages of both
    // generations have been loaded already.
    generation_ =
        (state().featureFlags[0] & 0x82) == 0x82 ? Generation::Current : Generation::Earlier;
    tabs()->show();
    for (int id : kButtons) control(this, id)->setEnabled(true);
    RebuildTabs();
    // Keep the first four coordinate words as just read from the controller; writeBackCalibration
    // returns to them. A completed refresh also ends any pending calibration.
    for (int k = 0; k < 4; ++k)
        calibrationRestore_[size_t(k)] = state().records.coordinate.word[k].value;
    context().calibrationPending = false;
}

void CKVParaDlg::deviceCleared() {
    for (int id : kButtons) control(this, id)->setEnabled(false);
    const int size =
        generation_ == Generation::Current ? params::kCurrentPages : params::kEarlierPages;
    for (int i = 0; i < size; ++i)
        if (CKVParaParentDlg* p = page(generation_, i)) p->hide();
    tabs()->hide();
}

void CKVParaDlg::enablePage(bool enable) {
    for (int id : kButtons) control(this, id)->setEnabled(enable);
}

void CKVParaDlg::RebuildTabs() {
    // For such a device the method ends before it clears anything, so the maps, the tabs and the
    // visible page stay as they were.
    if (context().device.lyra) return;
    std::fill(currentMap_.begin(), currentMap_.end(), params::kNoPage);
    std::fill(earlierMap_.begin(), earlierMap_.end(), params::kNoPage);
    tabCount_ = 0;
    QTabWidget* tab = tabs();
    {
        const QSignalBlocker block(tab->tabBar());
        while (tab->count()) {
            // removeTab does not delete the widget of the tab, so the placeholder has to be
            // deleted here.
            QWidget* placeholder = tab->widget(0);
            tab->removeTab(0);
            delete placeholder;
        }
    }
    const KVFirmwareInfo& fw = context().access.info;
    // The boot version becomes one number, so major 6 and minor 5 give 605.
    const params::TabInputs in = params::tabInputsOf(
        state().records, context().device.extendedId[0], fw.bootMajor * 100 + fw.bootMinor);
    // Only pages that are built are offered; the earlier generation's register themselves.
    const params::TabPlan plan =
        params::RebuildTabs(generation_, in, currentPage_,
                            [this](Generation g, int index) { return page(g, index) != nullptr; });
    std::vector<int>& map = generation_ == Generation::Current ? currentMap_ : earlierMap_;
    const int firstString =
        generation_ == Generation::Current ? params::kCurrentTabString : params::kEarlierTabString;
    {
        // The first tab added to an empty bar becomes current and would raise currentChanged.
        // showTab would then run on a half-filled map and change currentPage_ before the plan's
        // choice is applied.
        const QSignalBlocker block(tab->tabBar());
        for (int index : plan.tabs) {
            // The map leads from tab position to page index, and the title follows the index. A
            // plan of pages 0 and 4 gives map entries 0 and 4 and the strings firstString and
            // firstString + 4.
            map[size_t(tabCount_++)] = index;
            tab->addTab(new QWidget, QString::fromStdString(res::loadString(firstString + index)));
        }
    }
    if (plan.hide >= 0)
        if (CKVParaParentDlg* old = page(generation_, plan.hide)) old->hide();
    currentPage_ = plan.current;
    for (int pos = 0; pos < tabCount_; ++pos) {
        if (map[size_t(pos)] != currentPage_) continue;
        const QSignalBlocker block(tab->tabBar());
        tab->setCurrentIndex(pos);
    }
    // The signals were blocked, so showTab has not run and the page is shown here. It is placed
    // again for the present size of the tab control and raised above the placeholders.
    if (CKVParaParentDlg* shown = page(generation_, currentPage_)) {
        placePage(*shown);
        shown->show();
        shown->raise();
    }
}

void CKVParaDlg::showTab(int position) {
    if (position < 0 || position >= tabCount_) return;
    const int next = tabMap()[size_t(position)];
    // Selecting the page that is already visible changes nothing, so it is neither hidden nor
    // placed again.
    if (next == currentPage_) return;
    if (CKVParaParentDlg* old = page(generation_, currentPage_)) old->hide();
    CKVParaParentDlg* shown = page(generation_, next);
    // A water mode chosen on the Water page takes effect on the Base page.
    if (generation_ == Generation::Current && next == 4 && shown) shown->UpdateDependentControls();
    if (shown) {
        placePage(*shown);
        shown->show();
        shown->raise();
    }
    currentPage_ = next;
}

void CKVParaDlg::busy(bool on) {
    if (MessageSink* main = context().mainWindow)
        main->sendMessage(kMsgBusy, on ? 1 : 0, templateId());
}

void CKVParaDlg::resetRequest() {
    if (MessageSink* main = context().mainWindow) main->sendMessage(kMsgResetDevice, 0, 0);
}

// Only pages of the active generation store. Pages of the other one were loaded as well, and their
// controls could otherwise overwrite values in the shared records.
void CKVParaDlg::storePages() {
    const int size =
        generation_ == Generation::Current ? params::kCurrentPages : params::kEarlierPages;
    for (int i = 0; i < size; ++i)
        if (CKVParaParentDlg* p = page(generation_, i)) p->StorePage();
}

void CKVParaDlg::showApplyFailure(int result) {
    // The clamp keeps the index inside the table for any result.
    const char* text = kApplyFailures[std::clamp(result, 0, 2)];
    context().prompts.showMessage(text, text, PromptIcon::Error);
    busy(false);
}

void CKVParaDlg::apply() {
    if (context().access.handle == KV_NO_DEVICE) return;
    busy(true);
    storePages();
    const int r = params::ApplyAllGroups(context().access);
    // After success the busy state is not ended here and the reset request is the last step;
    // showApplyFailure ends it after a failure.
    if (r == params::kApplied) {
        resetRequest();
        return;
    }
    showApplyFailure(r);
}

void CKVParaDlg::importParameters() {
    Prompts& prompts = context().prompts;
    const std::unique_ptr<std::istream> file = params::OpenParameterFile(true, location_, prompts);
    if (!file) {
        prompts.showMessage(kImportFailed, kImportFailed, PromptIcon::Error);
        return;
    }
    busy(true);
    // The controls must be stored before the merge. Done later, it would put their old values over
    // those from the file.
    storePages();
    const int r = params::ReadParameterFile(*file, context().access.info, state().records,
                                            state().fileRecords);
    // A rejected file ends the import before the merge, so the records keep what storePages put
    // there.
    if (r >= 0 && r <= 3) {
        prompts.showMessage(kRejections[r], kImportFailed, PromptIcon::Error);
        busy(false);
        return;
    }
    // A newer file version is only a notice: the import goes on with the merge and the apply.
    if (r == params::kReadNewerVersion)
        prompts.showMessage(kFileVersionText, kFileVersionCaption, PromptIcon::Error);
    params::MergeFileRecords(state().records, state().fileRecords);
    const int a = params::ApplyAllGroups(context().access);
    if (a == params::kApplied) {
        resetRequest();
        return;
    }
    // The records now hold the file's values: the pages show them, so that the next Apply
    // stores those and not what the controls held before the Import.
    forEachPage([](CKVParaParentDlg& p) { p.LoadPage(); });
    showApplyFailure(a);
}

void CKVParaDlg::exportParameters() {
    Prompts& prompts = context().prompts;
    const auto chosen =
        prompts.chooseSaveFileAs(params::parameterFileDialog(location_), location_.fileName, false);
    // A cancelled dialog leaves before the busy state starts and before the remembered location
    // changes.
    if (!chosen) return;
    // The location is kept even if the write fails. The next dialog starts from it, and
    // applicationExit saves the folder.
    location_.fileName = *chosen;
    location_.folder = folderOf(*chosen);
    busy(true);
    storePages();
    // A failed write never replaces a good file.
    const bool ok = platform::replaceFile(*chosen, [&](std::ostream& out) {
        return params::WriteParameterFile(out, context().access.info, state().records);
    });
    if (!ok) {
        prompts.showMessage(kExportFailed, kExportFailed, PromptIcon::Error);
    } else {
        prompts.showMessage(kExportSuccess, kExportSuccess, PromptIcon::None);
    }
    busy(false);
}

void CKVParaDlg::reloadDefaults() {
    if (!context().prompts.askOkCancel(kReloadText, kReloadCaption)) return;
    busy(true);
    const KVParameterFunctionTable& t = context().access.table;
    const KVHandle h = context().access.handle;
    // Entries of the function table may be null, so each is tested before the call. The pages are
    // not stored or reloaded here; they get new values when deviceRefreshed next reads the groups.
    if (t.ReloadDefaultParameter) t.ReloadDefaultParameter(h);
    uint8_t status = 0;
    if (t.FlushParameter) t.FlushParameter(h, &status);
    resetRequest();
}

void CKVParaDlg::applicationExit() {
    context().settings.paraIdx = currentPage_;
    context().settings.kvpPath = location_.folder;
    if (context().calibrationPending) writeBackCalibration();
}

// Undoes a calibration that was started but never followed by a device refresh.
void CKVParaDlg::writeBackCalibration() {
    KVCoordinate& c = state().records.coordinate;
    for (int k = 0; k < 4; ++k) c.word[k].value = calibrationRestore_[size_t(k)];
    // The mask has bits 0 to 3 set, one for each of the four words put back above.
    c.header.itemMask = 0x000F;
    const KVParameterFunctionTable& t = context().access.table;
    const KVHandle h = context().access.handle;
    // The write lies between the lock calls with 1 and 0, and the calibration is activated only
    // after the second of them.
    if (t.ParameterUpdateLock) t.ParameterUpdateLock(h, 1);
    if (t.SetParameterCoordinate) t.SetParameterCoordinate(h, &c);
    if (t.ParameterUpdateLock) t.ParameterUpdateLock(h, 0);
    if (t.ActivateCalibrationParameter) t.ActivateCalibrationParameter(h);
}

}  // namespace kv::shell
