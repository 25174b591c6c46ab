// Controls that carry hint texts and show them in the hint popups while the mouse is over
// them: edit, hexadecimal edit, button, picture and slider.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <cstdint>

namespace kv::shell {

class HintPopups;

// Feature and side-effect ids of a control with one popup pair; 0 = no hint.
struct HintIds {
    int feature = 0;
    int featureOff = 0;  // second text of a two-state hint
    int sideEffect = 0;
    int sideEffectOff = 0;
    bool freeTextFlag = false;
    QString freeText;
};

// Shows or hides the A popups for a control with these hints and hides the B popups.
void showHintPair(HintPopups* hints, const QWidget* control, const HintIds& ids);

class CKVMyTipEdit : public QLineEdit {
public:
    explicit CKVMyTipEdit(HintPopups* hints, QWidget* parent = nullptr);
    void setHints(int featureId, int sideEffectId, bool freeTextFlag);
    // The free text a page fills; shown when the free-text flag is set.
    QString freeText;
    const HintIds& hints() const { return ids_; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    HintPopups* popups_;
    HintIds ids_;
};

// Takes only hexadecimal digits, backspace and the full stop, and holds one byte.
class CKVMyHexTipEdit final : public CKVMyTipEdit {
public:
    explicit CKVMyHexTipEdit(HintPopups* hints, QWidget* parent = nullptr);

    // The byte of the first two characters: the first digit, shifted four bits left when a
    // second character follows, plus the second; characters that are no hex digits add 0.
    static uint8_t readByte(const QString& text);
    static QString byteText(uint8_t value);  // "%02X"
    uint8_t byte() const { return readByte(text()); }
    void setByte(uint8_t value) { setText(byteText(value)); }
    static bool acceptsCharacter(QChar c);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CKVMyTipButton final : public QPushButton {
public:
    CKVMyTipButton(const QString& text, HintPopups* hints, QWidget* parent = nullptr);
    int featureId = 0;
    int sideEffectId = 0;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    HintPopups* popups_;
};

// A picture with two-state hints ("ON" and "OFF" texts).
class CKVMyTipBMP final : public QLabel {
public:
    explicit CKVMyTipBMP(HintPopups* hints, QWidget* parent = nullptr);
    int featureId = 0, featureOffId = 0;
    int sideEffectId = 0, sideEffectOffId = 0;
    // Shown in the feature popup when not empty (a value that is neither ON nor OFF).
    QString freeText;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    HintPopups* popups_;
};

// A slider with two popup pairs, A and B, at two anchor rectangles (main-window
// coordinates) that follow the slider when it moves.
class CKVMyTipSlider final : public QSlider {
public:
    explicit CKVMyTipSlider(HintPopups* hints, QWidget* parent = nullptr);
    int featureA = 0, sideEffectA = 0, featureB = 0, sideEffectB = 0;
    // Sets both anchors and remembers where the slider is now.
    void setAnchors(const QRect& a, const QRect& b);
    QRect anchorA() const { return anchorA_; }
    QRect anchorB() const { return anchorB_; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    HintPopups* popups_;
    QRect anchorA_, anchorB_, lastRect_;
};

}  // namespace kv::shell
