// Pictures of the parameter pages: two-cell ON/OFF switches, the water mode cells, the palm,
// orientation and edge compensation illustrations.
#include "pictures_params.h"

#include <QPainter>
#include <QPainterPath>

#include "param_ids.h"
#include "resource_ids.h"

namespace kv::res {
namespace {

// The switch helpers take the address of a lit colour, and a null pointer in its place asks for
// the grey, unlit cell.
const QColor kLitGreen(46, 170, 70);
const QColor kLitRed(210, 45, 45);
const QColor kGrey(170, 170, 170);
const QColor kGreyText(110, 110, 110);
const QColor kPanel(225, 236, 248);
const QColor kFrame(70, 70, 70);

// One cell of a switch: a rounded box with its text, lit (coloured, white text) or grey.
void drawCell(QPainter& p, const QRectF& r, const QString& text, const QColor* lit) {
    // The half-unit inset keeps the one-unit outline inside r. Pen, brush and font are left
    // changed on the painter; each cell sets them again for itself.
    p.setPen(QPen(kFrame, 1));
    p.setBrush(lit ? *lit : kGrey);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() * 0.2, r.height() * 0.2);
    QFont f = p.font();
    f.setBold(true);
    // The text is limited both by half the cell height and by an estimated 0.7 of the pixel size
    // per character. "OFF" in a 48 x 30 cell gives min(15, 48 / 2.1 = 22.8), so 15; the floor of 6
    // applies to tiny cells.
    f.setPixelSize(std::max(6, int(std::min(r.height() * 0.5, r.width() / (text.size() * 0.7)))));
    p.setFont(f);
    p.setPen(lit ? Qt::white : kGreyText);
    p.drawText(r, Qt::AlignCenter, text);
}

// Two cells side by side, "ON" left and "OFF" right.
void drawTwoCells(QPainter& p, const QRectF& r, const QColor* on, const QColor* off) {
    // Limits the shape so that two cells fit side by side. For a 60 x 18 rectangle h is 18 and w
    // is min(30, 28.8) = 28.8, which leaves a centred pair 57.6 wide.
    const qreal h = std::min(r.height(), r.width() / 2.4);
    const qreal w = std::min(r.width() / 2, h * 1.6);
    const QRectF left(r.center().x() - w, r.center().y() - h / 2, w, h);
    drawCell(p, left, "ON", on);
    drawCell(p, left.translated(w, 0), "OFF", off);
}

// One wide cell with its text.
void drawWideCell(QPainter& p, const QRectF& r, const QString& text, const QColor* lit) {
    // The height is capped at a third of the width, so a 60 x 60 rectangle gives a 60 x 20 cell
    // centred vertically.
    const qreal h = std::min(r.height(), r.width() / 3);
    drawCell(p, QRectF(r.left(), r.center().y() - h / 2, r.width(), h), text, lit);
}

// A panel seen from above with the palm resting on it: the palm area shaded and the
// disabled range around it dashed; palmOnEdge puts the hand at the panel's edge.
void drawPalm(QPainter& p, const QRectF& r, bool palmOnEdge) {
    const QRectF panel =
        r.adjusted(r.width() * 0.08, r.height() * 0.12, -r.width() * 0.08, -r.height() * 0.12);
    p.setPen(QPen(kFrame, 2));
    p.setBrush(kPanel);
    p.drawRoundedRect(panel, 4, 4);
    // The hand is measured by the panel's shorter side, so it keeps its proportions in a wide or a
    // tall rectangle.
    const qreal s = std::min(panel.width(), panel.height());
    // At the edge the centre lies 0.18 s inside the panel while the dashed ellipse has a radius of
    // 0.36 s, so half of that radius hangs over the left side.
    const QPointF c = palmOnEdge ? QPointF(panel.left() + s * 0.18, panel.center().y())
                                 : QPointF(panel.center().x(), panel.center().y() + s * 0.05);
    p.setPen(QPen(kLitRed, 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, s * 0.36, s * 0.30);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 190, 150));
    p.drawEllipse(c, s * 0.2, s * 0.16);
    // Fingers above the palm.
    p.setPen(QPen(QColor(240, 190, 150), s * 0.06, Qt::SolidLine, Qt::RoundCap));
    // The extra 0.035 s centres the four fingers on the palm: i from -2 to 1 gives offsets of
    // -0.105, -0.035, 0.035 and 0.105 s. Their lean also follows i, from -0.04 s to 0.02 s.
    for (int i = -2; i <= 1; ++i) {
        const QPointF base(c.x() + i * s * 0.07 + s * 0.035, c.y() - s * 0.12);
        p.drawLine(base, base + QPointF(i * s * 0.02, -s * 0.16));
    }
    const QPointF thumb(c.x() + s * 0.17, c.y() - s * 0.02);
    p.drawLine(thumb, thumb + QPointF(s * 0.12, -s * 0.08));
}

