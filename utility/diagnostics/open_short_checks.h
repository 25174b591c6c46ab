// The seven checks of the open/short test over the captured frames: three mutual frames in
// the normal scan condition (0, 1, 2) and three after the scan-condition command (5, 6, 7).
// Every failure is reported as a node-fault notice (wParam, lParam) and, where the check
// keeps one, as a list entry.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/frame.h"
#include "diagnostics/thresholds.h"

namespace kv::diag {

// In check order; the progress after check k is 9 + k.
enum class Check { Debounce, Driver, Sensor, Self, Same, Illogical, Absolute };
inline constexpr int kCheckCount = 7;
const char* checkName(Check c);        // "debounce", "driver", ...
const std::string& failText(Check c);  // "Debounce check fail." ...

// Node-fault notices: wParam a row (0 to 240) with lParam its column, or one of these.
inline constexpr int kFaultEveryNode = 253;
inline constexpr int kFaultRow = 254;     // lParam: the row
inline constexpr int kFaultColumn = 255;  // lParam: the column
inline constexpr int kFaultLastRow = 240;

struct NodeFault {
    int wParam = 0, lParam = 0;
    bool operator==(const NodeFault&) const = default;
};

struct CheckNotice {
    Check check;
    NodeFault fault;
};

struct CaptureBuffers {
    Geometry geometry;
    std::array<std::vector<uint16_t>, 8> frames;  // 0, 1, 2 and 5, 6, 7 hold mutual frames
    std::vector<uint16_t> sectorCopy, selfCopy;   // as they stood after frame 2

    // Zero-filled buffers for this geometry.
    void prepare(const Geometry& g);
};

struct CheckSetup {
    Thresholds thresholds;
    bool invertedPolarity = false;  // the engine takes it from the orientation flags
    int slaveCount = 0;
    int masterSlavePins = 0;    // the Panel record's byte at offset 64
    bool specialModel = false;  // the sensor check's first row pair takes the limit 100
};

struct CheckResults {
    std::array<bool, kCheckCount> passed{};
    bool pass = false;
    std::array<std::vector<uint16_t>, 2> debounce;  // node numbers, per frame pair
    std::vector<uint16_t> illogical, absolute;      // node numbers, each once
    std::vector<uint16_t> driver, sensor;           // columns and rows, each once
    std::vector<CheckNotice> notices;               // in the order reported

    bool passedCheck(Check c) const { return passed[static_cast<size_t>(c)]; }
    // A node listed in a debounce list, the illogical or the absolute list.
    bool marked(int node) const;
    std::vector<NodeFault> noticesOf(Check c) const;
};

CheckResults runChecks(const CaptureBuffers& b, const CheckSetup& s);

// The limit of the absolute check and its direction.
struct AbsoluteLimit {
    int limit = 0;
    bool failsBelow = false;  // inverted polarity: a node fails below the limit
};
AbsoluteLimit absoluteLimit(int levelF, bool invertedPolarity);

// One byte per mutual node, 1 = shown as failed.
class FailMap {
  public:
    void reset(const Geometry& g);
    void clear();
    // The effect of one node-fault notice; other wParam values change nothing.
    void apply(int wParam, int lParam);
    bool failed(int row, int column) const;
    const std::vector<uint8_t>& nodes() const { return nodes_; }

  private:
    int rows_ = 0, columns_ = 0;
    std::vector<uint8_t> nodes_;
};

}  // namespace kv::diag
