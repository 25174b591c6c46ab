// Runs a step once the window has been painted for the first time: the program shows its
// window first and does the slower part of its start (pages, library, detection) right
// after, so that the user sees it at once. A window that is never painted gets the step
// after fallbackMs.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kv::shell {

class AfterFirstPaint final : public QObject {
  public:
    AfterFirstPaint(QWidget* window, std::function<void()> then, int fallbackMs = 500)
        : QObject(window), then_(std::move(then)) {
        window->installEventFilter(this);
        QTimer::singleShot(fallbackMs, this, [this] { run(); });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Once this paint has reached the screen.
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

  private:
    void run() {
        if (!then_) return;
        auto then = std::move(then_);
        then_ = nullptr;
        then();
    }
    std::function<void()> then_;
};

// Start-up measurement: with KV_FIRST_PAINT in the environment the program prints
// "first paint" on standard output after its first paint and ends through its way out
// (the start-up benchmark times whole processes by it).
inline bool firstPaintProbeRequested() {
    return !qEnvironmentVariableIsEmpty("KV_FIRST_PAINT");
}

// KV_FIRST_PAINT=controller: the probe goes on to the start's end and reports the first
// paint that shows the controller's versions ("controller shown"), or that none was found.
inline bool controllerProbeRequested() {
    return qEnvironmentVariable("KV_FIRST_PAINT") == QLatin1String("controller");
}

}  // namespace kv::shell
