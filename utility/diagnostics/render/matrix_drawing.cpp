/*
 * Draws the open/short and noise results as a grid of node circles, either on a painter the caller
 * supplies or into an image that can be saved. A layout function first turns geometry, orientation
 * and available space into cell size and corners, and the paint function then places lines and
 * circles from that layout alone. The picture functions combine both with the verdict or level
 * text on a white image, after making sure a Qt application exists for the fonts. saveImage
 * encodes such an image in memory and replaces the target file.
 */
#include "matrix_drawing.h"

#include <QBuffer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>

#include "kvplatform/files.h"

namespace kv::diag {
namespace {

const QColor kGreen(0, 192, 0);
const QColor kGrey(150, 150, 150);
const QColor kDark(50, 50, 50);
const QColor kFailed(255, 0, 0);
const QColor kGradeFill[] = {QColor(255, 255, 255), QColor(0, 0, 255), QColor(255, 0, 0)};
const QColor kFace(240, 240, 240);

// A third of the cell, held between 3 and 8 pixels: a cell of 15 gives 5, a cell of 6 gives 3 and
// a cell of 40 gives 8.
int radiusFor(int cell) {
    return std::clamp(cell / 3, 3, 8);
}

QString twoDigits(int n) {
    return QString::asprintf("%02d", n);
}

void circle(QPainter& p, QPoint centre, int radius, const QColor& fill) {
    p.setPen(QPen(kGreen, 1));
    p.setBrush(fill);
    p.drawEllipse(centre, radius, radius);
}

}  // namespace

// The transposed view is mirrored as well: node (0, 0) sits at the bottom right, rows run to the
// left and columns upwards.
QPoint OpenShortLayout::node(int row, int column) const {
    if (transposed) return {right - row * cell, bottom - column * cell};
    return {left + column * cell, top + row * cell};
}

// The cell is the largest that fits both ways, from 1 to 50 pixels. At scale 100 in an area of 830
// by 435 with 10 by 10 nodes, the width allows 600 / 10 = 60 and the height 400 / 10 = 40, so the
// cell is 40 and right is 230 + 40 * 9 = 590.
OpenShortLayout openShortLayout(const Geometry& g, bool transposed, int width, int height,
                                int scale) {
    OpenShortLayout l;
    l.left = scale * 230 / 100;
    l.top = scale * 35 / 100;
    l.transposed = transposed;
    // Returns before the divisions below, which need both counts above zero.
    if (g.rows <= 0 || g.columns <= 0) return l;
    // From here on rows and columns mean those on the screen, swapped against the geometry when
    // transposed.
    l.columns = transposed ? g.rows : g.columns;
    l.rows = transposed ? g.columns : g.rows;
    l.cell = std::min({(width - l.left) / l.columns, (height - l.top) / l.rows, 50});
    l.cell = std::max(l.cell, 1);
    l.radius = radiusFor(l.cell);
    l.right = l.left + l.cell * (l.columns - 1);
    l.bottom = l.top + l.cell * (l.rows - 1);
    return l;
}

void paintOpenShort(QPainter& p, const OpenShortLayout& l, const FailMap& failMap) {
    if (!l.valid()) return;
    const int half = l.cell / 2;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kGreen, 1));
    p.drawRect(QRect(QPoint(l.left - half, l.top - half), QPoint(l.right + half, l.bottom + half)));
    p.setPen(QPen(kGrey, 1));
    for (int i = 0; i < l.rows; ++i) {
        const int y = l.top + i * l.cell;
        p.drawLine(l.left, y, l.right, y);
    }
    for (int i = 0; i < l.columns; ++i) {
        const int x = l.left + i * l.cell;
        p.drawLine(x, l.top, x, l.bottom);
    }
    p.setPen(QPen(kDark, 2));
    // Every fifth line is drawn darker and longer with its number: index 4 is labelled 05, index 9
    // is labelled 10.
    for (int i = 4; i < l.rows; i += 5) {
        const int y = l.top + i * l.cell;
        // The dark line starts 20 pixels outside the grid, towards its number.
        p.drawLine(l.left - 20, y, l.right, y);
        // drawText takes the baseline, so adding the ascent makes the given y the top of the text.
        p.drawText(QPoint(l.left - 30, y - 15 + p.fontMetrics().ascent()), twoDigits(i + 1));
    }
    for (int i = 4; i < l.columns; i += 5) {
        const int x = l.left + i * l.cell;
        p.drawLine(x, l.top - 20, x, l.bottom);
        p.drawText(QPoint(x - 17, l.top - 30 + p.fontMetrics().ascent()), twoDigits(i + 1));
    }
    // Swaps the screen counts back to the geometry's, as node and the fail map both take the
    // untransposed row and column.
    const int rows = l.transposed ? l.columns : l.rows;
    const int columns = l.transposed ? l.rows : l.columns;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            circle(p, l.node(r, c), l.radius, failMap.failed(r, c) ? kFailed : Qt::white);
}

