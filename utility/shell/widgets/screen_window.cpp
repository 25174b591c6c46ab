#include "screen_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kv::shell {

QRect screenRect(bool virtualDesktop) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return QRect(0, 0, 640, 480);
    return virtualDesktop ? screen->virtualGeometry() : screen->geometry();
}

void takeKeyboard(QWidget* window, QWidget* focus) {
    window->raise();
    // Qt activates a window that is not mapped yet as soon as it is.
    window->activateWindow();
    (focus ? focus : window)->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace kv::shell
