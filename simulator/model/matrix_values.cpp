// What each node of the sensor matrix reads.
#include <algorithm>
#include <cmath>

#include "kvsim/matrix.h"

namespace kvsim {
namespace {

// Unsigned arithmetic wraps by definition, so the result is the same on every platform; changing a
// constant or shift changes every simulated level for a given seed.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A value in -amplitude..amplitude, fixed for (seed, a, b, c).
int spread(uint64_t seed, uint64_t a, uint64_t b, uint64_t c, int amplitude) {
    // Besides giving zero for no spread, this keeps the modulus below positive.
    if (amplitude <= 0) return 0;
    // The nesting makes position count: swapping row and column gives another value.
    const uint64_t h = mix(seed ^ mix(a ^ mix(b ^ mix(c))));
    // With amplitude 40 the remainder is 0..80, so the result is -40..40.
    return static_cast<int>(h % static_cast<uint64_t>(2 * amplitude + 1)) - amplitude;
}

enum class Part { Mutual, Sector, Self };

Part partOf(const MatrixSetup& s, int column) {
    // With 16 columns and 4 sectors, 0..15 are mutual, 16..19 sector, and 20 upwards self.
    if (column < s.columns) return Part::Mutual;
    return column < s.columns + s.sectors ? Part::Sector : Part::Self;
}

// The untouched level of a node, before any fault.
int nominal(const MatrixSetup& s, int row, int column, int hoppingMode) {
    int base = s.baseline;
    switch (partOf(s, column)) {
        case Part::Mutual:
            break;
        case Part::Sector:
            base = s.baseline * 2 / 3;
            break;
        case Part::Self:
            base = s.baseline / 2;
            break;
    }
    // No frame number enters here, so a node's level is steady between frames; hopping mode 2 adds
    // 26 counts.
    return base +
           spread(s.seed, 1, static_cast<uint64_t>(row), static_cast<uint64_t>(column), s.spread) +
           13 * hoppingMode;
}

bool openLine(const MatrixSetup& s, int row, int column) {
    (void)row;
    // An open driver takes out its column in every row, which is why the row is ignored.
    return partOf(s, column) == Part::Mutual && s.openDrivers.count(column);
}

// The partner row of a shorted sensor row, or -1.
int shortedWith(const MatrixSetup& s, int row) {
    // The first pair that names the row wins, whichever side it is on.
    for (const auto& [a, b] : s.shorts) {
        if (a == row) return b;
        if (b == row) return a;
    }
    return -1;
}

// The baseline the controller keeps: it follows what a faulty node reads at rest.
int baselineOf(const MatrixSetup& s, int row, int column, int hoppingMode) {
    // The order ranks the faults: dead beats open, and open beats shorted.
    if (partOf(s, column) == Part::Mutual && s.deadNodes.count({row, column})) return 0;
    if (openLine(s, row, column)) return 40;
    const int partner = shortedWith(s, row);
    // Both rows of a pair get 60% of their mean level: 1000 and 1020 give 2020 * 3 / 10 = 606.
    if (partner >= 0 && partOf(s, column) == Part::Mutual)
        return (nominal(s, row, column, hoppingMode) + nominal(s, partner, column, hoppingMode)) *
               3 / 10;
    return nominal(s, row, column, hoppingMode);
}

// How much the fingers lower the node.
int signalOf(const MatrixState& m, int row, int column) {
    const MatrixSetup& s = m.setup;
    if (m.fingers.empty() || s.rows <= 0) return 0;
    const Part part = partOf(s, column);
    double total = 0;
    for (const auto& [id, f] : m.fingers) {
        // The half steps align node centres: with maxY 4095 and 32 rows, y = 64 lands almost
        // exactly on row 0.
        const double fy = (f.y + 0.5) * s.rows / (s.maxY + 1.0) - 0.5;
        double dx = 0;
        if (part == Part::Mutual && s.columns > 0) {
            dx = (f.x + 0.5) * s.columns / (s.maxX + 1.0) - 0.5 - column;
        } else if (part == Part::Sector && s.sectors > 0) {
            // The distance in sectors is rescaled to columns so the same finger radius applies;
            // with 32 columns and 8 sectors, one sector counts as 4. Self nodes keep dx = 0 and
            // depend on the row alone.
            dx = ((f.x + 0.5) * s.sectors / (s.maxX + 1.0) - 0.5 - (column - s.columns)) *
                 s.columns / s.sectors;
        }
        const double dy = fy - row;
        const double r2 = s.fingerRadius * s.fingerRadius;
        const double weight = part == Part::Self ? 0.5 : 1.0;
        // A finger on the node centre gives its full weighted signal, one radius away about 61% of
        // it; several fingers add up.
        total += weight * s.fingerSignal * std::exp(-(dx * dx + dy * dy) / (2 * r2));
    }
    return static_cast<int>(std::lround(total));
}

}  // namespace

int noiseAmplitude(const MatrixState& m, int hoppingMode, int row) {
    const MatrixSetup& s = m.setup;
    const bool noisy = s.noisyRows.count(row) || s.modeNoisyRows.count({hoppingMode, row});
    return noisy ? s.noisyAmplitude : s.noise;
}

namespace {

int noiseOf(const MatrixState& m, uint64_t frame, int row, int column) {
    const MatrixSetup& s = m.setup;
    // The amplitude follows the selected hopping mode, not the mode passed to frameWord.
    const int amplitude = noiseAmplitude(m, m.selectedHopping, row);
    // The frame number varies the noise between frames, while rereading the same frame repeats it.
    return spread(s.seed, 2 + frame, static_cast<uint64_t>(row), static_cast<uint64_t>(column),
                  amplitude);
}

// Without the clamp a count of -1 would wrap to 65535.
uint16_t clampCount(int v) {
    return static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF));
}

