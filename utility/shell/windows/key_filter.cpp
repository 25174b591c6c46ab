/*
 * Filters the whole application's events down to Escape in one window and calls back on its
 * release, letting every event travel on to its receiver.
 */
#include "key_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace kv::shell {

KeyFilter::KeyFilter(QWidget* window, std::function<void()> onEscape)
    : QObject(window), window_(window), onEscape_(std::move(onEscape)) {
    qApp->installEventFilter(this);
}

KeyFilter::~KeyFilter() {
    qApp->removeEventFilter(this);
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->isAutoRepeat()) return false;
    if (type == QEvent::KeyPress) {
        armed_ = true;
    } else if (armed_) {
        // Cleared before the callback because a release the widget ignores goes on to its parent
        // and passes here again.
        armed_ = false;
        onEscape_();
    }
    return false;
}

}  // namespace kv::shell
