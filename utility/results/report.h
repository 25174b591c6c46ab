// The line's report: one HTML file that needs nothing else (no network, its pictures
// inside it as PNG data), with the yield over time, the Pareto chart of the failures and a
// heat map of how often each node failed, drawn as the open/short result pictures are.
#pragma once

#include <QImage>
#include <string>

#include "results/summary.h"

namespace kv::results {

QImage yieldPicture(const Summary& s);
QImage paretoPicture(const Summary& s);
QImage heatMapPicture(const Summary& s);

// title: what the report is about (its filters), shown as its heading.
std::string reportHtml(const Summary& s, const std::string& title);

// Writes the report; false with the reason.
bool writeReport(const std::string& path, const Summary& s, const std::string& title,
                 std::string& error);

}  // namespace kv::results
