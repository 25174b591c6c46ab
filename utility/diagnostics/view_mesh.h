// What the 3D diagnostic view draws for one frame, in model coordinates: the matrix of node
// differences as a wire-frame landscape in the square −1 … 1 with heights along −z, the
// colour scale, the legend, the tail marker and the axis texts. The window only draws it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv::diag {

struct Colour {
    float r = 0, g = 0, b = 0;
    bool operator==(const Colour&) const = default;
};

namespace colours {
inline constexpr Colour kCyan{0, 1, 1}, kBlue{0, 0, 1}, kGrey{0.5f, 0.5f, 0.5f}, kMagenta{1, 0, 1},
    kRed{1, 0, 0}, kWhite{1, 1, 1}, kYellow{1, 1, 0}, kOrange{1, 0.5f, 0};
}

// d = current − base (base − current with inverted polarity) as a signed 16-bit number.
int16_t nodeDifference(uint16_t current, uint16_t base, bool invertedPolarity);

// Cyan above T, blue above T/2 (truncated), grey within ±T/2, magenta down to −T, red below.
Colour differenceColour(int d, int threshold);

struct MeshVertex {
    float x = 0, y = 0, z = 0;
    Colour colour;
};

struct MeshText {
    float x = 0, y = 0, z = 0;
    Colour colour;
    std::string text;
};

struct ViewInput {
    int rows = 0, columns = 0;  // E and G; node (r, c) at index r·G + c
    std::span<const uint16_t> base, current;
    int threshold = 0;  // T, the finger threshold
    bool invertedPolarity = false;
    bool flipA = false, flipB = false, effectiveSwap = false;
    bool flat = false;  // show mode 1
};

struct ViewFrame {
    // Drawn before the rotation: the colour scale (one thick polyline) and its texts.
    std::vector<MeshVertex> scale;
    std::vector<MeshText> scaleTexts;
    // Drawn after it: polylines of width 1 (tail marker, frame square, the matrix lines),
    // the marker of node (0, 0) and the texts (tail, node values, axes).
    std::vector<std::vector<MeshVertex>> lines;
    MeshVertex origin;
    std::vector<MeshText> texts;
};

ViewFrame buildViewFrame(const ViewInput& in);

}  // namespace kv::diag
