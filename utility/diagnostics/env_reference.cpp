/*
 * Judges a baseline frame and writes the build logs. boundaryMap turns the driver chips' line
 * counts into one entry per column, and both checks read it to loosen their limits where a column
 * pair crosses chips. The checks only add bits to a shared flags vector, one byte per node, which
 * newerLog later reads to star the faulty values. So the map must have an entry per column, and
 * flags must be sized to rows × columns and cleared before the first check.
 */
#include "diagnostics/env_reference.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "kvplatform/append_file.h"

namespace kv::diag {
namespace {

// Indexed by EnvResult, so the order here must follow the enum's values.
constexpr const char* kResultTexts[] = {
    "Result : Build complete.",
    "Result : Build failed. Can not get information for frequence hopping.",
    "Result : Build failed. Can not start build environment reference in firmware.",
    "Result : Build failed. User cancelled.",
    "Result : Build failed. Device plug out.",
    "Result : Build failed. Wait timeout.",
    "Result : Build failed. Environment too noisy.",
    "Result : Build failed. Get base line failed.",
    "Result : Build failed. Check raw data near failed.",
    "Result : Build failed. Check base flat failed.",
    "Result : Build failed. Save base failed.",
    "Result : Build failed. Get raw count failed.",
    "Result : Build failed. Can not get state for environment reference in firmware.",
    "Result : Build failed. Can not change frequency hopping mode or frequence.",
};

// Counts are stored unsigned; this restores the sign, so 65535 becomes -1.
int signed16(int v) {
    return int16_t(uint16_t(v));
}

// |a − b| > max(a, b) >> shift, with the values as signed 16-bit counts.
bool apart(int a, int b, int shift) {
    a = signed16(a);
    b = signed16(b);
    // The comparison is strict: with shift 2, 100 against 75 differs by 25, equal to the limit 100
    // >> 2, and passes, while 100 against 74 is apart.
    return std::abs(a - b) > (std::max(a, b) >> shift);
}

// The pattern must take exactly one int, and text beyond 63 characters is cut off.
std::string format(const char* pattern, int a) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}

std::string format(const char* pattern, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

}  // namespace

const char* envResultText(int code) {
    if (code < 0 || code >= int(std::size(kResultTexts))) return "Result :";
    return kResultTexts[code];
}

const char* envStatusText(uint16_t status) {
    const bool none = status & 0x0001, building = status & 0x0100;
    if (building) return none ? "Status [Not Initialized, Building]" : "Status [Active, Building]";
    return none ? "Status [Not Initialized]" : "Status [Active]";
}

std::vector<uint8_t> boundaryMap(int columns, int skipDriver, const KVDriveIC& chips) {
    std::vector<uint8_t> map(size_t(std::max(columns, 0)), 0);
    if (columns <= 0) return map;
    // Starting one below zero makes p the last column of each chip. With 10 columns, no skipped
    // lines and chips of 4 and 6 lines, p becomes 3 and then 9, so entry 3 marks the pair (3, 4).
    int p = -1 - skipDriver;
    const int count = std::min<int>(chips.count, int(sizeof chips.lines));
    for (int i = 0; i < count; ++i) {
        p += chips.lines[i];
        if (p >= columns) break;
        if (p >= 0) map[size_t(p)] = 1;
    }
    // The panel edge is marked only where no chip boundary already stands, so a 1 is never
    // overwritten by a 2.
    if (map[0] == 0) map[0] = 2;
    if (columns >= 2 && map[size_t(columns - 2)] == 0) map[size_t(columns - 2)] = 2;
    return map;
}

bool checkRawDataNear(const Matrix& base, const std::vector<uint8_t>& boundary,
                      std::vector<uint8_t>& flags) {
    const int rows = base.rows, columns = base.columns;
    bool passed = true;
    for (int r = 0; r + 1 < rows; ++r) {
        // r names the pair (r, r + 1), so the last pair starts at rows - 2.
        const int shift = (r == 0 || r == rows - 2) ? 1 : 2;
        for (int c = 0; c < columns; ++c)
            if (apart(base.at(r, c), base.at(r + 1, c), shift)) {
                // The fault goes on the first node of the pair, and the loop carries on so that
                // the log can show every fault.
                flags[size_t(r * columns + c)] |= kSensorNearFault;
                passed = false;
            }
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            const int shift = boundary[size_t(c)] ? 1 : 2;
            if (apart(base.at(r, c), base.at(r, c + 1), shift)) {
                flags[size_t(r * columns + c)] |= kDriverNearFault;
                passed = false;
            }
        }
    return passed;
}

BaseFlatMode checkBaseFlat(int mode, const Matrix& base, const std::vector<uint8_t>& boundary,
                           int fingerThreshold, std::vector<uint8_t>& flags) {
    BaseFlatMode m;
    int sum = 0;
    // Both columns of a pair must be inner ones, so c stops at columns - 3 and c + 1 never reaches
    // the last column.
    for (int r = 1; r <= base.rows - 2; ++r)
        for (int c = 1; c <= base.columns - 3; ++c) {
            int d = std::abs(base.at(r, c) - base.at(r, c + 1));
            // Scaled before the maximum and the threshold test: at threshold 30, a boundary step
            // of 50 counts as 33, which is flagged but stays under the maximum of 40.
            if (boundary[size_t(c)]) d = 2 * d / 3;
            m.largest = std::max(m.largest, d);
            if (d >= fingerThreshold) {
                flags[size_t(r * base.columns + c)] |= baseFlatFlag(mode);
                sum += d;
            }
        }
    // The count is the flagged steps' sum in whole thresholds, not a number of nodes: steps of 33
    // and 45 at threshold 30 give 78 / 30 = 2. The test also avoids dividing by zero.
    m.count = fingerThreshold > 0 ? sum / fingerThreshold : sum;
    m.failed = m.largest > baseFlatMaxLimit(fingerThreshold) || m.count > kBaseFlatCountLimit;
    return m;
}

std::string firstGenerationLog(const LogHeaderInfo& header, const FirstGenerationLog& log) {
    std::string out = logHeaderStart(header, true);
    out += format("\nThreshold : %d\n", log.threshold);
    // Modes the build never reached are left out of the log.
    const int modes = std::min(log.modesStarted, log.modes);
    for (int m = 0; m < modes; ++m) {
        out += format("\nFrequency mode : %d\n", m);
        out += "\nFH index, Mean, 1st ~ 15th diff\n\n";
        for (int j = 0; j < log.frequencies; ++j) {
            const size_t at = size_t(m * log.frequencies + j);
            const FrequencyMeasure none;
            // A frequency without a stored measurement prints as zeros, so a started mode keeps
            // its full number of lines.
            const FrequencyMeasure& f = at < log.measures.size() ? log.measures[at] : none;
            out += format("%d, %d", j, f.mean);
            // The array is ascending, so it is walked backwards to print the largest difference
            // first.
            for (auto it = f.largest.rbegin(); it != f.largest.rend(); ++it)
                out += format(",%d", *it);
            out += "\n";
        }
    }
    return out;
}

std::string newerLog(const LogHeaderInfo& header, const NewerLog& log) {
    std::string out = logHeaderStart(header);
    if (log.stage >= 1) {
        out += "\n[Noise]\n";
        out += format("Threshold : %d\n", log.noiseThreshold);
        // The noise array holds four modes; further ones print 0 instead of reading past its end.
        for (int i = 0; i < log.modes; ++i)
            out += format("Frequency Mode %d:,%d\n", i, i < 4 ? log.noise[size_t(i)] : 0);
    }
    const Matrix& b = log.baseline;
    // Indexed by the baseline's column count, so the mode buffers printed below must have the same
    // shape as the baseline.
    auto flag = [&](int r, int c) { return log.flags[size_t(r * b.columns + c)]; };
    if (log.stage >= 2) {
        out += "\n[Raw data near]\nSensor :\n";
        for (int r = 0; r + 1 < b.rows; ++r) {
            for (int c = 0; c < b.columns; ++c)
                out += format(flag(r, c) & kSensorNearFault ? "*%d," : "%d,", b.at(r, c));
            out += "\n";
        }
        out += "\nDriver :\n";
        for (int r = 0; r < b.rows; ++r) {
            for (int c = 0; c + 1 < b.columns; ++c)
                out += format(flag(r, c) & kDriverNearFault ? "*%d," : "%d,", b.at(r, c));
            out += "\n";
        }
    }
    if (log.stage >= 3) {
        out += "\n[Base Flat]\n";
        out += format("Max TH : %d\n", baseFlatMaxLimit(log.fingerThreshold));
        out += format("Count TH : %d\n", kBaseFlatCountLimit);
        // Stage 3 stands for one checked mode and each later stage for one more, so stage 5 prints
        // three, limited to the buffers actually held.
        const int checked = std::min<int>(log.stage - 2, int(log.modeBuffers.size()));
        for (int i = 0; i < checked; ++i) {
            const Matrix& m = log.modeBuffers[size_t(i)];
            out += format("\nFrequency Mode %d\n", i);
            for (int r = 0; r < m.rows; ++r) {
                for (int c = 0; c < m.columns; ++c) {
                    const bool flagged = flag(r, c) & baseFlatFlag(i);
                    // Only chip boundaries get the underscore; panel edge entries (2) do not,
                    // although checkBaseFlat scales steps at any non-zero entry.
                    const bool edge = log.boundary[size_t(c)] == 1;
                    const char* pattern =
                        flagged ? (edge ? "_*%d," : "*%d,") : (edge ? "_%d," : "%d,");
                    out += format(pattern, m.at(r, c));
                }
                out += "\n";
            }
            const BaseFlatMode none;
            const BaseFlatMode& f = size_t(i) < log.flat.size() ? log.flat[size_t(i)] : none;
            out += format("Max : %d\n", f.largest);
            out += format("Count : %d\n", f.count);
            if (f.failed) out += "*Fail\n";
        }
    }
    out += "\n[Build Result]\n";
    out += std::string(envResultText(log.result)) + "\n";
    return out;
}

bool appendLog(const std::string& path, const std::string& text) {
    // Never through a planted link, never waiting for a FIFO's reader.
    std::string error;
    // The error text is dropped; the caller learns only whether the append succeeded.
    return platform::appendText(path, text, error);
}

}  // namespace kv::diag
