// What the picture tests share: where pictures go, and counting colours in a rectangle of
// one.
#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>
#include <algorithm>
#include <functional>
#include <map>

namespace kv::shell::testing {

// KV_SCREENSHOT_DIR (made when missing), else the temporary folder.
inline QString pictureFolder() {
    const QString dir = QString::fromLocal8Bit(qgetenv("KV_SCREENSHOT_DIR"));
    if (dir.isEmpty()) return QDir::tempPath();
    QDir().mkpath(dir);
    return dir;
}

// The colour that covers most of a rectangle of the picture.
inline QColor dominant(const QImage& img, const QRect& r) {
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[img.pixel(x, y) | 0xFF000000u];
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second) best = it;
    return QColor(best->first);
}

// The pixels of the rectangle (as far as it lies in the picture) that match.
inline int countPixels(const QImage& img, const QRect& r,
                       const std::function<bool(QColor)>& match) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
            n += match(QColor(img.pixel(x, y)));
    return n;
}

}  // namespace kv::shell::testing
