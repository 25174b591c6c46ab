/*
 * Draws the figures of a Summary as three pictures and builds them, with tables of the same
 * figures, into one HTML page. Control runs from writing the file to building the page, and from
 * there to each picture, which is painted in memory and placed in the page as base64 text. The two
 * charts share one canvas size and one percentage axis, while the heat map is painted over the
 * panel drawing of the diagnostics code. Nothing is kept between calls: each result depends on the
 * summary and title passed in. A summary without data still gives a page, its pictures then
 * showing bare axes or a white panel.
 */
#include "results/report.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "diagnostics/render/matrix_drawing.h"

namespace kv::results {
namespace {

// Both charts take their plot area from these: with the margins of plotArea() it is 635 by 190
// pixels.
constexpr int kChartWidth = 725, kChartHeight = 280;
const QColor kPass(0, 140, 0), kFail(200, 30, 30), kAxis(90, 90, 90);

// Both kinds of quotes are replaced as well, so the result fits in an attribute as well as between
// tags. Apply it once only: a second pass would turn "&lt;" into "&amp;lt;".
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Takes a share from 0 to 1, not a percentage: 0.987 gives "98.7%".
std::string percent(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", share * 100);
    return text;
}

// The PNG is written to memory, then encoded as base64, whose characters need no escaping inside
// the src attribute.
std::string dataUrl(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + bytes.toBase64().toStdString();
}

// Qt needs a GUI application object before text can be painted on an image, so it is ensured here,
// ahead of any painter. The fill is needed because a new QImage holds undefined pixels.
QImage canvas(int w, int h) {
    diag::ensureGuiApplication();
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The plot area of a chart and its left axis with 0 %, 50 % and 100 %.
QRect plotArea(QPainter& p, const char* title) {
    // The margins are 60 left, 30 right, 40 above for the title and 50 below for the labels.
    const QRect area(60, 40, kChartWidth - 90, kChartHeight - 90);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 8, kChartWidth, 24), Qt::AlignHCenter, title);
    p.setPen(kAxis);
    for (int k = 0; k <= 2; ++k) {
        // The lines fall at 229, 134 and 39 for 0, 50 and 100 %. Callers place a share at bottom -
        // share * height, which meets the same lines.
        const int y = area.bottom() - area.height() * k / 2;
        p.drawLine(area.left() - 4, y, area.right(), y);
        p.drawText(QRect(4, y - 8, 50, 16), Qt::AlignRight, QString("%1 %").arg(k * 50));
    }
    return area;
}

// Buckets shorter than a day are labelled with the hour, longer ones with the date alone, in the
// machine's local time.
std::string timeText(std::time_t t, int bucket) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, bucket < 86400 ? "%m-%d %H:00" : "%Y-%m-%d", &local);
    return text;
}

// From pale yellow for a node that failed once to dark red for the one that failed most; on
// a square-root scale, so that a row failing on many units stands out beside the odd node.
QColor heatColour(double share) {
    // A share of 0.25 gives t = 0.5 and so the colour (222, 112, 60), already halfway to dark red.
    // The clamp keeps the root defined and the channels in range.
    const double t = std::sqrt(std::clamp(share, 0.0, 1.0));
    auto mix = [t](int from, int to) { return static_cast<int>(from + (to - from) * t); };
    return QColor(mix(255, 190), mix(225, 0), mix(120, 0));
}

}  // namespace

QImage yieldPicture(const Summary& s) {
    QImage image = canvas(kChartWidth, kChartHeight);
    QPainter p(&image);
    const QRect area = plotArea(p, "Pass rate over time (runs)");
    const int n = static_cast<int>(s.overTime.size());
    // Leaves before the division by n; the picture then has its title and axis only.
    if (n == 0) return image;
    const double step = double(area.width()) / n;
    QPainterPath line;
    for (int i = 0; i < n; ++i) {
        const auto& point = s.overTime[i];
        const double share = point.runs ? double(point.passed) / point.runs : 0;
        // Each point sits in the middle of its slot: with five points a slot is 127 pixels wide
        // and the first lies at 60 + 63.5.
        const QPointF at(area.left() + step * (i + 0.5), area.bottom() - share * area.height());
        if (i == 0)
            line.moveTo(at);
        else
            line.lineTo(at);
        p.setPen(Qt::NoPen);
        p.setBrush(kPass);
        p.drawEllipse(at, 3, 3);
    }
    p.setPen(QPen(kPass, 2));
    // The brush still holds the colour of the dots; left set, it would fill the area under the
    // line.
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    p.setPen(Qt::black);
    // At most six labels, evenly apart.
    for (int i = 0; i < n; i += (n + 5) / 6) {
        // The stride is n / 6 rounded up: 13 points give a stride of 3 and labels at points 0, 3,
        // 6, 9 and 12.
        const int x = area.left() + static_cast<int>(step * (i + 0.5));
        p.drawText(QRect(x - 60, area.bottom() + 8, 120, 16), Qt::AlignHCenter,
                   QString::fromStdString(timeText(s.overTime[i].start, s.bucketSeconds)));
    }
    return image;
}

