// Hides the hint popups when the mouse moves over any part of the window that is not a
// hint-bearing control: status texts, group boxes and plain buttons as well as the bare
// background. Qt delivers no mouse moves to the window for its children, so the moves are
// watched where they arrive (an application event filter).
#pragma once

#include <QObject>

class QWidget;

namespace kv::shell {

class HintPopups;

class HintHider final : public QObject {
  public:
    HintHider(QWidget* window, HintPopups& popups);
    ~HintHider() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    HintPopups& popups_;
};

}  // namespace kv::shell
