/*
 * A frame is built from the scale and markers, which need no node data, followed by the matrix
 * lines and their texts. The lines run through the nodes in both directions, and each vertex gets
 * its height and colour from the same difference. Swapping and flipping are settled in one helper,
 * so the loops work purely in displayed indices. The result holds its own vertices and strings and
 * keeps no reference to the input spans.
 */
#include "diagnostics/view_mesh.h"

#include <algorithm>
#include <cstdio>

namespace kv::diag {
namespace {

using namespace colours;

// The longest int takes 11 characters, and the formats used add at most one sign, so 16 bytes are
// enough.
std::string number(const char* format, int v) {
    char text[16];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Positions of index k of n along an axis, 2(k + 1)/(n + 1), turned into −1 … 1.
float along(int k, int n) {
    // With n = 9 the values run from 0.2 to 1.8, which become −0.8 to 0.8: nodes stay inside the
    // square and never lie on its edge.
    return 2.0f * float(k + 1) / float(n + 1);
}

// m counts along x and i along y, with nx and ny already swapped. A flip mirrors only the
// position, never the index: without flips, node (0, 0) lies at the right and bottom.
struct Axes {
    int nx, ny;
    bool flipA, flipB, swap;
    float x(int m) const { return flipB ? along(m, nx) - 1 : 1 - along(m, nx); }
    float y(int i) const { return flipA ? 1 - along(i, ny) : along(i, ny) - 1; }
    // The node shown at x index m, y index i.
    int row(int m, int i) const { return swap ? i : m; }
    int column(int m, int i) const { return swap ? m : i; }
};

void addScale(ViewFrame& f, int t) {
    f.scale = {{1.4f, 1.5f, 0, kCyan},
               {1.4f, 0.8f, 0, kBlue},
               {1.4f, 0, 0, kGrey},
               {1.4f, -0.8f, 0, kMagenta},
               {1.4f, -1.5f, 0, kRed}};
    f.scaleTexts = {{1.38f, 1.6f, 0, kWhite, "Diff"},
                    {1.42f, 0.8f, 0, kCyan, number("+%d", t)},
                    {1.42f, 0, 0, kCyan, "0"},
                    {1.42f, -0.8f, 0, kRed, number("-%d", t)}};
    // The legend takes the colour last set.
    const char* legend[] = {"HotKey:", "(O)rigin", "(C)hange Show Mode", "(B)ase Reset",
                            "(Esc) Exit"};
    float y = 1.6f;
    for (const char* text : legend) {
        f.scaleTexts.push_back({-1.38f, y, 0, kRed, text});
        y -= 0.1f;
    }
}

void addMarkers(ViewFrame& f, const ViewInput& in) {
    f.lines.push_back(
        {{-1.1f, 0.6f, 0, kYellow}, {-1.1f, 1.05f, 0, kYellow}, {-0.6f, 1.05f, 0, kYellow}});
    // Six ticks, b = 0.2 to 0.45. The small slack keeps float rounding from adding one at 0.5.
    for (int k = 0; 0.2f + 0.05f * float(k) < 0.5f - 1e-4f; ++k) {
        const float b = 0.2f + 0.05f * float(k);
        f.lines.push_back({{-1.1f, 1.1f - b, 0, kYellow}, {-1.2f, 1.1f - b, 0, kYellow}});
    }
    f.texts.push_back({-1.3f, 0.65f, 0, kYellow, "C/B Tail"});
    // The first corner is repeated to close the polyline.
    f.lines.push_back({{-1, -1, 0, kWhite},
                       {-1, 1, 0, kWhite},
                       {1, 1, 0, kWhite},
                       {1, -1, 0, kWhite},
                       {-1, -1, 0, kWhite}});
    // This is the corner of the square nearest node (0, 0), not the position of the node itself.
    f.origin = {in.flipB ? -1.0f : 1.0f, in.flipA ? 1.0f : -1.0f, 0, kMagenta};
}

}  // namespace

int16_t nodeDifference(uint16_t current, uint16_t base, bool invertedPolarity) {
    // The subtraction wraps modulo 65536 before it is read as signed, so current 2 against base
    // 65534 gives 4.
    return static_cast<int16_t>(invertedPolarity ? uint16_t(base - current)
                                                 : uint16_t(current - base));
}

Colour differenceColour(int d, int t) {
    // With t = 5, half is 2: 3 to 5 are blue, −2 to 2 grey and −5 to −3 magenta.
    const int half = t / 2;
    if (d > t) return kCyan;
    if (d > half) return kBlue;
    if (d >= -half) return kGrey;
    if (d >= -t) return kMagenta;
    return kRed;
}

ViewFrame buildViewFrame(const ViewInput& in) {
    ViewFrame f;
    addScale(f, in.threshold);
    addMarkers(f, in);
    const int e = in.rows, g = in.columns;
    const size_t nodes = size_t(std::max(e, 0)) * size_t(std::max(g, 0));
    // Without a full matrix in both spans the frame still shows the scale, legend and markers.
    if (e <= 0 || g <= 0 || in.base.size() < nodes || in.current.size() < nodes) return f;

    const Axes a{in.effectiveSwap ? g : e, in.effectiveSwap ? e : g, in.flipA, in.flipB,
                 in.effectiveSwap};
    std::vector<int> diff(nodes);
    for (size_t k = 0; k < nodes; ++k)
        diff[k] = nodeDifference(in.current[k], in.base[k], in.invertedPolarity);
    // Turns a displayed position back into the storage index. The stride is the input's column
    // count even when the axes are swapped.
    auto d = [&](int m, int i) {
        return diff[size_t(a.row(m, i)) * size_t(g) + size_t(a.column(m, i))];
    };
    // A threshold of 0 draws the landscape flat instead of dividing by zero.
    auto z = [&](int v) {
        // A difference equal to the threshold gives z = −0.5 and twice the threshold −1; larger
        // ones are not clamped.
        return in.flat || in.threshold <= 0 ? 0.0f : -float(v) / float(in.threshold) * 0.5f;
    };
    auto node = [&](int m, int i) {
        const int v = d(m, i);
        return MeshVertex{a.x(m), a.y(i), z(v), differenceColour(v, in.threshold)};
    };

    // The edge next to index 0, so that each line runs straight across the square without doubling
    // back.
    const float yFirst = in.flipA ? 1.0f : -1.0f;
    for (int m = 0; m < a.nx; ++m) {
        std::vector<MeshVertex> line{{a.x(m), yFirst, 0, kWhite}};
        for (int i = 0; i < a.ny; ++i) line.push_back(node(m, i));
        line.push_back({a.x(m), -yFirst, 0, kWhite});
        f.lines.push_back(std::move(line));
        if (!in.flat)
            for (int i = 0; i < a.ny; ++i)
                if (d(m, i) > in.threshold) {
                    const MeshVertex v = node(m, i);
                    f.texts.push_back({v.x, v.y, v.z, kOrange, number("%d", d(m, i))});
                }
    }
    const float xFirst = in.flipB ? -1.0f : 1.0f;
    for (int i = 0; i < a.ny; ++i) {
        // Every fifth line reaches out beyond the x = 1 edge.
        const float reach = i % 5 == 0 ? 1.07f : 1.0f;
        // The end at x = 1 gets the longer reach: the first vertex normally, the last one when
        // flipped.
        std::vector<MeshVertex> line{{xFirst > 0 ? reach : -1.0f, a.y(i), 0, kWhite}};
        for (int m = 0; m < a.nx; ++m) line.push_back(node(m, i));
        line.push_back({xFirst > 0 ? -1.0f : reach, a.y(i), 0, kWhite});
        f.lines.push_back(std::move(line));
    }

    const bool swap = in.effectiveSwap;
    // The words follow the data: rows are labelled Sensor and columns Driver on whichever axis
    // they are drawn.
    f.texts.push_back({0, -1.35f, 0, kWhite, swap ? "Driver" : "Sensor"});
    f.texts.push_back({1.25f, -0.2f, 0, kWhite, swap ? "Sensor" : "Driver"});
    for (int m = 0; m < a.nx; m += 5)
        f.texts.push_back({a.x(m), -1.1f, 0, kWhite, number("%d", m)});
    for (int i = 0; i < a.ny; i += 5) f.texts.push_back({1.1f, a.y(i), 0, kWhite, number("%d", i)});
    return f;
}

}  // namespace kv::diag
