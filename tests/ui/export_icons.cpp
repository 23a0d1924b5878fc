// Writes the application icon into a hicolor icon theme folder:
//   marlquist_export_icons <folder>   ->   <folder>/<N>x<N>/apps/marlquist.png
// packaging/icons/hicolor is made with it; pictures_test checks that the two agree.

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "Pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <hicolor folder>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (int size : {16, 32, 48, 256}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!root.mkpath(folder)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(root.filePath(folder)));
            return 1;
        }
        const QString path = root.filePath(folder + QStringLiteral("/marlquist.png"));
        if (!marlquist::applicationIconImage(size).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
