// Renders the program's logo into a hicolor icon theme folder at build time:
//   kv_render_icons OUTDIR NAME SIZE...  ->  OUTDIR/SIZExSIZE/apps/NAME.png
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

#include "resources/pictures.h"
#include "resources/resource_ids.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: kv_render_icons OUTDIR NAME SIZE...\n");
        return 2;
    }
    // Drawing needs a Gui application, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0) {
            std::fprintf(stderr, "kv_render_icons: bad size %s\n", argv[i]);
            return 2;
        }
        const QString folder = QString("%1/%2x%2/apps").arg(root).arg(size);
        const QString file = folder + "/" + name + ".png";
        if (!QDir().mkpath(folder) ||
            !kv::res::picture(kv::res::kIconMain, QSize(size, size)).save(file, "PNG")) {
            std::fprintf(stderr, "kv_render_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
