// The report: one HTML file needing nothing else, with the heat map drawn on the open/short
// drawing's layout.
#include "results/report.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include "diagnostics/render/matrix_drawing.h"

namespace kv::results {
namespace {

Summary failingSummary() {
    std::vector<UnitRow> rows;
    for (int i = 0; i < 20; ++i) {
        UnitRow r;
        r.unitId = "u" + std::to_string(i);
        r.start = 1767225600 + i * 600;
        r.host = i % 2 ? "<script>alert(1)</script>" : "st1";
        r.passed = i % 4 != 0;
        r.matrixRows = 12;
        r.matrixColumns = 16;
        if (!r.passed) {
            r.failures = {"open/short", "absolute"};
            r.nodes = {{5, 9}};
        }
        rows.push_back(r);
    }
    rows[0].nodes.push_back({1, 1});
    return summarize(rows);
}

TEST(Report, IsOneFileWithItsPicturesInside) {
    const std::string html = reportHtml(failingSummary(), "Batch \"B1\" & co");
    // The pictures' data is long: a plain search, not std::regex (whose matcher recurses once
    // a character and runs out of stack on it).
    const std::string marker = "src=\"data:image/png;base64,";
    int images = 0;
    for (size_t at = html.find(marker); at != std::string::npos; at = html.find(marker, at)) {
        at += marker.size();
        const size_t end = html.find('"', at);
        ASSERT_NE(end, std::string::npos);
        const std::string data = html.substr(at, end - at);
        EXPECT_EQ(data.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(data));
        EXPECT_FALSE(QImage::fromData(png, "PNG").isNull());
        ++images;
    }
    EXPECT_EQ(images, 3);  // yield over time, Pareto, heat map
    EXPECT_EQ(html.find("http:"), std::string::npos);
    EXPECT_EQ(html.find("https:"), std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos) << "a host name is text, not markup";
    EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
    EXPECT_NE(html.find("Batch &quot;B1&quot; &amp; co"), std::string::npos);
    EXPECT_NE(html.find("20 units"), std::string::npos);
}

TEST(Report, TheHeatMapMarksTheNodesThatFailedMostWhereTheResultPictureDrawsThem) {
    const Summary s = failingSummary();
    const QImage map = heatMapPicture(s);
    const auto layout = diag::openShortLayout({12, 16}, false, map.width(), map.height(), 100);
    const QColor most = map.pixelColor(layout.node(5, 9));
    const QColor once = map.pixelColor(layout.node(1, 1));
    const QColor never = map.pixelColor(layout.node(8, 2));
    EXPECT_GT(most.red(), 180);
    EXPECT_LT(most.green(), 60) << "the node that failed most is red";
    EXPECT_GT(once.green(), most.green() + 60) << "a node that failed once is paler";
    EXPECT_EQ(never, QColor(Qt::white));
}

}  // namespace
}  // namespace kv::results