// Expects the failures sorted with the largest count first, and that count above zero, as it is
// the divisor for the bar heights. Bars are scaled to the largest count; only the cumulative line
// is read against the percentage axis.
QImage paretoPicture(const Summary& s) {
    QImage image = canvas(kChartWidth, kChartHeight);
    QPainter p(&image);
    const QRect area = plotArea(p, "Failures by check (Pareto)");
    const int n = static_cast<int>(std::min<size_t>(s.failures.size(), 12));
    if (n == 0) return image;
    int all = 0;
    // Sums all checks, also those beyond the twelve drawn, so the line ends below 100 % when some
    // are left out. Counts of 40 and 10 put its points at 80 % and 100 %.
    for (const auto& f : s.failures) all += f.second;
    const int most = s.failures.front().second;
    const double step = double(area.width()) / n;
    QPainterPath cumulative;
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        const auto& [name, count] = s.failures[i];
        const int h = static_cast<int>(double(count) / most * area.height());
        const int x = area.left() + static_cast<int>(step * i);
        p.fillRect(QRect(x + 4, area.bottom() - h, static_cast<int>(step) - 8, h), kFail);
        p.setPen(Qt::black);
        p.drawText(QRect(x, area.bottom() + 4, static_cast<int>(step), 16), Qt::AlignHCenter,
                   QString::fromStdString(name));
        p.drawText(QRect(x, area.bottom() - h - 16, static_cast<int>(step), 16), Qt::AlignHCenter,
                   QString::number(count));
        sum += count;
        const QPointF at(x + step / 2, area.bottom() - double(sum) / all * area.height());
        if (i == 0)
            cumulative.moveTo(at);
        else
            cumulative.lineTo(at);
    }
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cumulative);
    return image;
}

// Needs nodeCounts to hold rows * columns entries, row after row: with 10 columns, row 2 column 3
// is entry 23.
QImage heatMapPicture(const Summary& s) {
    QImage image = canvas(diag::kPanelWidth, diag::kPanelHeight);
    const diag::Geometry g{s.matrixRows, s.matrixColumns};
    if (g.empty()) return image;
    QPainter p(&image);
    const auto layout = diag::openShortLayout(g, false, diag::kPanelWidth, diag::kPanelHeight, 100);
    // A fail map with no faults entered gives the plain panel as background. The circles use the
    // same layout, so they land on its nodes.
    diag::FailMap none;
    none.reset(g);
    diag::paintOpenShort(p, layout, none);
    const int most = *std::max_element(s.nodeCounts.begin(), s.nodeCounts.end());
    p.setPen(Qt::NoPen);
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c) {
            const int count = s.nodeCounts[static_cast<size_t>(r * g.columns + c)];
            if (count == 0) continue;
            p.setBrush(heatColour(most ? double(count) / most : 0));
            // One pixel larger than the layout's node radius and painted later, so the circle
            // covers the node beneath.
            p.drawEllipse(layout.node(r, c), layout.radius + 1, layout.radius + 1);
        }
    p.setPen(Qt::black);
    p.drawText(QRect(10, 10, 190, 40), Qt::AlignLeft,
               QString("Node failures\nmost: %1 runs").arg(most));
    return image;
}

std::string reportHtml(const Summary& s, const std::string& title) {
    std::string h =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escaped(title) +
        "</title>\n<style>body{font-family:sans-serif;margin:24px}table{border-collapse:"
        "collapse;margin:8px 0 20px}td,th{border:1px solid #bbb;padding:3px 10px;text-align:"
        "right}th{background:#eee}td:first-child{text-align:left}.big{font-size:28px}"
        "</style></head><body>\n<h1>" +
        escaped(title) + "</h1>\n";
    const Yield& y = s.total;
    h += "<p class=\"big\">" + std::to_string(y.units) + " units &middot; first pass " +
         percent(y.firstPassYield()) + " &middot; final " + percent(y.finalYield()) + "</p>\n";
    h += "<p>" + std::to_string(y.runs) + " runs; " + std::to_string(y.finalPassed) +
         " units passed in the end, " + std::to_string(y.units - y.finalPassed) + " failed.</p>\n";
    h += "<h2>Yield over time</h2><img alt=\"yield over time\" src=\"" + dataUrl(yieldPicture(s)) +
         "\">\n<h2>Failures by check</h2><img alt=\"Pareto chart\" src=\"" +
         dataUrl(paretoPicture(s)) + "\">\n<table><tr><th>check</th><th>runs</th></tr>";
    // The table lists every check, including those the chart has no room for.
    for (const auto& [name, count] : s.failures)
        h += "<tr><td>" + escaped(name) + "</td><td>" + std::to_string(count) + "</td></tr>";
    h += "</table>\n<h2>Node failures across the units</h2><img alt=\"heat map\" src=\"" +
         dataUrl(heatMapPicture(s)) + "\">\n";
    // Appends to the page through the captured string, so the order of the calls is the order of
    // the sections. Rows come sorted by name, as the map keeps them; headings are inserted
    // unescaped and must be plain text.
    auto groups = [&](const char* heading, const std::map<std::string, Yield>& by) {
        h += std::string("<h2>") + heading +
             "</h2><table><tr><th></th><th>units</th><th>runs</th><th>first pass</th><th>final"
             "</th></tr>";
        for (const auto& [name, g] : by)
            h += "<tr><td>" + escaped(name.empty() ? "(none)" : name) + "</td><td>" +
                 std::to_string(g.units) + "</td><td>" + std::to_string(g.runs) + "</td><td>" +
                 percent(g.firstPassYield()) + "</td><td>" + percent(g.finalYield()) + "</td></tr>";
        h += "</table>\n";
    };
    groups("Per station", s.stations);
    groups("Per firmware", s.firmware);
    h += "</body></html>\n";
    return h;
}

// The page is built before the file is opened. Opening empties an existing file, so a failed write
// does not leave the former report in place.
bool writeReport(const std::string& path, const Summary& s, const std::string& title,
                 std::string& error) {
    const std::string html = reportHtml(s, title);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The flush is part of the test because buffered data may reach the disk only then, and a full
    // disk would otherwise go unnoticed.
    if (!out || !out.write(html.data(), static_cast<std::streamsize>(html.size())) ||
        !out.flush()) {
        error = path + ": cannot write the report";
        return false;
    }
    return true;
}

}  // namespace kv::results