// A screen in the orientation's position with an upright arrow and a base line that
// turn with it: 0 landscape, 1 portrait, 2 landscape flipped, 3 portrait flipped.
void drawOrientation(QPainter& p, const QRectF& r, int orientation) {
    // The screen's shape comes from the parity alone; only the arrow and its base line are
    // rotated.
    const bool portrait = orientation % 2 == 1;
    const qreal s = std::min(r.width(), r.height()) * 0.9;
    const QSizeF size = portrait ? QSizeF(s * 0.62, s) : QSizeF(s, s * 0.62);
    const QRectF screen(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2,
                        size.width(), size.height());
    p.setPen(QPen(kFrame, 3));
    p.setBrush(kPanel);
    p.drawRoundedRect(screen, 5, 5);
    // The translation and rotation must not reach what the caller draws next, so they are undone
    // by the restore below.
    p.save();
    p.translate(screen.center());
    // Positive angles turn clockwise in Qt. The arrow is built pointing up, so it points right for
    // 1, down for 2 and left for 3.
    p.rotate(orientation * 90.0);
    const qreal a = s * 0.2;
    QPainterPath arrow;
    arrow.moveTo(0, -a);
    arrow.lineTo(a * 0.6, -a * 0.2);
    arrow.lineTo(a * 0.2, -a * 0.2);
    arrow.lineTo(a * 0.2, a * 0.8);
    arrow.lineTo(-a * 0.2, a * 0.8);
    arrow.lineTo(-a * 0.2, -a * 0.2);
    arrow.lineTo(-a * 0.6, -a * 0.2);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(18, 63, 120));
    p.drawPath(arrow);
    p.setBrush(kLitRed);
    // Drawn in the rotated coordinates just past the arrow's tail, so it marks the arrow's foot in
    // each orientation.
    p.drawRect(QRectF(-a, a * 1.0, 2 * a, a * 0.18));
    p.restore();
}

