/*
 * Draws the result labels and button images from QPainter shapes, so they scale with the rectangle
 * they are given. drawProcessPicture maps an id to one of the helpers, while isProcessPicture
 * answers from a separate switch that has to list the same ids. Each helper derives a length s
 * from the rectangle and places its shape around the centre. They leave their pen and brush on the
 * painter, so a caller that goes on drawing must set its own.
 */
#include "pictures_process.h"

#include <QFont>
#include <QPainterPath>

#include "process_ids.h"

namespace kv::res {
namespace {

// A coloured label with a word in white capitals.
void drawLabel(QPainter& p, const QRectF& r, const QColor& colour, const char* word) {
    // The tile is s wide and 0.6 s high, and the factor 1.6 keeps it within the rectangle's
    // height: 100 x 40 gives s = 64 and a tile of 64 x 38.4.
    const qreal s = std::min(r.width(), r.height() * 1.6);
    const QRectF tile(r.center().x() - s / 2, r.center().y() - s * 0.3, s, s * 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(tile, s * 0.08, s * 0.08);
    QFont font("Tahoma");
    font.setBold(true);
    // Qt does not accept a pixel size of zero, which the truncation would give for s below about
    // 3.3.
    font.setPixelSize(std::max(1, static_cast<int>(s * 0.3)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(tile, Qt::AlignCenter, word);
}

// An open folder (load a setting).
void drawFolder(QPainter& p, const QRectF& r) {
    const qreal s = std::min(r.width(), r.height());
    const QPointF c = r.center();
    p.setPen(QPen(Qt::white, s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(c.x() - s * 0.35, c.y() + s * 0.25);
    path.lineTo(c.x() - s * 0.35, c.y() - s * 0.25);
    path.lineTo(c.x() - s * 0.10, c.y() - s * 0.25);
    path.lineTo(c.x() - s * 0.02, c.y() - s * 0.15);
    path.lineTo(c.x() + s * 0.30, c.y() - s * 0.15);
    path.lineTo(c.x() + s * 0.30, c.y() - s * 0.02);
    // A second subpath begins here for the front flap, so closeSubpath joins only the flap and the
    // folder's back stays an open line ending at the flap's top edge.
    path.moveTo(c.x() - s * 0.35, c.y() + s * 0.25);
    path.lineTo(c.x() - s * 0.22, c.y() - s * 0.02);
    path.lineTo(c.x() + s * 0.42, c.y() - s * 0.02);
    path.lineTo(c.x() + s * 0.28, c.y() + s * 0.25);
    path.closeSubpath();
    p.drawPath(path);
}

// A sheet with a plus (a new setting).
void drawNewSheet(QPainter& p, const QRectF& r) {
    const qreal s = std::min(r.width(), r.height());
    const QPointF c = r.center();
    p.setPen(QPen(Qt::white, s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The sheet and its plus are white outlines without a fill, so they need a darker background
    // to be seen.
    p.drawRect(QRectF(c.x() - s * 0.25, c.y() - s * 0.32, s * 0.5, s * 0.64));
    p.drawLine(QPointF(c.x(), c.y() - s * 0.14), QPointF(c.x(), c.y() + s * 0.14));
    p.drawLine(QPointF(c.x() - s * 0.14, c.y()), QPointF(c.x() + s * 0.14, c.y()));
}

// A play triangle (start the sequence).
void drawStart(QPainter& p, const QRectF& r) {
    const qreal s = std::min(r.width(), r.height());
    const QPointF c = r.center();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const QPointF tri[] = {{c.x() - s * 0.2, c.y() - s * 0.3},
                           {c.x() + s * 0.3, c.y()},
                           {c.x() - s * 0.2, c.y() + s * 0.3}};
    p.drawPolygon(tri, 3);
}

}  // namespace

bool isProcessPicture(int id) {
    switch (id) {
        case kBmpProcessPass:
        case kBmpProcessFail:
        case kBmpLoadSetting:
        case kBmpNewSetting:
        case kBmpStartProcess:
            return true;
        default:
            return false;
    }
}

// The id comes first here, whereas drawParameterPicture takes the painter first.
bool drawProcessPicture(int id, QPainter& p, const QRectF& r) {
    switch (id) {
        case kBmpProcessPass:
            drawLabel(p, r, QColor(34, 177, 76), "PASS");
            return true;
        case kBmpProcessFail:
            drawLabel(p, r, QColor(200, 30, 30), "FAIL");
            return true;
        case kBmpLoadSetting:
            drawFolder(p, r);
            return true;
        case kBmpNewSetting:
            drawNewSheet(p, r);
            return true;
        case kBmpStartProcess:
            drawStart(p, r);
            return true;
        default:
            return false;
    }
}

}  // namespace kv::res
