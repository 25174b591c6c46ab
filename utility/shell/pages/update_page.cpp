/*
 * Wires the widgets of a dialog page to a firmware update engine, in both directions. Button
 * clicks and device notices go down to the engine, and the engine answers through the observer
 * methods, which look up the widget by its id at each call and write to it. A lookup that finds
 * nothing drops that piece of output and the update goes on. pageInit must run before the buttons
 * do anything, because it makes their connections.
 */
#include "update_page.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "resources/pictures.h"
#include "resources/resource_ids.h"
#include "widgets/dialog_builder.h"
#include "widgets/immediate_tip.h"

namespace kv::shell {
namespace {
constexpr const char* kLoadHint = "(*.kvf or *.kvc)";
}  // namespace

// loader_ is declared before engine_, so it exists when the engine is built from it and is
// destroyed after the engine. Changing the order of these members would break that.
CKVUpdateDlg::CKVUpdateDlg(ShellContext& context, QWidget* parent)
    : FieldUpdatePage(context, res::kDlgUpdate, parent), loader_(context.prompts) {
    // The device state is the main window's: the engine reopens the controller in the
    // binder's handle and reads it into the program's records.
    engine_ = std::make_unique<firmware::UpdateEngine>(firmware::UpdateSetup{
        context.access, loader_, context.timers, *this, firmware::OutputForm::FieldUpdate});
}

CKVUpdateDlg::~CKVUpdateDlg() = default;

void CKVUpdateDlg::pageInit() {
    if (auto* load = control<QPushButton>(this, res::kIdLoadFirmware)) {
        ImmediateTip::attach(load, kLoadHint);
        connect(load, &QPushButton::clicked, this, &CKVUpdateDlg::loadFirmware);
    }
    if (auto* update = control<QPushButton>(this, res::kIdUpdate)) {
        connect(update, &QPushButton::clicked, this, &CKVUpdateDlg::startUpdate);
        // Update stays disabled until fileVersions reports a successful load.
        update->setEnabled(false);
    }
    if (QWidget* picture = control(this, res::kIdResultPicture)) picture->hide();
    // The folder comes from the same setting that applicationExit writes back, so the choice of
    // folder carries over.
    loader_.setFolder(context().settings.kvfPath);
    deviceCleared();
}

void CKVUpdateDlg::applicationExit() {
    context().settings.kvfPath = loader_.folder();
    loader_.resetSlots();
}

void CKVUpdateDlg::deviceCleared() {
    engine_->deviceCleared();
}

void CKVUpdateDlg::deviceArrived() {
    engine_->onArrival();
}

// Takes the place of the file dialog and the click: only the file name is set, and startUpdate is
// called directly, so the disabled Update button does not stand in the way. If the library is not
// loaded, nothing starts.
void CKVUpdateDlg::updateFromCommandLine() {
    loader_.setFileName(context().firmwarePath);
    startUpdate();
}

void CKVUpdateDlg::loadFirmware() {
    // The engine lets go of its previous result before the loader is asked for another file.
    engine_->releaseResult();
    engine_->showFileVersions(loader_.LoadFirmwareFile(true));
}

void CKVUpdateDlg::startUpdate() {
    // Without the library there is nothing to program through.
    if (!context().binder.loaded()) return;
    engine_->start();
}

bool CKVUpdateDlg::updating() const {
    return engine_->running();
}

void CKVUpdateDlg::status(const std::string& text, firmware::StatusKind) {
    if (auto* line = control<QLabel>(this, res::kIdResultLine))
        line->setText(QString::fromStdString(text));
}

void CKVUpdateDlg::progressRange(int maximum) {
    if (auto* bar = control<QProgressBar>(this, res::kIdUpdateProgress)) bar->setRange(0, maximum);
}

void CKVUpdateDlg::progressPosition(int position) {
    if (auto* bar = control<QProgressBar>(this, res::kIdUpdateProgress)) bar->setValue(position);
}

void CKVUpdateDlg::fileVersions(const firmware::FileVersions& versions) {
    auto* master = control<QLabel>(this, res::kIdFileVersion);
    auto* slave = control<QLabel>(this, res::kIdSlaveFileVersion);
    if (master) master->setText(QString::fromStdString(versions.master));
    if (slave) {
        slave->setText(QString::fromStdString(versions.slave));
        // Both flags are needed: after a failed load the label is hidden even if showSlave is set.
        slave->setVisible(versions.loaded && versions.showSlave);
    }
    // A failed load leaves the Update button as it was.
    if (versions.loaded)
        if (QWidget* update = control(this, res::kIdUpdate)) update->setEnabled(true);
}

// Hides the picture of the previous run, so that an old success or failure is not shown beside the
// new progress. finished shows it again.
void CKVUpdateDlg::started() {
    if (QWidget* picture = control(this, res::kIdResultPicture)) picture->hide();
}

void CKVUpdateDlg::controlsEnabled(bool enabled) {
    for (int id : {res::kIdLoadFirmware, res::kIdUpdate})
        if (QWidget* w = control(this, id)) w->setEnabled(enabled);
}

// The notice goes to the main window with 1 or 0 and this page's template id. Without a main
// window it is dropped.
void CKVUpdateDlg::busy(bool busy) {
    if (MessageSink* main = context().mainWindow)
        main->sendMessage(kMsgBusy, busy ? 1 : 0, templateId());
}

void CKVUpdateDlg::finished(bool ok) {
    auto* picture = control<QLabel>(this, res::kIdResultPicture);
    if (!picture) return;
    // The picture is fetched at the label's current size and set before the label is shown, so the
    // former picture does not flash up.
    picture->setPixmap(res::picture(ok ? res::kBmpSuccess : res::kBmpFailure, picture->size()));
    picture->show();
}

}  // namespace kv::shell
