#include "draw_scene.h"

#include <QPainter>
#include <QRegion>

namespace kv::draw {

namespace {

constexpr int kDotBefore = 3, kDotSize = 7;  // the box (px − 3, py − 3, px + 4, py + 4)
constexpr int kDiscDiameter = 60;
constexpr int kEraseSide = 120;
constexpr int kRateLeft = 40, kRateTop = 50, kRateWidth = 100, kRateHeight = 20;

QColor colour(int id) {
    const Rgb& c = kPointColours[id];
    return QColor(c.r, c.g, c.b);
}

QRect centred(QPoint p, int side) {
    return QRect(p.x() - side / 2, p.y() - side / 2, side, side);
}

}  // namespace

CoordinateRange coordinateRange(int deviceType, int productId, uint16_t panelX, uint16_t panelY) {
    // The device type wins over the product number. Products 9000 to 9999 use 1023, and a panel
    // size of 0 gives −1, which toPixel maps to (0, 0).
    if (deviceType == 2 || deviceType == 4) return {4095, 4095};
    if (productId / 1000 == 9) return {1023, 1023};
    return {panelX - 1, panelY - 1};
}

QPoint toPixel(int x, int y, int orientation, int width, int height, CoordinateRange r) {
    if (r.xMax <= 0 || r.yMax <= 0) return {0, 0};
    const int64_t w = width, h = height, xm = r.xMax, ym = r.yMax;
    switch (orientation & 3) {
        // A quarter turn puts the raw y axis across the window: each raw axis is scaled by
        // its own range, or a panel whose ranges differ maps touches outside the window.
        case 1:
            return QPoint(int((ym - y) * w / ym), int(x * h / xm));
        case 2:
            return QPoint(int((xm - x) * w / xm), int((ym - y) * h / ym));
        case 3:
            return QPoint(int(y * w / ym), int((xm - x) * h / xm));
        default:
            return QPoint(int(x * w / xm), int(y * h / ym));
    }
}

void DrawScene::setSize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    // Positions taken at the old size are not where the points are now: the open traces end
    // (a finger held down starts a new one instead of a line across the window).
    ring_.drain();
    for (Slot& s : slots_) {
        s.last.reset();
        s.pending = kNone;
    }
}

void DrawScene::setRange(CoordinateRange r) {
    xMax_ = r.xMax;
    yMax_ = r.yMax;
}

CoordinateRange DrawScene::range() const {
    return {xMax_, yMax_};
}

void DrawScene::setSampleRate(bool on, QImage* canvas) {
    sampleRate_ = on;
    if (on) return;
    // Without a canvas the wipe is skipped, but the counts below are still reset.
    if (canvas) clearRateArea(*canvas);
    for (Slot& s : slots_) {
        s.count = 0;
        s.shown = false;
    }
}

bool DrawScene::pointInput(int status, int x, int y) {
    // The low four bits hold the point id and the high four the kind of event.
    const int id = status & 0x0F;
    const uint8_t kind = uint8_t(status & 0xF0);
    if (id >= kPointSlots) return false;
    const QPoint p = toPixel(x, y, orientation_, width_, height_, range());
    // The slot is touched only after the ring accepts the event, so a dropped point changes
    // neither its position nor its count.
    if (!ring_.push({p.x(), p.y(), uint8_t(id), kind})) {
        ++dropped_;
        return false;
    }
    ++queued_;
    Slot& s = slots_[id];
    if (kind == kTouching) {
        if (sampleRate_) ++s.count;
        // Both coordinates are packed into one value, so x and y are always replaced together.
        s.pending = pack(p);
    } else if (kind == kReleased) {
        s.released = true;
        s.pending = kNone;
    }
    // The exchange comes first, so further points ask for no second wake until paint resets the
    // flag.
    if (!wakePending_.exchange(true) && wake_) wake_();
    return true;
}

void DrawScene::paint(QImage& canvas) {
    // Reset before anything is read, so a point that arrives during painting can request another
    // paint.
    wakePending_ = false;
    if (clearPending_) {
        clearPending_ = false;
        canvas.fill(Qt::white);
        return;
    }
    // An empty ring still needs a paint when a release is noted, because a disc may have to be
    // erased.
    if (ring_.empty()) {
        bool anyReleased = false;
        for (const Slot& s : slots_) anyReleased = anyReleased || s.released;
        if (!anyReleased) return;
    }
    if (mode_ == kDraw) {
        drawEntries(canvas);
    } else {
        touchStep(canvas);
        // The slots already hold the latest positions, so the queued entries are discarded.
        ring_.drain();
    }
}

