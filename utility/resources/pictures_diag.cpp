/*
 * Draws the diagnostic pictures: result labels, level badges, the level table and the pattern
 * tiles. isDiagnosticPicture() settles which ids belong here, and drawDiagnosticPicture() picks
 * the drawer by id range, with the distance from the range's first id as index into the label
 * tables. The badges and the level table share kLevels, so their texts and colours agree.
 */
#include "pictures_diag.h"

#include <QFont>

#include "diag_ids.h"

namespace kv::res {
namespace {

struct Label {
    const char* text;
    QColor colour;
};

// START, CANCEL, PASS, FAIL.
constexpr int kLabels = 4;
// The order follows the ids from kBmpStart: id 1002 takes entry 2, PASS.
const Label kResultLabels[kLabels] = {{"START", QColor(230, 160, 0)},
                                      {"CANCEL", QColor(120, 120, 120)},
                                      {"PASS", QColor(0, 160, 0)},
                                      {"FAIL", QColor(220, 0, 0)}};
// GREAT, GOOD, OK, POOR, BAD.
const Label kLevels[5] = {{"GREAT", QColor(0, 150, 60)},
                          {"GOOD", QColor(90, 180, 0)},
                          {"OK", QColor(230, 190, 0)},
                          {"POOR", QColor(240, 120, 0)},
                          {"BAD", QColor(220, 0, 0)}};

void fitText(QPainter& p, const QRectF& r, const QString& text, qreal share) {
    QFont f = p.font();
    f.setBold(true);
    // Only the height sets the size, with a floor of 6 pixels: a label 40 high at 0.55 gives 22,
    // one 10 high gives 5 and is raised to 6.
    f.setPixelSize(std::max(6, static_cast<int>(r.height() * share)));
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, text);
}

void drawLabel(QPainter& p, const QRectF& r, const Label& l) {
    p.setPen(Qt::NoPen);
    p.setBrush(l.colour);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() * 0.2, r.height() * 0.2);
    p.setPen(Qt::white);
    fitText(p, r, l.text, 0.55);
}

void drawBadge(QPainter& p, const QRectF& r, const Label& l) {
    // Taking 2 off the shorter side makes room for the outline, which is 2 wide and reaches 1
    // beyond the circle: 32 gives a circle of 30 and an outer edge of 32.
    const qreal side = std::min(r.width(), r.height()) - 2;
    const QRectF circle(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    p.setPen(QPen(l.colour.darker(130), 2));
    p.setBrush(l.colour);
    p.drawEllipse(circle);
    p.setPen(Qt::white);
    fitText(p, circle, l.text, 0.26);
}

// The five levels against no false touch, line drawing and noise susceptibility.
void drawLevelTable(QPainter& p, const QRectF& r) {
    static const char* kHeads[] = {"", "No false\ntouch", "Line\ndrawing", "Noise"};
    static const char* kMarks[5][3] = {
        {"O", "O", "O"}, {"O", "O", "-"}, {"O", "-", "X"}, {"-", "X", "X"}, {"X", "X", "X"}};
    // Seven rows are two for the heads and five for the levels: at height 140 a row is 20, the
    // first level starts at 40 and the last ends at 140.
    const qreal rowH = r.height() / 7, firstW = r.width() * 0.25, colW = (r.width() - firstW) / 3;
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    QFont f = p.font();
    f.setPixelSize(std::max(6, static_cast<int>(rowH * 0.55)));
    p.setFont(f);
    // The heads take two rows.
    for (int c = 1; c <= 3; ++c)
        p.drawText(QRectF(r.left() + firstW + (c - 1) * colW, r.top(), colW, 2 * rowH),
                   Qt::AlignCenter, kHeads[c]);
    for (int level = 0; level < 5; ++level) {
        const qreal y = r.top() + (level + 2) * rowH;
        p.setPen(QPen(QColor(200, 200, 200), 1));
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        p.setPen(kLevels[level].colour);
        p.drawText(QRectF(r.left() + 2, y, firstW - 2, rowH), Qt::AlignVCenter | Qt::AlignLeft,
                   kLevels[level].text);
        p.setPen(Qt::black);
        for (int c = 0; c < 3; ++c)
            p.drawText(QRectF(r.left() + firstW + c * colW, y, colW, rowH), Qt::AlignCenter,
                       kMarks[level][c]);
    }
}

void drawPattern(QPainter& p, const QRectF& r, int id) {
    // Without smoothing the cell edges stay hard; the setting remains off on the caller's painter.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Black is also the ground of the checkerboard, which just adds two white cells.
    p.fillRect(r, id == kBmpPatternWhite ? Qt::white : Qt::black);
    if (id != kBmpPatternWhite + 2) return;
    // A one-pixel checkerboard over the 2 x 2 tile, white on the diagonal.
    const qreal w = r.width() / 2, h = r.height() / 2;
    p.fillRect(QRectF(r.left(), r.top(), w, h), Qt::white);
    p.fillRect(QRectF(r.left() + w, r.top() + h, w, h), Qt::white);
}

}  // namespace

bool isDiagnosticPicture(int id) {
    return (id >= kBmpStart && id <= kBmpLevelTable) ||
           (id >= kBmpPatternWhite && id <= kBmpPatternWhite + 2);
}

void drawDiagnosticPicture(QPainter& p, int id, const QRectF& r) {
    // The last branch takes whatever id the ranges above leave, so call this just for ids that
    // isDiagnosticPicture() accepts.
    if (id >= kBmpStart && id < kBmpStart + kLabels)
        drawLabel(p, r, kResultLabels[id - kBmpStart]);
    else if (id >= kBmpLevelGreat && id < kBmpLevelGreat + 5)
        drawBadge(p, r, kLevels[id - kBmpLevelGreat]);
    else if (id == kBmpLevelTable)
        drawLevelTable(p, r);
    else
        drawPattern(p, r, id);
}

}  // namespace kv::res
