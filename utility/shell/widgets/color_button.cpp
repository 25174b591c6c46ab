/*
 * Draws a flat button without the style's help. Setters and hover events change state and ask for
 * a repaint; paintEvent then reads the face, selection, press and hover afresh and lays down face,
 * frame or darkening, icon and text in that order. The text size is worked out anew at each paint,
 * so a change of text, font or button size needs no extra bookkeeping.
 */
#include "color_button.h"

#include <QFontMetrics>
#include <QPainter>

namespace kv::shell {

CKVColorButton::CKVColorButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFlat(true);
    setAutoDefault(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void CKVColorButton::setFaces(const QColor& enabledFace, const QColor& disabledFace) {
    enabledFace_ = enabledFace;
    disabledFace_ = disabledFace;
    update();
}

void CKVColorButton::setButtonEnabled(bool enabled) {
    setEnabled(enabled);
    update();
}

void CKVColorButton::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QColor CKVColorButton::hoverTextColor() const {
    const QColor f = face();
    // The face (128, 168, 17) gives (127, 87, 238).
    return QColor(255 - f.red(), 255 - f.green(), 255 - f.blue());
}

void CKVColorButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QPushButton::enterEvent(event);
}

void CKVColorButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QPushButton::leaveEvent(event);
}

QFont CKVColorButton::fittingFont(const QRect& area) const {
    // Where the button font is wider than intended, it shrinks until the words fit.
    QFont f = font();
    // Steps down one pixel at a time and ends at 7 even if nothing fits. A font sized in points
    // reports -1 here and is returned unchanged.
    for (int px = f.pixelSize(); px > 6; --px) {
        f.setPixelSize(px);
        const QFontMetrics fm(f);
        const QRect need = fm.boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, text());
        bool wordsFit = true;
        // Wrapping cannot split a word, so a long one could overrun the width while the height
        // still fits.
        for (const QString& word : text().split(' ', Qt::SkipEmptyParts))
            wordsFit = wordsFit && fm.horizontalAdvance(word) <= area.width();
        if (wordsFit && need.height() <= area.height()) break;
    }
    return f;
}

void CKVColorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, face());
    if (selected_) {
        // Selected: a white frame inside the face and a pressed-in look.
        p.setPen(QPen(Qt::white, 2));
        // drawRect's outline reaches one pixel past the rectangle's width and height, hence one
        // more on the right and bottom.
        p.drawRect(r.adjusted(2, 2, -3, -3));
    } else if (isDown()) {
        p.fillRect(r, face().darker(115));
    }
    if (!icon().isNull()) {
        // A picture button: the image centred on the face.
        const QSize side = iconSize();
        const QRect at(r.center() - QPoint(side.width() / 2, side.height() / 2), side);
        icon().paint(&p, at, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    p.setPen(hovered_ && isEnabled() ? hoverTextColor() : QColor(Qt::white));
    p.setFont(fittingFont(r.adjusted(4, 2, -4, -2)));
    p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextWordWrap, text());
}

}  // namespace kv::shell
