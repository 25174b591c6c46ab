// A hint that comes up as soon as the mouse is over its control and stays up for a minute.
#pragma once

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QToolTip>
#include <QWidget>

namespace kv::shell {

inline constexpr int kHintShownMs = 65535;
// Hint texts are broken into lines no wider than this, so that a long one stays readable.
inline constexpr int kHintWidthPx = 420;

// text with its lines broken between words where they would be wider than width pixels in
// the font (a single longer word keeps its own line); line breaks already there stay.
QString wrapHint(const QString& text, const QFontMetrics& metrics, int width = kHintWidthPx);

class ImmediateTip final : public QObject {
  public:
    using QObject::QObject;

    // Gives w the hint text and this behaviour.
    static void attach(QWidget* w, const QString& text) {
        w->setToolTip(wrapHint(text, QFontMetrics(QToolTip::font())));
        w->setToolTipDuration(kHintShownMs);
        w->installEventFilter(new ImmediateTip(w));
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (event->type() == QEvent::Enter || event->type() == QEvent::ToolTip)) {
            QToolTip::showText(QCursor::pos(), w->toolTip(), w, {}, kHintShownMs);
            return event->type() == QEvent::ToolTip;
        }
        return false;
    }
};

}  // namespace kv::shell