// Here transposing only swaps the axes: node (0, 0) stays at the origin, unlike in
// OpenShortLayout, where it moves to the opposite corner.
QPoint NoiseLayout::node(int row, int column) const {
    const QPoint o = origin();
    if (transposed) return o + QPoint(row * cell, column * cell);
    return o + QPoint(column * cell, row * cell);
}

// The cell size comes from the caller and is not fitted to the client area, so the box can reach
// beyond it. The 40 extra pixels are a margin of 20 on each side, which paintNoise takes off
// again. At scale 100 with client left 0, cell 40 and 10 columns, the box runs from 210 to 650 and
// the green frame from 230 to 630.
NoiseLayout noiseLayout(const Geometry& g, bool transposed, const QRect& client, int cell,
                        int scale) {
    NoiseLayout l;
    l.transposed = transposed;
    l.scale = scale;
    l.columns = transposed ? g.rows : g.columns;
    l.rows = transposed ? g.columns : g.rows;
    l.cell = cell;
    l.radius = radiusFor(cell);
    const int left = client.left() + scale * 210 / 100;
    const int top = client.top() + scale * 10 / 100;
    l.box =
        QRect(QPoint(left, top), QPoint(left + cell * l.columns + 40, top + cell * l.rows + 40));
    return l;
}

void paintNoise(QPainter& p, const NoiseLayout& l, const NoiseSamples& s,
                const QColor& background) {
    if (l.columns <= 0 || l.rows <= 0) return;
    const QRect frame = l.box.adjusted(20, 20, -20, -20);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kGreen, 1));
    p.drawRect(frame);
    const QPoint o = l.origin();
    // The grid lines stop half a cell inside the frame: with its right edge at 630 and a cell of
    // 40, they end at 610.
    const int x1 = frame.right() - l.cell / 2, y1 = frame.bottom() - l.cell / 2;
    p.setPen(QPen(kGrey, 1));
    for (int i = 0; i < l.columns; ++i)
        p.drawLine(o.x() + i * l.cell, o.y(), o.x() + i * l.cell, y1);
    for (int i = 0; i < l.rows; ++i) p.drawLine(o.x(), o.y() + i * l.cell, x1, o.y() + i * l.cell);
    p.setPen(QPen(kDark, 2));
    p.setBackground(background);
    // Opaque text blanks the lines behind each number with the background colour. The mode is set
    // back once the numbers are drawn.
    p.setBackgroundMode(Qt::OpaqueMode);
    const int shift = l.scale * 17 / 100;
    if (l.columns > 4)
        for (int k = 4; k < l.columns; k += 5) {
            const int x = o.x() + k * l.cell;
            p.drawLine(x, o.y() - l.cell, x, y1);
            p.drawText(QPoint(x - shift, l.box.top() + p.fontMetrics().ascent()), twoDigits(k + 1));
        }
    if (l.rows > 4)
        for (int k = 4; k < l.rows; k += 5) {
            const int y = o.y() + k * l.cell;
            p.drawLine(o.x() - l.cell, y, x1, y);
            p.drawText(QPoint(l.box.left() + 1, y - shift + p.fontMetrics().ascent()),
                       twoDigits(k + 1));
        }
    p.setBackgroundMode(Qt::TransparentMode);
    // Before evaluation there are no grades to show, so the empty grid is the whole picture.
    if (!s.evaluated()) return;
    const Geometry& g = s.geometry();
    // One pass per grade puts the noisy nodes on top. In small cells the circles overlap, as a
    // radius of 3 needs 6 pixels, and a single pass could hide a noisy node under a better
    // neighbour.
    for (int grade = 0; grade < 3; ++grade)
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.columns; ++c)
                if (static_cast<int>(s.grade(r, c)) == grade)
                    circle(p, l.node(r, c), l.radius, kGradeFill[grade]);
}

