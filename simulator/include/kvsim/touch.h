// Touches on the simulated panel. A finger lowers the raw counts of the matrix around its
// position and is reported as touch records: over USB as input reports of five-byte
// records (status, x, y little-endian), over serial as frames of the controller's series.
// Status bytes: 0x70 + id while a point touches; 0x40 + id (Lyra 0x30 + id) when it lifts;
// 0x8A when the controller disables touch because of water (state value 1) or a palm (2),
// 0x0A (state value 0) when it enables touch again. The state value travels as y.
#pragma once

#include <optional>
#include <string>

#include "kvsim/controller.h"

namespace kvsim {

// A finger (point id 0..15) at touch coordinates x, y: it rests there and one report goes out.
void touchAt(Controller& device, int id, int x, int y);
// The finger lifts: a release report at its last position.
void release(Controller& device, int id);
// A straight stroke of `points` reports from (x0, y0) to (x1, y1), then the release.
void stroke(Controller& device, int id, int x0, int y0, int x1, int y1, int points);

// A finger resting at x, y for ms milliseconds of the controller's clock: a report at once
// and then every 10 ms as tickTouches finds them due, and the release when the time is up.
void hold(Controller& device, int id, int x, int y, int ms);
// Sends what a held finger has due by now; the server calls it on every tick.
void tickTouches(Controller& device);

enum class TouchBlock { Water, Palm };
// Water or a palm on the panel (on) or gone (off): touch disabled / enabled reports.
void block(Controller& device, TouchBlock cause, bool on);

// The control-FIFO commands "touch X Y [ID]", "release [ID]", "stroke X0 Y0 X1 Y1 N [ID]",
// "hold X Y MS [ID]",
// "water on|off", "palm on|off": nullopt when the line is none of them, else an error text
// (empty on success).
std::optional<std::string> touchControl(Controller& device, const std::string& line);

}  // namespace kvsim
