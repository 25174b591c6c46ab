/*
 * One dialog serves three displays: the touch warning, the reset confirmation and the log
 * progress, each made by hiding, showing and retitling the same controls. Touch reports pass
 * through debounce, whose timers end in onTimer, where the warning is shown or hidden; a reset
 * arrives as a message through the sink, and log progress by direct calls. The flag showing_ marks
 * the warning alone, so that touch coming back does not hide a confirmation. Because the displays
 * share controls and size, each sets up what it needs before showPlaced.
 */
#include "warning_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "qt/window_sink.h"
#include "resources/pictures.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "widgets/dialog_builder.h"

namespace kv::shell {
namespace {
QString text(int id) {
    return QString::fromStdString(res::loadString(id));
}
constexpr int kDisableMs = 1500, kEnableMs = 500, kMarqueeMs = 1000, kAutoCloseMs = 1000;
constexpr int kShrinkPixels = 50;
constexpr const char* kLogCutOffText = "QTXUtility : Write log stopped. The log is incomplete.";
}  // namespace

CKVAbnMsgDlg::CKVAbnMsgDlg(ShellContext& context, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), context_(context) {
    setObjectName(controlName(res::kDlgAbnMsg));
    const ScreenMetrics screen = context.env.screen();
    buildDialog(this, res::kDlgAbnMsg, DialogUnits::forDpi(screen.dpiX));
    setWindowIcon(res::icon(res::kIconSmall));
    if (screen.platformMajor < 6)
        if (QLabel* pic = label(res::kIdAbnPicture))
            pic->setPixmap(res::picture(res::kBmpWarningOld, pic->size()));
    // Taken before any shrinking. Later sizes are computed from it, not from the current size, so
    // repeated confirmations do not make the window ever shorter.
    initialSize_ = size();
    // The client area's position, as the main window saves it.
    setGeometry(QRect(QPoint(context.settings.abnPos.x, context.settings.abnPos.y), size()));
    placed_ = context.settings.abnPosSaved;
    sink_ = std::make_unique<WindowSink>(
        [this](unsigned msg, WParam w, LParam l) { return onMessage(msg, w, l); });
    timers_ = context.timers.createSet([this](int id) { onTimer(id); });
    for (int id : {res::kIdAbnOk, res::kIdAbnOkMessage})
        if (auto* ok = control<QPushButton>(this, id))
            connect(ok, &QPushButton::clicked, this, &CKVAbnMsgDlg::closeAsOk);
}

// The sink's callback captures this, so the sink is closed before the members it would use are
// destroyed.
CKVAbnMsgDlg::~CKVAbnMsgDlg() {
    sink_->close();
}

MessageSink& CKVAbnMsgDlg::sink() {
    return *sink_;
}

QLabel* CKVAbnMsgDlg::label(int id) const {
    return control<QLabel>(this, id);
}
QWidget* CKVAbnMsgDlg::item(int id) const {
    return control(this, id);
}

// At most one of the two timers is pending. The opposite report cancels it and starts nothing:
// touch off at 0 ms and on at 400 ms kills kDisable, and no warning appears. Repeating the same
// report leaves the running deadline alone, but state_ is updated each time, so the warning shows
// the latest code.
void CKVAbnMsgDlg::debounce(uint16_t state, bool enabled) {
    state_ = state;
    if (enabled) {
        if (disablePending_) {
            timers_->kill(kDisable);
            disablePending_ = false;
        } else if (!enablePending_) {
            enablePending_ = true;
            timers_->set(kEnable, kEnableMs);
        }
    } else {
        if (enablePending_) {
            timers_->kill(kEnable);
            enablePending_ = false;
        } else if (!disablePending_) {
            disablePending_ = true;
            timers_->set(kDisable, kDisableMs);
        }
    }
}

void CKVAbnMsgDlg::onTimer(int id) {
    switch (id) {
        case kDisable:
            timers_->kill(kDisable);
            disablePending_ = false;
            // A confirmation or log display may have left the window 50 pixels shorter with other
            // texts, so size, title and labels are restored before showing.
            resize(initialSize_);
            setWindowTitle(text(res::kStrAbnCaption));
            label(res::kIdAbnHeadline)->setText(text(res::kStrAbnHeadline));
            label(res::kIdAbnHint)->setText(text(res::kStrAbnHint));
            marquee_ = 0;
            if (context_.settings.abnMsg) {
                // The hint line may still be hidden from a log display or a reset confirmation.
                item(res::kIdAbnHint)->show();
                item(res::kIdAbnPicture)->show();
                item(res::kIdAbnOk)->show();
                item(res::kIdAbnOkMessage)->hide();
                QLabel* code = label(res::kIdAbnState);
                // State 0 shows no code; 0x1A is padded to four digits and reads "#001A".
                if (state_) {
                    code->setText(
                        QStringLiteral("#%1").arg(state_, 4, 16, QLatin1Char('0')).toUpper());
                    code->show();
                } else {
                    code->hide();
                }
                showPlaced();
                showing_ = true;
                timers_->set(kMarquee, kMarqueeMs);
            }
            break;
        case kMarquee: {
            // The indent swings back and forth: counts 1 to 7 give 1 to 7 spaces, 8 gives 6, 13
            // gives 1 and 14 gives none. The timer is not killed here, so it repeats.
            const int r = ++marquee_ % 14;
            label(res::kIdAbnHint)
                ->setText(QString(r < 8 ? r : 14 - r, ' ') + text(res::kStrAbnHint));
            break;
        }
        case kEnable:
            timers_->kill(kEnable);
            enablePending_ = false;
            if (showing_) {
                timers_->kill(kMarquee);
                showing_ = false;
                hide();
            }
            break;
        case kAutoClose:
            timers_->kill(kAutoClose);
            closeAsOk();
            break;
        default:
            break;
    }
}

// Callers resize first, since centring uses the current size. Once placed_ is set, later shows
// keep the window's position, including one the user dragged it to.
void CKVAbnMsgDlg::showPlaced() {
    if (!placed_ && parentWidget()) {
        const QRect owner = parentWidget()->geometry();
        setGeometry(QRect(owner.center() - QPoint(width() / 2, height() / 2), size()));
        placed_ = true;
    }
    // A window manager may shift a dialog when it maps it: once framed, the client area
    // goes back to where it was asked to be (moveEvent).
    if (!isVisible()) mapTarget_ = geometry().topLeft();
    show();
}

void CKVAbnMsgDlg::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // Differing corners mean the frame now exists, so the client position is final enough to
    // compare. The target is cleared before setGeometry because that call can raise another move
    // event, and so that later moves by the user are not undone.
    if (!mapTarget_ || frameGeometry().topLeft() == geometry().topLeft()) return;
    const QPoint target = *mapTarget_;
    mapTarget_.reset();
    if (geometry().topLeft() != target) setGeometry(QRect(target, size()));
}