void paintNoiseLegend(QPainter& p, int scale) {
    // Left and right edges of the three circles in percent of scale, in the order of kGradeFill:
    // best, normal, noisy.
    const int boxes[3][2] = {{12, 32}, {72, 92}, {140, 160}};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(kGreen, 1));
        p.setBrush(kGradeFill[i]);
        p.drawEllipse(QRect(QPoint(boxes[i][0] * scale / 100, 147 * scale / 100),
                            QPoint(boxes[i][1] * scale / 100, 167 * scale / 100)));
    }
}

// Text drawing needs a QGuiApplication; one that already exists is kept. The offscreen platform
// lets this work without a display.
void ensureGuiApplication() {
    if (QGuiApplication::instance()) return;
    // QGuiApplication keeps references to argc and argv, so both must live as long as the
    // application, hence static.
    static int argc = 3;
    static char name[] = "qtx", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

QImage openShortPicture(const Geometry& g, bool transposed, const FailMap& failMap,
                        const CheckResults& results) {
    ensureGuiApplication();
    const OpenShortLayout l = openShortLayout(g, transposed, kPanelWidth, kPanelHeight, 100);
    QImage image(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paintOpenShort(p, l, failMap);
    p.setPen(results.pass ? QColor(0, 140, 0) : kFailed);
    QFont bold = p.font();
    bold.setBold(true);
    bold.setPixelSize(28);
    p.setFont(bold);
    p.drawText(QRect(10, 10, 190, 40), Qt::AlignLeft, results.pass ? "PASS" : "FAIL");
    bold.setPixelSize(12);
    bold.setBold(false);
    p.setFont(bold);
    p.setPen(Qt::black);
    int y = 60;
    for (int k = 0; k < kCheckCount; ++k) {
        const auto check = static_cast<Check>(k);
        if (results.passedCheck(check)) continue;
        p.drawText(QRect(10, y, 200, 16), Qt::AlignLeft, QString::fromStdString(failText(check)));
        // Moves down only after a failed check, so the texts stand without gaps, 18 pixels apart.
        y += 18;
    }
    return image;
}

QImage noisePicture(const NoiseSamples& s, bool transposed) {
    ensureGuiApplication();
    const Geometry& g = s.geometry();
    // Borrows the open/short cell size so that both pictures show the panel at the same scale; 50
    // stands in when that layout yields no cell.
    const int cell = openShortLayout(g, transposed, kPanelWidth, kPanelHeight, 100).cell;
    const NoiseLayout l = noiseLayout(g, transposed, QRect(0, 0, kPanelWidth, kPanelHeight),
                                      cell > 0 ? cell : 50, 100);
    // Grows beyond the panel size when the box needs it, leaving about 10 pixels to the right and
    // below.
    QImage image(std::max(kPanelWidth, l.box.right() + 10),
                 std::max(kPanelHeight, l.box.bottom() + 10), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paintNoise(p, l, s, kFace);
    paintNoiseLegend(p, 100);
    p.setPen(Qt::black);
    static const char* kLevels[] = {"GREAT", "GOOD", "OK", "POOR", "BAD"};
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    p.drawText(QPoint(12, 140), "Best");
    p.drawText(QPoint(72, 140), "Normal");
    p.drawText(QPoint(140, 140), "Noisy");
    if (s.evaluated()) {
        p.drawText(QPoint(12, 190), QString::asprintf("Best %.02f%%", s.bestShare()));
        p.drawText(QPoint(12, 208), QString::asprintf("Normal %.02f%%", s.normalShare()));
        p.drawText(QPoint(12, 226), QString::asprintf("Noisy %.02f%%", s.noisyShare()));
        font.setBold(true);
        font.setPixelSize(28);
        p.setFont(font);
        // The clamp keeps the index inside the five names whatever the level holds.
        p.drawText(QRect(10, 20, 190, 40), Qt::AlignLeft, kLevels[std::clamp(s.level(), 0, 4)]);
    }
    return image;
}

bool saveImage(const QImage& image, const std::string& path, const char* format,
               std::string& error) {
    // Encoded first, then put in place as a whole: a planted link or FIFO at the name is
    // replaced, never written through, and a full disk leaves no half picture.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format)) {
        error = "cannot encode the picture " + path;
        return false;
    }
    return platform::replaceFile(
        path,
        [&](std::ostream& out) {
            out.write(bytes.constData(), bytes.size());
            // The stream's state tells replaceFile whether the write succeeded.
            return static_cast<bool>(out);
        },
        &error);
}

bool savePng(const QImage& image, const std::string& path, std::string& error) {
    return saveImage(image, path, "PNG", error);
}

}  // namespace kv::diag
