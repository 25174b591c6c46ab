/*
 * Watches the whole application's mouse moves and hides the popups for those over this window's
 * other widgets.
 */
#include "hint_hider.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "tip_controls.h"
#include "tip_popup.h"

namespace kv::shell {
namespace {

// The hint-bearing controls show (or hide) their own popups as the mouse moves over them.
bool showsOwnHints(const QWidget* w) {
    // dynamic_cast is used since these classes declare no Q_OBJECT; the hexadecimal edit matches
    // as a CKVMyTipEdit.
    return dynamic_cast<const CKVMyTipEdit*>(w) || dynamic_cast<const CKVMyTipButton*>(w) ||
           dynamic_cast<const CKVMyTipBMP*>(w) || dynamic_cast<const CKVMyTipSlider*>(w);
}

}  // namespace

HintHider::HintHider(QWidget* window, HintPopups& popups)
    : QObject(window), window_(window), popups_(popups) {
    qApp->installEventFilter(this);
}

HintHider::~HintHider() {
    qApp->removeEventFilter(this);
}

bool HintHider::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseMove) return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (widget && widget->window() == window_ && !showsOwnHints(widget)) popups_.hideAll();
    // Returning false lets the event continue to its receiver.
    return false;
}

}  // namespace kv::shell
