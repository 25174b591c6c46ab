// The matrix drawings of the open/short and noise panels, painted with QtGui so that the
// panels paint them on screen and a headless station renders the same picture into an
// image beside each result file.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <string>

#include "diagnostics/frame.h"
#include "diagnostics/noise_stats.h"
#include "diagnostics/open_short_checks.h"

namespace kv::diag {

// The panels' size at layout scale 100, and the scale of their layout constants.
inline constexpr int kPanelWidth = 725;
inline constexpr int kPanelHeight = 390;

// The open/short layout: margins, cell size, node radius and far edges.
struct OpenShortLayout {
    int left = 0, top = 0;      // ml, mt
    int columns = 0, rows = 0;  // drawn columns and rows
    int cell = 0;
    int radius = 3;
    int right = 0, bottom = 0;  // xr, yb
    bool transposed = false;
    bool valid() const { return columns > 0 && rows > 0 && cell > 0; }
    // Where node (row, column) is drawn.
    QPoint node(int row, int column) const;
};
// width, height: the panel's client size; scale: the layout scale in percent.
OpenShortLayout openShortLayout(const Geometry& g, bool transposed, int width, int height,
                                int scale);

void paintOpenShort(QPainter& p, const OpenShortLayout& l, const FailMap& failMap);

// The noise layout: the drawing box and its grid, from the process-wide cell size.
struct NoiseLayout {
    QRect box;
    int columns = 0, rows = 0;
    int cell = 0;
    int radius = 3;
    int scale = 100;
    bool transposed = false;
    QPoint origin() const { return box.topLeft() + QPoint(20 + cell / 2, 20 + cell / 2); }
    QPoint node(int row, int column) const;
};
NoiseLayout noiseLayout(const Geometry& g, bool transposed, const QRect& client, int cell,
                        int scale);

// background: the text background of the labels (the button face colour).
void paintNoise(QPainter& p, const NoiseLayout& l, const NoiseSamples& s, const QColor& background);
void paintNoiseLegend(QPainter& p, int scale);

// Headless pictures for the result files: the panel's drawing at scale 100 with the verdict
// and the failing checks (open/short) or the level and shares (noise) in its left margin.
QImage openShortPicture(const Geometry& g, bool transposed, const FailMap& failMap,
                        const CheckResults& results);
QImage noisePicture(const NoiseSamples& s, bool transposed);

// Saves in the image format ("PNG", "JPG") in place of whatever is at path; false with the
// reason.
bool saveImage(const QImage& image, const std::string& path, const char* format,
               std::string& error);
bool savePng(const QImage& image, const std::string& path, std::string& error);

// Painting text needs a QGuiApplication; a program without one (qtx) gets an offscreen one.
void ensureGuiApplication();

}  // namespace kv::diag
