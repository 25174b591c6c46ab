// Pages and tab pages are dialogs inside the main window: Escape, Return and Enter must not
// close or "accept" them (the main window's key filter handles Escape).
#pragma once

#include <QKeyEvent>

namespace kv::shell {

inline bool isDialogKey(const QKeyEvent* event) {
    const int k = event->key();
    return k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter;
}

}  // namespace kv::shell
