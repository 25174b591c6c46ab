// The environment reference build's fixed pieces: the result codes and their texts, the
// boundary map of the driver chips, the raw-data-near and base-flat checks on a baseline,
// and the two logs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/log_header.h"
#include "kv_parameters.h"

namespace kv::diag {

enum EnvResult : int {
    kEnvBuildComplete = 0,
    kEnvNoHoppingInfo = 1,
    kEnvStartFailed = 2,
    kEnvUserCancelled = 3,
    kEnvDevicePlugOut = 4,
    kEnvWaitTimeout = 5,
    kEnvTooNoisy = 6,
    kEnvBaseLineFailed = 7,
    kEnvRawNearFailed = 8,
    kEnvBaseFlatFailed = 9,
    kEnvSaveFailed = 10,
    kEnvRawCountFailed = 11,
    kEnvNoState = 12,
    kEnvHoppingFailed = 13,
};

// "Result : Build complete." and so on; "Result :" for a code outside 0 .. 13.
const char* envResultText(int code);

// The panel's status line for the controller's status word: "Status [Active]" or
// "Status [Not Initialized]" by bit 0, with ", Building" while bit 8 says a build runs (one
// cancelled or cut short goes on in the firmware).
const char* envStatusText(uint16_t status);

// Node flags of the newer builder: bit 0 sensor-direction fault, bit 1 driver-direction fault,
// bit 4 + i base-flat excess in hopping mode i.
inline constexpr uint8_t kSensorNearFault = 0x01, kDriverNearFault = 0x02;
inline constexpr uint8_t baseFlatFlag(int mode) {
    return uint8_t(0x10 << mode);
}

// G entries: a non-zero entry k marks the column pair (k, k + 1) as crossing a driver chip's
// boundary (1) or the panel edge (2). skipDriver: the panel group's item 3 as the controller
// holds it.
std::vector<uint8_t> boundaryMap(int columns, int skipDriver, const KVDriveIC& chips);

// A rows × columns matrix, node (r, c) at r·columns + c.
struct Matrix {
    int rows = 0, columns = 0;
    std::vector<uint16_t> values;
    int at(int r, int c) const { return values[size_t(r * columns + c)]; }
};

// Neighbours on the baseline (signed 16-bit) that differ by more than a share of the larger:
// row pairs a half at the edges and a quarter inside, column pairs a half across a boundary
// and a quarter elsewhere. Sets the flags; true when no node failed.
bool checkRawDataNear(const Matrix& base, const std::vector<uint8_t>& boundary,
                      std::vector<uint8_t>& flags);

struct BaseFlatMode {
    int largest = 0;
    int count = 0;
    bool failed = false;
};
inline constexpr int kBaseFlatCountLimit = 22;
inline int baseFlatMaxLimit(int fingerThreshold) {
    return 4 * fingerThreshold / 3;
}
// The steps between column neighbours on the inner nodes of one mode's baseline (unsigned),
// two thirds of it across a boundary. A finger threshold of 0 counts every step whole and
// fails any mode that has a step at all.
BaseFlatMode checkBaseFlat(int mode, const Matrix& base, const std::vector<uint8_t>& boundary,
                           int fingerThreshold, std::vector<uint8_t>& flags);

// The first-generation builder's measurement of one (mode, frequency).
struct FrequencyMeasure {
    int mean = 0;
    std::array<int, 15> largest{};  // ascending
};

struct FirstGenerationLog {
    int threshold = 0;
    int modes = 0;        // A
    int frequencies = 0;  // B
    int modesStarted = 0;
    std::vector<FrequencyMeasure> measures;  // A·B, (m, f) at m·B + f
};
std::string firstGenerationLog(const LogHeaderInfo& header, const FirstGenerationLog& log);

struct NewerLog {
    int stage = 0;
    int noiseThreshold = 0;
    int fingerThreshold = 0;
    int modes = 0;  // A
    std::array<uint8_t, 4> noise{};
    Matrix baseline;
    std::vector<Matrix> modeBuffers;  // the modes checked for a flat base
    std::vector<uint8_t> flags;
    std::vector<uint8_t> boundary;
    std::vector<BaseFlatMode> flat;
    int result = 0;
};
std::string newerLog(const LogHeaderInfo& header, const NewerLog& log);

// Appends text to the file; false when it cannot be opened or written.
bool appendLog(const std::string& path, const std::string& text);

}  // namespace kv::diag
