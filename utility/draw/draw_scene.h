// The draw test's scene: every touch point in its own colour, as a trace of dots and lines
// (draw mode) or as a moving disc (touch mode), with the reports per second of each point.
// Point input arrives on the library's touch thread; painting and the sample-rate list run
// on the window's thread, onto an image the window shows.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "event_ring.h"

namespace kv::draw {

inline constexpr int kPointSlots = 10;
inline constexpr uint8_t kTouching = 0x10;
inline constexpr uint8_t kReleased = 0x20;

struct Rgb {
    uint8_t r, g, b;
};
inline constexpr std::array<Rgb, kPointSlots> kPointColours{{{0, 0, 0},
                                                             {255, 0, 0},
                                                             {0, 255, 0},
                                                             {0, 0, 255},
                                                             {255, 0, 255},
                                                             {0, 255, 255},
                                                             {192, 64, 0},
                                                             {255, 255, 0},
                                                             {160, 48, 255},
                                                             {255, 128, 0}}};

struct CoordinateRange {
    int xMax = 0, yMax = 0;
    bool operator==(const CoordinateRange&) const = default;
};

// 4095 through the kernel driver (device types 2 and 4), 1023 for the Vega series, else the
// panel record's coordinate fields (offsets 68 and 70) less one.
CoordinateRange coordinateRange(int deviceType, int productId, uint16_t panelX, uint16_t panelY);

// A raw point in window pixels for display orientation 0..3 (integer arithmetic, products
// first). A range of 0 or less maps to the first pixel instead of dividing by zero.
QPoint toPixel(int x, int y, int orientation, int width, int height, CoordinateRange range);

class DrawScene {
  public:
    enum Mode { kDraw = 0, kTouch = 1 };

    // Called on the touch thread after an event was queued, at most once until the
    // window thread has painted (the window posts a paint to its own thread).
    void setWake(std::function<void()> wake) { wake_ = std::move(wake); }

    // Window thread, before and while the touch feed runs.
    void setMode(Mode m) { mode_ = m; }
    Mode mode() const { return mode_; }
    void setSize(int width, int height);
    void setOrientation(int orientation) { orientation_ = orientation & 3; }
    void setRange(CoordinateRange r);
    CoordinateRange range() const;
    // Switching the display off clears its lines on the canvas and resets every count.
    void setSampleRate(bool on, QImage* canvas = nullptr);
    bool sampleRate() const { return sampleRate_; }

    // Touch thread: status byte (high nibble 0x10 touching, 0x20 released; low nibble the
    // point id) and the raw point. False when ignored (id 10 or more) or dropped (ring full).
    bool pointInput(int status, int x, int y);

    // Window thread.
    void clear() { clearPending_ = true; }
    // Draws what was queued since the last paint onto the canvas.
    void paint(QImage& canvas);
    // Once a second: the "Point %d : %d" list of the points reported during that second.
    void sampleRateTick(QImage& canvas);

    uint64_t queued() const { return queued_; }
    uint64_t dropped() const { return dropped_; }

  private:
    static constexpr int64_t kNone = INT64_MIN;
    static int64_t pack(QPoint p) { return (int64_t(p.x()) << 32) | uint32_t(p.y()); }
    static QPoint unpack(int64_t v) { return {int(v >> 32), int(int32_t(v & 0xFFFFFFFF))}; }

    struct Slot {
        std::optional<QPoint> last;           // window thread
        std::atomic<int64_t> pending{kNone};  // written by the touch thread
        std::atomic<bool> released{false};    // set by the touch thread, cleared by painting
        std::atomic<int> count{0};            // reports this second
        bool shown = false;                   // has a line in the sample-rate list
    };

    void drawEntries(QImage& canvas);
    void touchStep(QImage& canvas);
    void clearRateArea(QImage& canvas);

    std::function<void()> wake_;
    std::atomic<bool> wakePending_{false};
    EventRing ring_;
    std::array<Slot, kPointSlots> slots_;
    std::atomic<int> width_{0}, height_{0}, orientation_{0};
    std::atomic<int> xMax_{0}, yMax_{0};
    std::atomic<bool> sampleRate_{false};
    Mode mode_ = kDraw;
    bool clearPending_ = false;
    QRect rateArea_;  // what the list covers now
    std::atomic<uint64_t> queued_{0}, dropped_{0};
};

}  // namespace kv::draw
