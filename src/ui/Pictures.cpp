#include "Pictures.h"

#include <QColor>
#include <QHash>
#include <cmath>
#include <cstdlib>

namespace marlquist {

namespace {

constexpr int kPictureSize = 16;

// Builds a 16 x 16 image from rows of palette letters; '.' is transparent.
QImage fromPixelRows(const char* const rows[kPictureSize], const QHash<char, QRgb>& palette) {
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < kPictureSize; ++y) {
        for (int x = 0; x < kPictureSize && rows[y][x] != '\0'; ++x) {
            const char c = rows[y][x];
            if (c != '.') {
                image.setPixel(x, y, palette.value(c, qRgba(255, 0, 255, 255)));
            }
        }
    }
    return image;
}

}  // namespace

QImage tunePicture() {
    static const char* const rows[kPictureSize] = {
        "..oooooooo......",  //
        "..obbbbbboo.....",  //
        "..obbbbbbowo....",  //
        "..obbbbbbowwo...",  //
        "..obbbbbbooooo..",  //
        "..obbbbbbbbbbo..",  //
        "..obkkkkbbkkko..",  //
        "..obkbbkbbkbbo..",  //
        "..obkbbkbbkbbo..",  //
        "..obkbbkbbkbbo..",  //
        "..okkbbkkkkbbo..",  //
        "..obbbbbbbbbbo..",  //
        "..obbbbbbbbbbo..",  //
        "..obbbbbbbbbbo..",  //
        "..obbbbbbbbbbo..",  //
        "..oooooooooooo..",  //
    };
    static const QHash<char, QRgb> palette = {
        {'o', qRgb(0x3a, 0x6e, 0xa5)},  // sheet outline
        {'b', qRgb(0xa8, 0xd8, 0xf8)},  // light-blue paper
        {'w', qRgb(0xf4, 0xfa, 0xff)},  // the folded-over corner
        {'k', qRgb(0x00, 0x00, 0x00)},  // the pulse
    };
    return fromPixelRows(rows, palette);
}

QImage playlistPicture() {
    // Drawn from the geometry rather than from rows: a diamond |dx| + |dy| <= 7.5 around the
    // centre, its outermost ring dark grey, crossed by a band along x + y = 16 (lower left to
    // upper right).
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRgb white = qRgb(0xff, 0xff, 0xff);
    const QRgb outline = qRgb(0x40, 0x40, 0x40);
    const QRgb band = qRgb(0xe8, 0xa3, 0x17);
    const QRgb bandEdge = qRgb(0xb0, 0x74, 0x0c);
    for (int y = 0; y < kPictureSize; ++y) {
        for (int x = 0; x < kPictureSize; ++x) {
            const double cx = x + 0.5 - 8.0;
            const double cy = y + 0.5 - 8.0;
            const double d = std::abs(cx) + std::abs(cy);
            if (d > 7.5) {
                continue;
            }
            QRgb colour = white;
            const double across = std::abs(cx + cy);  // distance from the band's centre line
            if (across <= 2.0) {
                colour = band;
            } else if (across <= 3.0) {
                colour = bandEdge;
            }
            if (d > 6.5) {
                colour = outline;
            }
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

QImage applicationIconImage(int size) {
    static const char* const rows[kPictureSize] = {
        "....KKKKKKKK....",  //
        "..KKWWWRRWWWKK..",  //
        ".KWWWWRRRRWWWWK.",  //
        ".KWRWWWRRWWWRWK.",  //
        "KWWRWWWRRWWWRWWK",  //
        "KKKKKKKKKKKKKKKK",  //
        "KGOOOOGGGGOOOOGK",  //
        "KOEEEEOGGOEEEEOK",  //
        "KOEPPEOOOOEPPEOK",  //
        "KOEPPEOGGOEPPEOK",  //
        "KOEEEEOGGOEEEEOK",  //
        "KGOOOOGGGGOOOOGK",  //
        "KGGGKGGGGGGKGGGK",  //
        ".KGGGKKKKKKGGGK.",  //
        "..KgGGGGGGGGgK..",  //
        "...KKKK..KKKK...",  //
    };
    static const QHash<char, QRgb> palette = {
        {'K', qRgb(0x1c, 0x1c, 0x1c)},  // outline
        {'W', qRgb(0xf4, 0xf4, 0xf4)},  // helmet
        {'R', qRgb(0xd0, 0x20, 0x20)},  // helmet markings
        {'G', qRgb(0x48, 0xb8, 0x40)},  // body
        {'g', qRgb(0x2a, 0x7a, 0x2a)},  // body shade
        {'O', qRgb(0xf0, 0x80, 0x20)},  // goggle rims
        {'E', qRgb(0xff, 0xff, 0xff)},  // eyes
        {'P', qRgb(0x10, 0x10, 0x10)},  // pupils
    };
    const QImage art = fromPixelRows(rows, palette);
    if (size == kPictureSize) {
        return art;
    }
    return art.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 256}) {
        icon.addPixmap(QPixmap::fromImage(applicationIconImage(size)));
    }
    return icon;
}

ImageList::ImageList() {
    pictures_ = {QPixmap::fromImage(tunePicture()), QPixmap::fromImage(playlistPicture())};
    for (int i = 0; i < pictures_.size(); ++i) {
        icons_.append(icon(i, i));
    }
}

const QPixmap& ImageList::picture(int index) const {
    static const QPixmap none;
    return index >= 0 && index < pictures_.size() ? pictures_[index] : none;
}

QIcon ImageList::icon(int imageIndex, int selectedIndex) const {
    if (imageIndex == selectedIndex && imageIndex >= 0 && imageIndex < icons_.size()) {
        return icons_[imageIndex];
    }
    // The selected state gets a picture of its own, so the style doesn't tint the normal one.
    QIcon result;
    result.addPixmap(picture(imageIndex), QIcon::Normal);
    result.addPixmap(picture(selectedIndex), QIcon::Selected);
    return result;
}

}  // namespace marlquist
