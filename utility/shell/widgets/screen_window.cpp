#include "screen_window.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace kv::shell {
namespace {

// Gives the keyboard back to the window that had it when the full-screen window goes: without
// a window manager nobody else does, and the main window would take no key until then.
class KeyboardReturn final : public QObject {
  public:
    KeyboardReturn(QWidget* window, QWidget* previous) : QObject(window), previous_(previous) {
        window->installEventFilter(this);
    }
    void setPrevious(QWidget* previous) { previous_ = previous; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && previous_ && previous_ != watched &&
            previous_->isVisible()) {
            const QWidget* active = QApplication::activeWindow();
            if (!active || active == watched) previous_->activateWindow();
        }
        return false;
    }

  private:
    QPointer<QWidget> previous_;
};

}  // namespace

QRect screenRect(bool virtualDesktop) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return QRect(0, 0, 640, 480);
    return virtualDesktop ? screen->virtualGeometry() : screen->geometry();
}

void takeKeyboard(QWidget* window, QWidget* focus) {
    QWidget* previous = QApplication::activeWindow();
    if (previous != window) {
        KeyboardReturn* back = nullptr;
        for (QObject* child : window->children())
            if (!back) back = dynamic_cast<KeyboardReturn*>(child);
        if (back)
            back->setPrevious(previous);
        else
            new KeyboardReturn(window, previous);
    }
    window->raise();
    // Qt activates a window that is not mapped yet as soon as it is.
    window->activateWindow();
    (focus ? focus : window)->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace kv::shell
