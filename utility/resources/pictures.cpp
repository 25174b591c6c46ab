/*
 * Draws the picture for a resource id into a transparent pixmap of the wanted size. picture()
 * handles the shared ids itself and passes the rest to the diagnostic, process and parameter
 * drawers in that order; icon() calls it once per icon size. Apart from the switch, the draw
 * helpers here place their shapes by fractions of a square side s centred in the rectangle, so an
 * oblong rectangle does not distort them. hasPicture() repeats the id list of picture(), so a new
 * shared id belongs in both.
 */
#include "pictures.h"

#include <QPainter>
#include <QPainterPath>

#include "pictures_diag.h"
#include "pictures_params.h"
#include "pictures_process.h"
#include "resource_ids.h"

namespace kv::res {
namespace {

const QColor kBrandBlue(18, 63, 120);
const QColor kBrandCyan(6, 174, 213);
const QColor kWarnRed(200, 30, 30);

// The company mark: a rounded tile with a stylised K of two strokes.
void drawLogo(QPainter& p, const QRectF& r, bool flat) {
    // The shorter side keeps the tile square: a 48 x 32 rectangle gives s = 32 with 8 free units
    // left and right.
    const qreal s = std::min(r.width(), r.height());
    const QRectF tile(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    if (flat) {
        p.setBrush(kBrandBlue);
    } else {
        QLinearGradient g(tile.topLeft(), tile.bottomRight());
        g.setColorAt(0, kBrandCyan);
        g.setColorAt(1, kBrandBlue);
        p.setBrush(g);
    }
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(tile, s * 0.18, s * 0.18);
    QPen pen(Qt::white, s * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const qreal l = tile.left() + s * 0.32, t = tile.top() + s * 0.22, b = tile.bottom() - s * 0.22;
    p.drawLine(QPointF(l, t), QPointF(l, b));
    p.drawLine(QPointF(l + s * 0.04, tile.center().y()), QPointF(tile.right() - s * 0.28, t));
    // The leg starts on the arm, not on the stem: 0.42 s from the tile's left the arm has climbed
    // to about 0.453 s from the top, and the leg begins at 0.46 s.
    p.drawLine(QPointF(l + s * 0.10, tile.center().y() - s * 0.04),
               QPointF(tile.right() - s * 0.26, b));
}

// On/off switch: a capsule with its knob right (on, green) or left (off, grey).
void drawSwitch(QPainter& p, const QRectF& r, bool on) {
    // The track is twice as wide as high, so its height is capped at half the width: 32 x 32 gives
    // h = 16, a 32 x 16 track and a knob 12.8 across.
    const qreal h = std::min(r.height(), r.width() / 2);
    const QRectF track(r.center().x() - h, r.center().y() - h / 2, 2 * h, h);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(60, 170, 60) : QColor(150, 150, 150));
    p.drawRoundedRect(track, h / 2, h / 2);
    p.setBrush(Qt::white);
    const qreal k = h * 0.8;
    // The knob shares its centre with the round end of the track, which leaves an even rim of 0.1
    // h around it.
    const qreal x = on ? track.right() - h / 2 : track.left() + h / 2;
    p.drawEllipse(QPointF(x, track.center().y()), k / 2, k / 2);
}

// Warning: a red triangle with an exclamation mark over a water drop.
void drawWarning(QPainter& p, const QRectF& r, bool flat) {
    const qreal s = std::min(r.width(), r.height());
    const QPointF c = r.center();
    QPainterPath drop;
    drop.moveTo(c.x() - s * 0.28, c.y() - s * 0.05);
    drop.quadTo(c.x() - s * 0.28, c.y() + s * 0.40, c.x() - s * 0.05, c.y() + s * 0.42);
    drop.quadTo(c.x() + s * 0.18, c.y() + s * 0.40, c.x() + s * 0.18, c.y() + s * 0.05);
    // This curve and the next share a control point straight below the tip, so the two sides meet
    // there in a sharp point.
    drop.quadTo(c.x() - s * 0.05, c.y() - s * 0.30, c.x() - s * 0.05, c.y() - s * 0.45);
    drop.quadTo(c.x() - s * 0.05, c.y() - s * 0.30, c.x() - s * 0.28, c.y() - s * 0.05);
    p.setPen(Qt::NoPen);
    p.setBrush(flat ? QColor(80, 140, 220) : kBrandCyan);
    p.drawPath(drop);
    QPolygonF tri;
    // The apex lies at 0.22 s, midway between the base corners at -0.04 s and 0.48 s, and the
    // exclamation mark uses the same x. Drawn after the drop, the triangle covers part of it.
    tri << QPointF(c.x() + s * 0.22, c.y() - s * 0.45) << QPointF(c.x() + s * 0.48, c.y())
        << QPointF(c.x() - s * 0.04, c.y());
    p.setBrush(kWarnRed);
    p.setPen(QPen(Qt::white, s * 0.03));
    p.drawPolygon(tri);
    p.setPen(QPen(Qt::white, s * 0.05, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() + s * 0.22, c.y() - s * 0.32),
               QPointF(c.x() + s * 0.22, c.y() - s * 0.14));
    // With the round-cap pen a single point comes out as a dot as wide as the pen.
    p.drawPoint(QPointF(c.x() + s * 0.22, c.y() - s * 0.07));
}

// Touch state: a fingertip on a panel, green (touch enabled) or red with a bar (disabled).
void drawTouch(QPainter& p, const QRectF& r, bool enabled) {
    const qreal s = std::min(r.width(), r.height());
    const QRectF panel(r.center().x() - s * 0.45, r.center().y() - s * 0.30, s * 0.9, s * 0.6);
    p.setPen(QPen(QColor(60, 60, 60), s * 0.06));
    p.setBrush(QColor(230, 240, 250));
    p.drawRoundedRect(panel, s * 0.08, s * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(enabled ? QColor(40, 160, 60) : kWarnRed);
    p.drawEllipse(panel.center(), s * 0.16, s * 0.16);
    if (!enabled) {
        // Drawn last so that the bar crosses both the panel and the fingertip.
        p.setPen(QPen(kWarnRed, s * 0.08, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(panel.topLeft(), panel.bottomRight());
    }
}

// Result of an operation: a green disc with a tick (success) or a red one with a cross.
void drawResult(QPainter& p, const QRectF& r, bool ok) {
    const qreal s = std::min(r.width(), r.height());
    const QPointF c = r.center();
    p.setPen(Qt::NoPen);
    p.setBrush(ok ? QColor(40, 160, 60) : kWarnRed);
    p.drawEllipse(c, s * 0.46, s * 0.46);
    p.setPen(QPen(Qt::white, s * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (ok) {
        const QPointF tick[] = {{c.x() - s * 0.22, c.y() + s * 0.02},
                                {c.x() - s * 0.06, c.y() + s * 0.18},
                                {c.x() + s * 0.24, c.y() - s * 0.16}};
        p.drawPolyline(tick, 3);
    } else {
        const qreal d = s * 0.18;
        p.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
        p.drawLine(QPointF(c.x() - d, c.y() + d), QPointF(c.x() + d, c.y() - d));
    }
}

}  // namespace

bool hasPicture(int id) {
    switch (id) {
        case kBmpLogo:
        case kBmpLogoOld:
        case kBmpOn:
        case kBmpOff:
        case kBmpWarning:
        case kBmpWarningOld:
        case kIconMain:
        case kIconSmall:
        case kIconTouchEnabled:
        case kIconTouchDisabled:
        case kBmpFailure:
        case kBmpSuccess:
            return true;
        default:
            return isParameterPicture(id) || isProcessPicture(id) || isDiagnosticPicture(id);
    }
}

QPixmap picture(int id, const QSize& size) {
    // A negative or zero side falls back to 32 x 32, so the painter below gets a pixmap it can
    // draw on.
    QPixmap pixmap(size.isValid() && !size.isEmpty() ? size : QSize(32, 32));
    // A new pixmap holds undefined pixels, and the shapes leave parts of it bare.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(pixmap.size()));
    switch (id) {
        case kBmpLogo:
        case kIconMain:
        case kIconSmall:
            drawLogo(p, r, false);
            break;
        case kBmpLogoOld:
            drawLogo(p, r, true);
            break;
        // For example, 48 x 32 just meets the 1.5 limit and gets the cells, while 40 x 32 is 1.25
        // and gets the switch.
        case kBmpOn:
        case kBmpOff:
            // A square picture button shows the knob switch; the parameter pages' wide
            // pictures show the two cells "ON" and "OFF".
            if (r.width() >= 1.5 * r.height())
                drawParameterPicture(p, id, r);
            else
                drawSwitch(p, r, id == kBmpOn);
            break;
        case kBmpWarning:
            drawWarning(p, r, false);
            break;
        case kBmpWarningOld:
            drawWarning(p, r, true);
            break;
        case kIconTouchEnabled:
            drawTouch(p, r, true);
            break;
        case kIconTouchDisabled:
            drawTouch(p, r, false);
            break;
        case kBmpFailure:
            drawResult(p, r, false);
            break;
        case kBmpSuccess:
            drawResult(p, r, true);
            break;
        default:
            // drawProcessPicture() tells by its result whether it took the id; the parameter
            // drawer gets what is left, unknown ids included.
            if (isDiagnosticPicture(id))
                drawDiagnosticPicture(p, id, r);
            else if (!drawProcessPicture(id, p, r))
                drawParameterPicture(p, id, r);
            break;
    }
    return pixmap;
}

QIcon icon(int id) {
    QIcon result;
    // Each size is drawn afresh instead of scaled from one pixmap, so the strokes fit that size.
    for (int s : {16, 24, 32, 48, 64}) result.addPixmap(picture(id, QSize(s, s)));
    return result;
}

}  // namespace kv::res