// Also reached from Escape through reject() and from the auto-close timer. It leaves showing_ and
// the marquee timer as they are; kEnable, stopMarquee or a reset confirmation ends those.
void CKVAbnMsgDlg::closeAsOk() {
    for (int id : {res::kIdAbnPicture, res::kIdAbnOk, res::kIdAbnState}) item(id)->hide();
    hide();
    resize(initialSize_);
}

void CKVAbnMsgDlg::stopMarquee() {
    // Without a running marquee the window may hold a confirmation or log progress, which must
    // stay up.
    if (!timers_->running(kMarquee)) return;
    timers_->kill(kMarquee);
    showing_ = false;
    hide();
}

void CKVAbnMsgDlg::resetConfirmation() {
    setWindowTitle(text(res::kStrResetCaption));
    timers_->kill(kMarquee);
    // Cleared so that a kEnable timer still pending does not hide the confirmation.
    showing_ = false;
    callEntry(context_.binder.api().EnablePCAPScan, context_.binder.device, 1);
    resize(initialSize_.width(), initialSize_.height() - kShrinkPixels);
    label(res::kIdAbnHeadline)->setText(text(res::kStrResetFinish));
    for (int id : {res::kIdAbnHint, res::kIdAbnPicture, res::kIdAbnOk, res::kIdAbnState})
        item(id)->hide();
    item(res::kIdAbnOkMessage)->show();
    showPlaced();
    timers_->set(kAutoClose, kAutoCloseMs);
}

void CKVAbnMsgDlg::logDisplay(LParam value) {
    QLabel* headline = label(res::kIdAbnHeadline);
    switch (value) {
        case kLogStart:
            logProgress_ = 0;
            setWindowTitle(text(res::kStrLogWait));
            headline->setText(text(res::kStrLogWait));
            resize(initialSize_.width(), initialSize_.height() - kShrinkPixels);
            for (int id : {res::kIdAbnHint, res::kIdAbnPicture, res::kIdAbnOk, res::kIdAbnOkMessage,
                           res::kIdAbnState})
                item(id)->hide();
            showPlaced();
            break;
        case kLogClosed:
            closeAsOk();
            break;
        // Finishing only reveals the OK button; the window stays until it is dismissed or
        // kLogClosed arrives.
        case kLogFinished:
            headline->setText(text(res::kStrLogFinish));
            item(res::kIdAbnOkMessage)->show();
            break;
        case kLogCutOff:
            // A log the controller stopped answering is no finished one.
            headline->setText(kLogCutOffText);
            item(res::kIdAbnOkMessage)->show();
            break;
        default:
            // Each tick adds three dots: the first shows 3, the tenth 30, and the eleventh starts
            // again with none. Ticks never show the window, so one the user has closed stays
            // closed.
            logProgress_ = logProgress_ >= 10 ? 0 : logProgress_ + 1;
            headline->setText(text(res::kStrLogWait) + QString("...").repeated(logProgress_));
            break;
    }
}

LResult CKVAbnMsgDlg::onMessage(unsigned msg, WParam, LParam) {
    if (msg == kMsgResetDevice) resetConfirmation();
    return 0;
}

void CKVAbnMsgDlg::keyPressEvent(QKeyEvent* event) {
    // Swallowed so that QDialog does not press its default button, which would dismiss the warning
    // while the user is typing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace kv::shell
