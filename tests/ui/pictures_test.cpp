// The tree's pictures and the application icon, drawn by our own code; the packaged icons and
// the filter conversion of the file dialogs.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include "AnchorLayout.h"
#include "FileFilters.h"
#include "Pictures.h"

namespace {

bool transparent(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) == 0;
}

bool isBlack(QRgb c) {
    return qAlpha(c) == 255 && qRed(c) < 30 && qGreen(c) < 30 && qBlue(c) < 30;
}
bool isLightBlue(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < qBlue(c) && qRed(c) > 100;
}
bool isWhite(QRgb c) {
    return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240;
}
bool isOrangeGold(QRgb c) {
    return qRed(c) > 200 && qGreen(c) > 120 && qGreen(c) < 200 && qBlue(c) < 80;
}
bool isDarkGrey(QRgb c) {
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) < 100;
}

int count(const QImage& image, bool (*test)(QRgb)) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += qAlpha(image.pixel(x, y)) == 255 && test(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

}  // namespace

class PicturesTest : public QObject {
    Q_OBJECT

  private slots:
    void tunePicture() {
        const QImage p = marlquist::tunePicture();
        QCOMPARE(p.size(), QSize(16, 16));
        QVERIFY(p.hasAlphaChannel());
        QVERIFY(transparent(p, 0, 0));
        QVERIFY(transparent(p, 15, 0));  // the folded corner cuts the sheet's top right
        QVERIFY(isLightBlue(p.pixel(8, 13)));
        // The pulse across the middle: high and low levels and the edges between.
        QVERIFY(isBlack(p.pixel(5, 6)));
        QVERIFY(isBlack(p.pixel(8, 10)));
        QVERIFY(isBlack(p.pixel(7, 8)));
        QVERIFY(isLightBlue(p.pixel(5, 8)));
    }

    void playlistPicture() {
        const QImage p = marlquist::playlistPicture();
        QCOMPARE(p.size(), QSize(16, 16));
        for (QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)}) {
            QVERIFY(transparent(p, corner.x(), corner.y()));
        }
        // The band runs from lower left to upper right through the middle ...
        QVERIFY(isOrangeGold(p.pixel(7, 8)));
        QVERIFY(isOrangeGold(p.pixel(5, 10)));
        QVERIFY(isOrangeGold(p.pixel(10, 5)));
        // ... leaving the other two quarters white, inside a dark grey outline.
        QVERIFY(isWhite(p.pixel(5, 5)));
        QVERIFY(isWhite(p.pixel(10, 10)));
        QVERIFY(isDarkGrey(p.pixel(8, 1)));
        QVERIFY(isDarkGrey(p.pixel(1, 8)));
    }

    void applicationIcon() {
        const QList<QSize> sizes = marlquist::applicationIcon().availableSizes();
        for (int s : {16, 32, 48, 256}) {
            QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
            QCOMPARE(marlquist::applicationIconImage(s).size(), QSize(s, s));
        }
        const QImage art = marlquist::applicationIconImage(16);
        const auto green = [](QRgb c) {
            return qGreen(c) > 150 && qRed(c) < 120 && qBlue(c) < 120;
        };
        const auto red = [](QRgb c) { return qRed(c) > 180 && qGreen(c) < 60 && qBlue(c) < 60; };
        QVERIFY(count(art, green) >= 20);
        QVERIFY(count(art, red) >= 6);
        QVERIFY(count(art, isWhite) >= 20);       // helmet and eyes
        QVERIFY(count(art, isOrangeGold) >= 16);  // goggle rims
        QVERIFY(transparent(art, 0, 0));
        // Larger sizes are the same pixel art, not a blurred copy.
        const QImage big = marlquist::applicationIconImage(256);
        QCOMPARE(big.pixel(8 * 16 + 3, 7 * 16 + 12), art.pixel(8, 7));
    }

    void packagedIconsMatchThePaintingCode() {
        const QDir icons(QStringLiteral(MARLQUIST_SOURCE_DIR "/packaging/icons/hicolor"));
        for (int s : {16, 32, 48, 256}) {
            const QString path = icons.filePath(QStringLiteral("%1x%1/apps/marlquist.png").arg(s));
            QImage packaged(path);
            QVERIFY2(!packaged.isNull(), qPrintable(path));
            QCOMPARE(packaged.convertToFormat(QImage::Format_ARGB32),
                     marlquist::applicationIconImage(s).convertToFormat(QImage::Format_ARGB32));
        }
    }

    void nameFilters_data() {
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("open dialog")
            << "Playlists (*.m3u)|*.m3u|VGM files (*.vgm;*.vgz)|*.vgm;*.vgz|"
               "All supported files (*.m3u;*.vgm;*.vgz)|*.m3u;*.vgm;*.vgz|All files (*.*)|*.*"
            << QStringList{"Playlists (*.m3u)", "VGM files (*.vgm *.vgz)",
                           "All supported files (*.m3u *.vgm *.vgz)", "All files (*)"};
        QTest::newRow("description without patterns")
            << "ROMs|*.gba;*.bin" << QStringList{"ROMs (*.gba *.bin)"};
        QTest::newRow("dangling description is dropped")
            << "A (*.a)|*.a|B" << QStringList{"A (*.a)"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void nameFilters() {
        QFETCH(QString, pairs);
        QFETCH(QStringList, filters);
        QCOMPARE(marlquist::nameFiltersFromPairs(pairs), filters);
    }

    void anchorsOnOneAxis_data() {
        QTest::addColumn<int>("anchors");
        QTest::addColumn<QRect>("expected");
        // A 10,20 40x30 control in a 100x100 area grown to 130x90.
        QTest::newRow("left top stays") << int(Qt::LeftEdge | Qt::TopEdge) << QRect(10, 20, 40, 30);
        QTest::newRow("right bottom moves")
            << int(Qt::RightEdge | Qt::BottomEdge) << QRect(40, 10, 40, 30);
        QTest::newRow("all sides stretch")
            << int(Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge)
            << QRect(10, 20, 70, 20);
        QTest::newRow("no anchors keep to the centre") << 0 << QRect(25, 15, 40, 30);
    }

    void anchorsOnOneAxis() {
        QFETCH(int, anchors);
        QFETCH(QRect, expected);
        QCOMPARE(marlquist::anchoredGeometry(QRect(10, 20, 40, 30), Qt::Edges(anchors),
                                             QSize(100, 100), QSize(130, 90)),
                 expected);
    }

    void stretchingNeverGoesBelowZero() {
        QCOMPARE(
            marlquist::anchoredGeometry(QRect(2, 2, 367, 324),
                                        Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge,
                                        QSize(467, 351), QSize(50, 40)),
            QRect(2, 2, 0, 13));
    }
};

QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