// A mutual raw count in the scan condition.
int conditionCount(const MatrixState& m, uint64_t frame, int row, int column) {
    const MatrixSetup& s = m.setup;
    // A configured count wins even over a dead node and gets no noise.
    if (auto it = s.conditionNodes.find({row, column}); it != s.conditionNodes.end())
        return it->second;
    if (s.deadNodes.count({row, column})) return 0;
    const bool open = openLine(s, row, column);
    int v = s.conditionLevel +
            spread(s.seed, 3, static_cast<uint64_t>(row), static_cast<uint64_t>(column), 40) +
            noiseOf(m, frame, row, column) / (open ? 4 : 1);
    // The fault offset is added once, even when a node is both open and shorted.
    if (open || shortedWith(s, row) >= 0) v += s.conditionFault;
    return std::max(0, v);
}

}  // namespace

uint16_t frameWord(const MatrixState& m, FrameKind kind, int hoppingMode, uint64_t frame, int row,
                   int column) {
    const MatrixSetup& s = m.setup;
    const int base = baselineOf(s, row, column, hoppingMode);
    if (kind == FrameKind::Baseline) return clampCount(base);
    // Sector and self words, and difference frames, keep the normal path during a condition scan.
    if (kind == FrameKind::Raw && m.scanCondition && partOf(s, column) == Part::Mutual)
        return clampCount(conditionCount(m, frame, row, column));
    const bool dead = partOf(s, column) == Part::Mutual && s.deadNodes.count({row, column});
    const bool open = openLine(s, row, column);
    // A dead node reads nothing; an open line only a little leakage.
    const int signal = dead || open ? 0 : signalOf(m, row, column);
    const int noise = dead ? 0 : noiseOf(m, frame, row, column) / (open ? 4 : 1);
    // Base 1000, signal 300 and noise 5 give raw 705, and so a difference of 295.
    const int raw = std::max(0, base - signal + noise);
    if (kind == FrameKind::Raw) return clampCount(raw);
    // Noise that lifts raw above the baseline makes this negative, which reads as 0.
    return clampCount(base - raw);
}

std::vector<uint16_t> frameWords(const MatrixState& m, FrameKind kind, int hoppingMode,
                                 uint64_t frame) {
    std::vector<uint16_t> words;
    // A negative size cast to size_t would become a huge reservation.
    words.reserve(static_cast<size_t>(std::max(0, m.frameWords())));
    // Words go out row by row, so a node sits at row * rowWords() + column.
    for (int row = 0; row < m.setup.rows; ++row)
        for (int column = 0; column < m.rowWords(); ++column)
            words.push_back(frameWord(m, kind, hoppingMode, frame, row, column));
    return words;
}

}  // namespace kvsim
