// The yardstick of the start-up benchmark: a minimal Qt program, one window with a line of
// text, that reports its first paint as QTXUtility does (KV_FIRST_PAINT) and ends.
#include <QApplication>
#include <QLabel>
#include <cstdio>

#include "app/after_first_paint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window("Korvanta");
    window.resize(640, 480);
    new kv::shell::AfterFirstPaint(&window, [] {
        std::fputs("first paint\n", stdout);
        std::fflush(stdout);
        QApplication::quit();
    });
    window.show();
    return app.exec();
}
