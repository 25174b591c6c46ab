// Escape closes the program: a key-down of Escape arms the filter and the following key-up
// fires. Watches every widget of one window, before the widgets see the keys.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace kv::shell {

class KeyFilter final : public QObject {
public:
    KeyFilter(QWidget* window, std::function<void()> onEscape);
    ~KeyFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<void()> onEscape_;
    bool armed_ = false;
};

}  // namespace kv::shell
