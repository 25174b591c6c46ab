#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>

#include "draw_window.h"
#include "hints/hint_hider.h"
#include "key_filter.h"
#include "library/touch_events.h"
#include "pages/about_page.h"
#include "qt/window_sink.h"
#include "resources/pictures.h"
#include "resources/resource_ids.h"
#include "tray_icon.h"
#include "warning_window.h"
#include "widgets/button_font.h"
#include "widgets/color_button.h"
#include "widgets/dialog_builder.h"

namespace kv::shell {
namespace {

struct ButtonFace {
    int id;
    QColor enabled, disabled;
};

const ButtonFace kFaces[] = {
    {res::kIdDraw, {128, 168, 17}, {173, 173, 173}},
    {res::kIdRefresh, {1, 140, 83}, {162, 162, 162}},
    {res::kIdDiagnostic, {18, 63, 120}, {162, 162, 162}},
    {res::kIdParameters, {6, 174, 213}, {182, 182, 182}},
    {res::kIdFieldUpdate, {241, 140, 0}, {187, 187, 187}},
    {res::kIdDebug, {233, 63, 112}, {201, 201, 201}},
    {res::kIdProcessList, {125, 57, 137}, {176, 176, 176}},
    {res::kIdInformation, {221, 185, 42}, {193, 193, 193}},
};

// Large buttons of each page (ids 420 upward) that get the bold button font.
constexpr int kPageLargeButtons[] = {4, 4, 2, 7, 10, 1};
constexpr int kDebugExtraLargeButton = 439;

constexpr const char* kBindFailedText = "Initial KV_Standard.dll failed.";
constexpr const char* kBusyCloseText =
    "Please wait until the running operation has finished.\n"
    "Closing now could leave the controller unusable: a firmware update cut off leaves it "
    "in its boot loader.";
constexpr const char* kBusyCloseCaption = "QTXUtility";

}  // namespace

CQTXUtilityDlg::CQTXUtilityDlg(ShellContext& context)
    : QDialog(nullptr),
      context_(context),
      detector_(context.binder, context.access, context.device, context.timers) {
    setObjectName(controlName(res::kDlgMain));
    // The dialogs are laid out for "Tahoma"; where it is missing, a face of similar width.
    QFont::insertSubstitutions("Tahoma",
                               {"Liberation Sans", "Nimbus Sans", "Arial", "DejaVu Sans"});
    sink_ = std::make_unique<WindowSink>(
        [this](unsigned msg, WParam w, LParam l) { return onMessage(msg, w, l); });
    timers_ = context.timers.createSet([this](int id) { onTimer(id); });
    context.mainWindow = sink_.get();
    setMouseTracking(true);
}

CQTXUtilityDlg::~CQTXUtilityDlg() {
    sink_->close();
    if (context_.mainWindow == sink_.get()) context_.mainWindow = nullptr;
    if (touchRouting().mainWindow == sink_.get()) touchRouting().mainWindow = nullptr;
    if (context_.hints == hints_.get()) context_.hints = nullptr;
    if (!exited_) context_.binder.unbind();
}

MessageSink& CQTXUtilityDlg::sink() {
    return *sink_;
}

CKVColorButton* CQTXUtilityDlg::button(int id) const {
    return control<CKVColorButton>(this, id);
}
QLabel* CQTXUtilityDlg::label(int id) const {
    return control<QLabel>(this, id);
}

void CQTXUtilityDlg::setButtonEnabled(int id, bool enabled) {
    if (CKVColorButton* b = button(id)) b->setButtonEnabled(enabled);
}

void CQTXUtilityDlg::decideButton(int id, bool enabled) {
    decided_[id] = enabled;
    setButtonEnabled(id, enabled);
}

void CQTXUtilityDlg::initialise() {
    showWindow();
    completeStart();
}

void CQTXUtilityDlg::showWindow() {
    if (shown_) return;
    shown_ = true;
    const ScreenMetrics screen = context_.env.screen();
    const DialogUnits units = DialogUnits::forDpi(screen.dpiX);

    // 1. Window, icons, controls.
    buildDialog(this, res::kDlgMain, units);
    setWindowIcon(res::icon(res::kIconMain));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    // 2. The older logo on older platforms.
    if (screen.platformMajor < 6)
        if (QLabel* logo = label(res::kIdLogo))
            logo->setPixmap(res::picture(res::kBmpLogoOld, logo->size()));
    // 3. A resident run stays invisible.
    if (context_.commandLine.residentRun) setWindowOpacity(0.0);
    // 4. Settings and position.
    context_.settings = SettingsLoader(context_.env, context_.output).load();
    // Positions are the client area's, saved and restored alike: a window manager's frame
    // would otherwise move the window by its own size on every run.
    setGeometry(QRect(QPoint(context_.settings.utyPos.x, context_.settings.utyPos.y), size()));
    show();
}

void CQTXUtilityDlg::completeStart() {
    if (initialised_ || exited_) return;
    initialised_ = true;
    const ScreenMetrics screen = context_.env.screen();
    const DialogUnits units = DialogUnits::forDpi(screen.dpiX);
    // 5. Page state and the status fonts.
    lastPage_ = context_.settings.childIdx;
    currentPage_ = -1;
    resetRetries_ = 0;
    font9_ = QFont("Tahoma", 9);
    font8_ = QFont("Tahoma", 8);
    font7_ = QFont("Tahoma", 7);
    // 6. Tray, warning window and hint popups.
    tray_ = std::make_unique<TrayIcon>(*sink_, [this](int id) { onTrayCommand(id); });
    warning_ = new CKVAbnMsgDlg(context_, this);
    if (const res::DialogTemplate* tip = res::findTemplate(res::kDlgTip))
        hints_ = std::make_unique<HintPopups>(this, units.size(tip->width, tip->height).width());
    context_.hints = hints_.get();
    if (hints_) new HintHider(this, *hints_);
    keyFilter_ = new KeyFilter(this, [this] { closeRequested(); });
    // 7. Layout.
    measureLayout();
    // 8. Pages and button faces.
    pages_ = createPages(context_, this);
    const auto all = pages_.all();
    for (size_t i = 0; i < all.size(); ++i) {
        CKVChdParentDlg* page = all[i];
        page->hide();
        page->initialise();
        page->move(0, slaveRowTop_);
        page->applyButtonFont(kPageLargeButtons[i], false);
    }
    pages_.debug->applyButtonFont(kDebugExtraLargeButton, true);
    pageHeight_ = pages_.information->height();
    const QFont big = buttonFont(screen.dpiX);
    for (const ButtonFace& f : kFaces)
        if (CKVColorButton* b = button(f.id)) {
            b->setFaces(f.enabled, f.disabled);
            b->setFont(big);
            connect(b, &QPushButton::clicked, this, [this, id = f.id] {
                if (id == res::kIdRefresh)
                    onRefreshButton();
                else if (id == res::kIdDraw)
                    openDrawWindow();
                else if (id >= res::kIdDiagnostic)
                    switchPage(id - res::kIdDiagnostic, true);
            });
        }
    // 9. The library.
    touchRouting().mainWindow = sink_.get();
    if (!context_.binder.bind(sink_.get(), context_.libraryFile)) {
        timers_->set(kBindFailed, 10);
    } else {
        context_.binder.installTouchCallback();
        clear();
        if (detect()) refreshOrRelease();
    }
    // 10. A firmware file from the command line, or the end of a resident run.
    if (!context_.commandLine.path.empty()) {
        context_.firmwarePath = context_.commandLine.path;
        context_.commandLine.path.clear();
        pages_.fieldUpdate->updateFromCommandLine();
    } else if (context_.commandLine.residentRun) {
        timers_->set(kExit, 10);
    }
}

void CQTXUtilityDlg::switchPage(int page, bool remember) {
    CKVChdParentDlg* next = pages_.at(page);
    if (!next || page == currentPage_) return;
    if (CKVChdParentDlg* current = pages_.at(currentPage_)) {
        current->hide();
        if (CKVColorButton* b = button(res::kIdDiagnostic + currentPage_)) b->setSelected(false);
    }
    if (CKVColorButton* b = button(res::kIdDiagnostic + page)) b->setSelected(true);
    next->show();
    currentPage_ = page;
    if (remember) lastPage_ = page;
}

LResult CQTXUtilityDlg::onMessage(unsigned msg, WParam wParam, LParam lParam) {
    switch (msg) {
        case kMsgBusy:
            onBusy(static_cast<int>(wParam), static_cast<int>(lParam));
            break;
        case kMsgResetDevice:
            startReset();
            break;
        case kMsgTray:
            onTray(lParam);
            break;
        case kMsgActivate:
            // A second instance brings this window forward; the tray icon stays, as the
            // touch-state balloons need it for the whole run.
            break;
        case kMsgTouchEvent:
            onTouchEvent(wParam, lParam);
            break;
        case kMsgTouchState:
            onTouchState(wParam, lParam);
            break;
        case kMsgToolIdle:
            // Only the Process List's held start is concerned: the buttons stay as they are.
            setPageBusy(pageBusy_);
            break;
        case kMsgEnvRefresh:
            if (!pageBusy_) refresh();
            break;
        case kMsgTaskbarCreated:
            tray_->add();
            break;
        case kMsgDeviceChange:
            onDeviceChange(wParam, lParam);
            break;
        default:
            break;
    }
    return 0;
}

void CQTXUtilityDlg::onTimer(int id) {
    switch (id) {
        case kBindFailed:
            timers_->kill(kBindFailed);
            context_.prompts.showMessage(kBindFailedText, kBindFailedText, PromptIcon::Error);
            exitPath();
            break;
        case kBusyRefresh: {
            timers_->kill(kBusyRefresh);
            const int ran = currentPage_;
            clear();
            // The run may leave the controller unreadable on the handle it reopened (reset,
            // slow to answer): it is looked for afresh, and let go when it still does not answer.
            if (!refresh() && detect()) refreshOrRelease();
            // A run that lost its controller keeps its page, so that its result stays
            // readable.
            if (currentPage_ == kPageInformation && ran != kPageInformation) switchPage(ran, false);
            break;
        }
        case kResetRetry:
            onResetTick();
            break;
        case kRefreshEnable:
            timers_->kill(kRefreshEnable);
            setButtonEnabled(res::kIdRefresh, true);
            break;
        case kExit:
            timers_->kill(kExit);
            exitPath();
            break;
        case kResetSettle:
            timers_->kill(kResetSettle);
            resetPending_ = false;
            break;
        case kEnvironmentCheck:
            onEnvironmentCheck();
            break;
        case kHeldRetry:
            onHeldTick();
            break;
        default:
            break;
    }
}

void CQTXUtilityDlg::exitPath() {
    if (exited_) return;
    exited_ = true;
    for (int id : {kBindFailed, kBusyRefresh, kResetRetry, kRefreshEnable, kExit, kResetSettle,
                   kEnvironmentCheck, kHeldRetry})
        timers_->kill(id);
    // The draw test stores its settings and stops its touch readers first.
    if (drawWindow_) delete drawWindow_.data();
    Settings& s = context_.settings;
    s.childIdx = lastPage_;
    if (tray_) {
        tray_->destroyMenu();
        tray_->remove();
    }
    const QPoint normal =
        (isMaximized() || isMinimized()) ? normalGeometry().topLeft() : geometry().topLeft();
    s.utyPos = {normal.x(), normal.y()};
    if (warning_) {
        if (warning_->placed()) {
            const QPoint at = warning_->geometry().topLeft();
            s.abnPos = {at.x(), at.y()};
            s.abnPosSaved = true;
        }
        delete warning_;
        warning_ = nullptr;
    }
    for (CKVChdParentDlg* page : pages_.all())
        if (page) page->applicationExit();
    // No library thread may wait on this window while the library shuts down.
    sink_->close();
    if (context_.mainWindow == sink_.get()) context_.mainWindow = nullptr;
    touchRouting().mainWindow = nullptr;
    context_.binder.unbind();
    SettingsLoader(context_.env, context_.output).save(s);
    done(0);
}

bool CQTXUtilityDlg::mayClose() {
    if (exited_ || (!busy_ && !pageBusy_)) return true;
    context_.prompts.showMessage(kBusyCloseText, kBusyCloseCaption, PromptIcon::Warning);
    return false;
}

void CQTXUtilityDlg::closeRequested() {
    if (mayClose()) timers_->set(kExit, 10);
}

void CQTXUtilityDlg::stopRequested() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == this) {
        closeRequested();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
    QTimer::singleShot(0, this, [this] { stopRequested(); });
}

DrawWindow* CQTXUtilityDlg::drawWindow() const {
    return drawWindow_.data();
}

void CQTXUtilityDlg::openDrawWindow() {
    if (drawWindow_)
        drawWindow_->restoreAndRaise();
    else
        drawWindow_ = new DrawWindow(context_);
}

void CQTXUtilityDlg::closeEvent(QCloseEvent* event) {
    if (!mayClose()) {
        event->ignore();
        return;
    }
    exitPath();
    event->accept();
}

void CQTXUtilityDlg::keyPressEvent(QKeyEvent* event) {
    // The dialog's own Enter and Escape handling does nothing; Escape closes through the
    // key filter.
    event->accept();
}

void CQTXUtilityDlg::changeEvent(QEvent* event) {
    // Qt sends no state change for the window's creation: every one is the user's.
    if (event->type() == QEvent::WindowStateChange && initialised_ && !isMinimized() &&
        pages_.diagnostic)
        pages_.diagnostic->windowStateChanged(isMaximized());
    QDialog::changeEvent(event);
}

}  // namespace kv::shell