void DrawScene::drawEntries(QImage& canvas) {
    QPainter painter(&canvas);
    DrawEvent e;
    while (ring_.pop(e)) {
        Slot& s = slots_[e.id];
        if (e.status == kTouching) {
            const QPoint p(e.x, e.y);
            painter.setPen(QPen(colour(e.id), 1));
            painter.setBrush(colour(e.id));
            // The one-pixel outline adds a pixel in each direction, so a rectangle of side 6
            // covers the 7-pixel box.
            painter.drawEllipse(
                QRect(p.x() - kDotBefore, p.y() - kDotBefore, kDotSize - 1, kDotSize - 1));
            // The first point after a release has no predecessor and leaves only a dot.
            if (s.last) painter.drawLine(*s.last, p);
            s.last = p;
        } else if (e.status == kReleased) {
            s.last.reset();
            s.released = false;
        }
    }
}

// Works in two passes: the first gathers the old squares and new discs of all the slots, the
// second paints. Erasing slot by slot could wipe a disc just drawn for a neighbouring point.
void DrawScene::touchStep(QImage& canvas) {
    QRegion erase, discs;
    std::array<std::optional<QRect>, kPointSlots> disc;
    for (int id = 0; id < kPointSlots; ++id) {
        Slot& s = slots_[id];
        // Taken before the release check, so the last disc of a lifted point is erased as well.
        if (s.last) erase += centred(*s.last, kEraseSide);
        if (s.released.exchange(false)) {
            s.last.reset();
            s.pending = kNone;
            continue;
        }
        // Read once, because the value tested must also be the one unpacked.
        const int64_t pending = s.pending;
        if (pending == kNone) continue;
        s.last = unpack(pending);
        disc[id] = centred(*s.last, kDiscDiameter);
        discs += QRegion(*disc[id], QRegion::Ellipse);
    }
    QPainter painter(&canvas);
    // Pixels under a new disc are left out of the erasing, so they do not turn white in between.
    painter.setClipRegion(erase - discs);
    painter.fillRect(canvas.rect(), Qt::white);
    painter.setClipping(false);
    painter.setPen(Qt::NoPen);
    for (int id = 0; id < kPointSlots; ++id)
        if (disc[id]) {
            painter.setBrush(colour(id));
            painter.drawEllipse(*disc[id]);
        }
}

void DrawScene::clearRateArea(QImage& canvas) {
    if (rateArea_.isEmpty()) return;
    QPainter(&canvas).fillRect(rateArea_, Qt::white);
    // Emptied so that a repeated call does not paint over later drawing.
    rateArea_ = QRect();
}

void DrawScene::sampleRateTick(QImage& canvas) {
    if (!sampleRate_) return;
    QPainter painter(&canvas);
    std::array<int, kPointSlots> counts{};
    QRect covered;
    int line = 0;
    std::array<QRect, kPointSlots> area;
    for (int id = 0; id < kPointSlots; ++id) {
        Slot& s = slots_[id];
        // Taking and zeroing in one step counts each touch in exactly one tick.
        counts[id] = s.count.exchange(0);
        // A slot that showed a rate last time still takes a row, filled white, for one tick. Rows
        // are packed: ids 0 and 3 alone use y = 50 and 70.
        if (counts[id] == 0 && !s.shown) continue;
        area[id] = QRect(kRateLeft, kRateTop + line * kRateHeight, kRateWidth, kRateHeight);
        ++line;
        painter.fillRect(area[id], Qt::white);
        covered |= area[id];
        s.shown = counts[id] > 0;
    }
    painter.setPen(Qt::black);
    for (int id = 0; id < kPointSlots; ++id)
        if (counts[id] > 0)
            painter.drawText(area[id], Qt::AlignCenter,
                             QString::asprintf("Point %d : %d", id, counts[id]));
    // Remembers the rows filled in this tick for the wipe when the display is switched off.
    rateArea_ = covered;
}

}  // namespace kv::draw
