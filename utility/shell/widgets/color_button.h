// The main window's large buttons: flat, one face colour when enabled and one when
// disabled, white text whose hover colour is white minus the face, and a selected state
// for the button of the page on show.
#pragma once

#include <QColor>
#include <QPushButton>

namespace kv::shell {

class CKVColorButton final : public QPushButton {
  public:
    explicit CKVColorButton(const QString& text, QWidget* parent = nullptr);

    void setFaces(const QColor& enabledFace, const QColor& disabledFace);
    // Enables or disables the button together with its face.
    void setButtonEnabled(bool enabled);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QColor face() const { return isEnabled() ? enabledFace_ : disabledFace_; }
    QColor hoverTextColor() const;
    bool hovered() const { return hovered_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QFont fittingFont(const QRect& area) const;
    QColor enabledFace_{Qt::gray}, disabledFace_{Qt::gray};
    bool selected_ = false;
    bool hovered_ = false;
};

}  // namespace kv::shell