// A panel with its four edges marked by arrows pointing inwards (sides), or with the
// compensated band drawn along the edges (corners).
void drawEdges(QPainter& p, const QRectF& r, bool band) {
    const QRectF panel =
        r.adjusted(r.width() * 0.15, r.height() * 0.15, -r.width() * 0.15, -r.height() * 0.15);
    p.setPen(QPen(kFrame, 2));
    p.setBrush(kPanel);
    p.drawRect(panel);
    const qreal s = std::min(panel.width(), panel.height());
    if (band) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(46, 170, 70, 110));
        const qreal b = s * 0.12;
        p.drawRect(QRectF(panel.left(), panel.top(), panel.width(), b));
        p.drawRect(QRectF(panel.left(), panel.bottom() - b, panel.width(), b));
        // The side strips leave out the top and bottom bands. The green is translucent, and
        // overlapping corners would come out darker.
        p.drawRect(QRectF(panel.left(), panel.top() + b, b, panel.height() - 2 * b));
        p.drawRect(QRectF(panel.right() - b, panel.top() + b, b, panel.height() - 2 * b));
        return;
    }
    p.setPen(QPen(kLitGreen, std::max<qreal>(2, s * 0.05), Qt::SolidLine, Qt::RoundCap));
    const QPointF c = panel.center();
    const qreal l = s * 0.22;
    const QPointF ends[4] = {{panel.left(), c.y()},
                             {panel.right(), c.y()},
                             {c.x(), panel.top()},
                             {c.x(), panel.bottom()}};
    for (const QPointF& e : ends) {
        // dir is the unit vector from the edge's midpoint to the centre and n is perpendicular to
        // it. For the left edge dir is (1, 0) and n is (0, 1), so the two head strokes run back
        // 0.4 l from the tip and 0.3 l up and down.
        const QPointF dir = (c - e) / std::hypot((c - e).x(), (c - e).y());
        const QPointF tip = e + dir * l;
        p.drawLine(e, tip);
        const QPointF n(-dir.y(), dir.x());
        p.drawLine(tip, tip - dir * l * 0.4 + n * l * 0.3);
        p.drawLine(tip, tip - dir * l * 0.4 - n * l * 0.3);
    }
}

}  // namespace

// Answers without drawing. Its cases repeat those of drawParameterPicture, so a new picture has to
// be added to both.
bool isParameterPicture(int id) {
    switch (id) {
        case kBmpOn:
        case kBmpOff:
        case kBmpSwitchUnavailable:
        case kBmpOffLit:
        case kBmpOffGrey:
        case kBmpWaterDetect:
        case kBmpWaterDetectGrey:
        case kBmpWaterPerformance:
        case kBmpWaterPerformanceGrey:
        case kBmpPalmArea:
        case kBmpPalmEdge:
        case kBmpEdgeSides:
        case kBmpEdgeCorners:
            return true;
        default:
            // The orientation pictures are four consecutive ids, tested as a range instead of
            // listed.
            return id >= kBmpOrientation0 && id < kBmpOrientation0 + 4;
    }
}

// Picks the helper for an id and turns the id's lit or grey variant into a colour pointer or null.
// The painter is not restored afterwards except inside drawOrientation.
bool drawParameterPicture(QPainter& p, int id, const QRectF& r) {
    switch (id) {
        case kBmpOn:
            drawTwoCells(p, r, &kLitGreen, nullptr);
            return true;
        case kBmpOff:
            drawTwoCells(p, r, nullptr, &kLitRed);
            return true;
        case kBmpSwitchUnavailable:
            drawTwoCells(p, r, nullptr, nullptr);
            return true;
        case kBmpOffLit:
        case kBmpOffGrey:
            drawWideCell(p, r, "OFF", id == kBmpOffLit ? &kLitRed : nullptr);
            return true;
        case kBmpWaterDetect:
        case kBmpWaterDetectGrey:
            drawWideCell(p, r, "Water Detect", id == kBmpWaterDetect ? &kLitGreen : nullptr);
            return true;
        case kBmpWaterPerformance:
        case kBmpWaterPerformanceGrey:
            drawWideCell(p, r, "Water Performance",
                         id == kBmpWaterPerformance ? &kLitGreen : nullptr);
            return true;
        case kBmpPalmArea:
        case kBmpPalmEdge:
            drawPalm(p, r, id == kBmpPalmEdge);
            return true;
        case kBmpEdgeSides:
        case kBmpEdgeCorners:
            drawEdges(p, r, id == kBmpEdgeCorners);
            return true;
        default:
            if (id >= kBmpOrientation0 && id < kBmpOrientation0 + 4) {
                // The offset from the first id, 0 to 3, is the orientation itself, so the order of
                // these ids carries meaning.
                drawOrientation(p, r, id - kBmpOrientation0);
                return true;
            }
            return false;
    }
}

}  // namespace kv::res
