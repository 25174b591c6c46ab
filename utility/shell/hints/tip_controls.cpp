/*
 * Lets edits, buttons, pictures and a slider bring up the hint popups while the mouse passes over
 * them. The controls turn mouse tracking on, so moves arrive without a pressed button. Edit,
 * button and picture hand their ids to showHintPair, which fills the A popups and hides the B
 * pair; the slider drives all four popups itself, at anchors it shifts along with its own
 * position. The hexadecimal edit also filters typed characters and converts between its text and
 * one byte.
 */
#include "tip_controls.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "tip_popup.h"

namespace kv::shell {
namespace {

// A popup without a hint is hidden explicitly, since it may still show the hint of the control the
// mouse came from.
void showOrHide(CKVMyTipDlg* popup, bool has, int first, int second, bool freeFlag,
                const QString& freeText, const QRect& anchor) {
    if (has)
        popup->showHint(first, second, freeFlag, freeText, anchor);
    else
        popup->hideHint();
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return 0;
}

// Buttons, sliders and pictures ignore a move without a pressed button; passed on, it would
// reach the page's background, which hides the hints just shown.
void keepMove(QMouseEvent* event) {
    event->accept();
}

}  // namespace

// Does nothing without popups. The feature popup also opens for id 0 when the free-text flag is
// set; the side-effect popup goes by its id alone.
void showHintPair(HintPopups* hints, const QWidget* control, const HintIds& ids) {
    if (!hints) return;
    const QRect anchor = hints->anchorOf(control);
    showOrHide(hints->featureA, ids.feature || ids.freeTextFlag, ids.feature, ids.featureOff,
               ids.freeTextFlag, ids.freeText, anchor);
    showOrHide(hints->sideEffectA, ids.sideEffect, ids.sideEffect, ids.sideEffectOff, false, {},
               anchor);
    hints->featureB->hideHint();
    hints->sideEffectB->hideHint();
}

CKVMyTipEdit::CKVMyTipEdit(HintPopups* hints, QWidget* parent) : QLineEdit(parent), popups_(hints) {
    setMouseTracking(true);
}

// The second ids stay 0, so showHint never prefers an OFF text to the edit's free text.
void CKVMyTipEdit::setHints(int featureId, int sideEffectId, bool freeTextFlag) {
    ids_.feature = featureId;
    ids_.sideEffect = sideEffectId;
    ids_.freeTextFlag = freeTextFlag;
}

void CKVMyTipEdit::mouseMoveEvent(QMouseEvent* event) {
    // The page can change the public freeText at any time, so it is copied at each move and not in
    // setHints.
    ids_.freeText = freeText;
    showHintPair(popups_, this, ids_);
    QLineEdit::mouseMoveEvent(event);
}

CKVMyHexTipEdit::CKVMyHexTipEdit(HintPopups* hints, QWidget* parent)
    : CKVMyTipEdit(hints, parent) {}

bool CKVMyHexTipEdit::acceptsCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || u == '.' ||
           u == '\b';
}

// "1F" gives (1 << 4) + 15 = 31, "A" gives 10, "5." gives 5 << 4 = 80, and empty text gives 0.
// Characters after the second are not read.
uint8_t CKVMyHexTipEdit::readByte(const QString& text) {
    int value = 0;
    if (!text.isEmpty()) value = hexValue(text[0]);
    if (text.size() > 1) value = (value << 4) + hexValue(text[1]);
    return static_cast<uint8_t>(value);
}

QString CKVMyHexTipEdit::byteText(uint8_t value) {
    // 10 becomes "0a" through the zero fill, then "0A"; readByte turns it back into 10.
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

void CKVMyHexTipEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Characters other than the accepted ones are dropped; keys without a character
    // (arrows, delete) and shortcuts pass.
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (!shortcut && text.size() == 1 && text[0].isPrint() && !acceptsCharacter(text[0])) {
        event->ignore();
        return;
    }
    CKVMyTipEdit::keyPressEvent(event);
}

CKVMyTipButton::CKVMyTipButton(const QString& text, HintPopups* hints, QWidget* parent)
    : QPushButton(text, parent), popups_(hints) {
    // Keeps Enter in a dialog's field from pressing this button.
    setAutoDefault(false);
    setMouseTracking(true);
}

void CKVMyTipButton::mouseMoveEvent(QMouseEvent* event) {
    HintIds ids;
    ids.feature = featureId;
    ids.sideEffect = sideEffectId;
    showHintPair(popups_, this, ids);
    QPushButton::mouseMoveEvent(event);
    // Must follow the base handler, which would otherwise ignore the event again after it was
    // accepted.
    keepMove(event);
}

CKVMyTipBMP::CKVMyTipBMP(HintPopups* hints, QWidget* parent) : QLabel(parent), popups_(hints) {
    setMouseTracking(true);
    setAlignment(Qt::AlignCenter);
}

void CKVMyTipBMP::mouseMoveEvent(QMouseEvent* event) {
    HintIds ids;
    ids.feature = featureId;
    ids.featureOff = featureOffId;
    ids.sideEffect = sideEffectId;
    ids.sideEffectOff = sideEffectOffId;
    // Takes effect only while featureOffId is 0, because showHint prefers a second text to the
    // free text.
    ids.freeTextFlag = !freeText.isEmpty();
    ids.freeText = freeText;
    showHintPair(popups_, this, ids);
    QLabel::mouseMoveEvent(event);
    keepMove(event);
}

CKVMyTipSlider::CKVMyTipSlider(HintPopups* hints, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), popups_(hints) {
    setMouseTracking(true);
}

void CKVMyTipSlider::setAnchors(const QRect& a, const QRect& b) {
    anchorA_ = a;
    anchorB_ = b;
    // The anchors belong to this position. An invalid rectangle means that no position is known,
    // and the next move then shifts nothing.
    lastRect_ = popups_ ? popups_->anchorOf(this) : QRect();
}

void CKVMyTipSlider::mouseMoveEvent(QMouseEvent* event) {
    if (popups_) {
        const QRect now = popups_->anchorOf(this);
        // A slider that went from (100, 50) to (100, 30) shifts both anchors by (0, -20). Storing
        // the new position afterwards keeps the same shift from being applied twice.
        if (lastRect_.isValid() && now.topLeft() != lastRect_.topLeft()) {
            const QPoint offset = now.topLeft() - lastRect_.topLeft();
            anchorA_.translate(offset);
            anchorB_.translate(offset);
        }
        lastRect_ = now;
        showOrHide(popups_->featureA, featureA, featureA, 0, false, {}, anchorA_);
        showOrHide(popups_->sideEffectA, sideEffectA, sideEffectA, 0, false, {}, anchorA_);
        showOrHide(popups_->featureB, featureB, featureB, 0, false, {}, anchorB_);
        showOrHide(popups_->sideEffectB, sideEffectB, sideEffectB, 0, false, {}, anchorB_);
    }
    QSlider::mouseMoveEvent(event);
    keepMove(event);
}

}  // namespace kv::shell
