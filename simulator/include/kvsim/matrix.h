// The sensor matrix: E sensor rows, each with G mutual nodes (one per driver column), F
// sector values and one self value. Raw counts sit around a per-node baseline with seeded
// noise; fingers lower the raw counts around them, which raises the differences; faults
// (open driver lines, shorted sensor pairs, dead nodes, noisy rows, nodes that read a fixed
// value in the scan condition) change what the nodes read. In the scan condition (FD 00 00 00
// 01) raw counts drop to a lower level, and open or shorted lines stand out above it. A frame is a
// pure function of the seed, the frame number and the fingers, so every transport reads the same
// frames.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kvsim/controller.h"

namespace kvsim {

// What a frame read delivers, chosen with the diagnostic mode commands.
enum class FrameKind { Difference, Raw, Baseline };

struct MatrixSetup {
    int rows = 12;     // E
    int columns = 16;  // G, driver columns
    int sectors = 2;   // F
    uint8_t capabilities = 0x13;
    uint16_t bulkLength = 64;
    uint64_t seed = 1;
    int baseline = 3000;
    int spread = 80;  // how far a node's baseline strays from the level, either way
    int noise = 6;    // noise amplitude of raw counts
    int scanPolls = 2;
    int hoppingModes = 3;
    std::set<int> openDrivers;                // columns
    std::vector<std::pair<int, int>> shorts;  // pairs of sensor rows
    std::set<std::pair<int, int>> deadNodes;  // (row, column)
    std::set<int> noisyRows;
    std::set<std::pair<int, int>> modeNoisyRows;  // (hopping mode, row): noisy in that mode
    int noisyAmplitude = 150;
    int conditionLevel = 1000;  // mutual raw counts in the scan condition
    int conditionFault = 600;   // how much higher open and shorted lines read there
    std::map<std::pair<int, int>, int> conditionNodes;  // (row, column) -> fixed value there
    int stableAfter = 0;           // E0 00 F7 polls answered before the base-stable flag comes on
    int fingerSignal = 400;        // difference under a finger's centre
    double fingerRadius = 1.2;     // in nodes
    int maxX = 4095, maxY = 4095;  // the touch coordinate range
};

struct Finger {
    int x = 0, y = 0;  // touch coordinates
};

// Per device (Controller::shared<MatrixState>()).
struct MatrixState {
    MatrixSetup setup;
    FrameKind kind = FrameKind::Difference;
    int hoppingMode = 0;            // the baseline of which frequency-hopping mode
    int selectedHopping = 0;        // the hopping mode F5 selected: the mode the panel scans in
    uint64_t frame = 0;             // frames delivered completely so far
    int scanPolls = 0;              // scan-finished polls since raw-count mode was entered
    bool bulkFrame = false;         // a bulk transfer of a frame is under way
    bool scanCondition = false;     // FD 00 00 00 01 .. FD 00 00 00 00
    int stablePolls = 0;            // base-stable polls answered since power-on or reset
    std::map<int, Finger> fingers;  // by point id

    int rowWords() const { return setup.columns + setup.sectors + 1; }
    int frameWords() const { return setup.rows * rowWords(); }
};

// The words of frame number `frame` (row-major: G mutual, F sector, one self per row).
std::vector<uint16_t> frameWords(const MatrixState& m, FrameKind kind, int hoppingMode,
                                 uint64_t frame);
// The noise amplitude of a row's raw counts while the panel scans in this hopping mode.
int noiseAmplitude(const MatrixState& m, int hoppingMode, int row);
// One word of that frame.
uint16_t frameWord(const MatrixState& m, FrameKind kind, int hoppingMode, uint64_t frame, int row,
                   int column);

}  // namespace kvsim
