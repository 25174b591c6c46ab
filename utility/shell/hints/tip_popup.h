// A hint popup: a borderless capsule next to the control under the mouse, saying what a
// setting does ("Feature") or what it costs ("Side Effect / Limit").
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace kv::shell {

enum class HintKind { Feature, SideEffect };

class HintPopups;

class CKVMyTipDlg final : public QWidget {
  public:
    CKVMyTipDlg(HintKind kind, int width, QWidget* mainWindow);

    // Shows the popup with string ids first and second (0 = none) anchored at a rectangle
    // in the main window's coordinates.
    void showHint(int firstId, int secondId, bool freeTextFlag, const QString& freeText,
                  const QRect& anchor);
    void hideHint();

    HintKind kind() const { return kind_; }
    int firstId() const { return firstId_; }
    int secondId() const { return secondId_; }
    const QString& firstText() const { return firstText_; }
    const QString& secondText() const { return secondText_; }
    bool freeTextFlag() const { return freeTextFlag_; }
    // Title lines as painted.
    QString firstTitle() const;
    QString secondTitle() const;
    // How often the popup was (re)built; a popup kept on show does not count again.
    int showCount() const { return showCount_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    friend class HintPopups;
    int measure(const QString& text) const;

    HintKind kind_;
    HintPopups* group_ = nullptr;  // the four popups this one belongs to
    int firstId_ = 0, secondId_ = 0;
    QString firstText_, secondText_;
    bool freeTextFlag_ = false;
    QFont titleFont_, bodyFont_;
    int showCount_ = 0;
};

// The four popups of the program: feature and side effect, each twice (A and B, for the
// slider's two ends).
class HintPopups {
  public:
    HintPopups(QWidget* mainWindow, int width);

    // Owned by the main window, like every child window.
    CKVMyTipDlg* const featureA;
    CKVMyTipDlg* const sideEffectA;
    CKVMyTipDlg* const featureB;
    CKVMyTipDlg* const sideEffectB;

    // Hides every visible popup: feature popups first, then side-effect popups, A then B.
    void hideAll();
    QWidget* mainWindow() const { return main_; }
    // A control's rectangle in the main window's coordinates.
    QRect anchorOf(const QWidget* control) const;

  private:
    QWidget* main_;
};

}  // namespace kv::shell
