// The bold "Tahoma" font of all large buttons: 15 pixels high at 96 dots per inch, scaled
// by the screen's dots per inch.
#pragma once

#include <QFont>

namespace kv::shell {

inline QFont buttonFont(int dpiX) {
    QFont font("Tahoma");
    font.setBold(true);
    font.setPixelSize(qMax(1, qRound(15.0 * (dpiX > 0 ? dpiX : 96) / 96.0)));
    return font;
}

}  // namespace kv::shell
