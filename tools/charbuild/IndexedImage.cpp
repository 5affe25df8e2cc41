// SPDX-License-Identifier: GPL-3.0-or-later
#include "IndexedImage.h"

#include <algorithm>
#include <cstring>

namespace tw::charbuild {

// Measures, cuts out, hashes and exports pictures stored as palette indices, where index 0 counts
// as transparent. The rectangle from opaqueBounds() can go straight into cropped(), hash() covers
// the same size and pixels that operator== compares, and toQImage() joins the indices to a colour
// table. Each method leaves the picture it is called on unchanged.
QRect IndexedImage::opaqueBounds() const {
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (at(x, y) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    // Both corners belong to the rectangle: a single opaque pixel at (3, 5) gives width 1 and
    // height 1.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

IndexedImage IndexedImage::cropped(const QRect &area) const {
    IndexedImage out;
    out.width = area.width();
    out.height = area.height();
    out.pixels.assign(std::size_t(out.width) * out.height, 0);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const int sx = area.x() + x, sy = area.y() + y;
            // The area may overhang the picture; cells with no source pixel keep the 0 assigned
            // above.
            if (sx >= 0 && sy >= 0 && sx < width && sy < height)
                out.at(x, y) = at(sx, sy);
        }
    }
    return out;
}

std::size_t IndexedImage::hash() const {
    // FNV-1a over the size and the pixels.
    std::size_t h = 1469598103934665603ull;
    auto mixIn = [&h](std::uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    // Mixing in the size keeps a 2x3 and a 3x2 picture with equal pixels from feeding the same
    // bytes.
    for (int v : {width, height})
        for (int i = 0; i < 4; ++i)
            mixIn(std::uint8_t(v >> (8 * i)));
    for (std::uint8_t p : pixels)
        mixIn(p);
    return h;
}

QImage IndexedImage::toQImage(const std::vector<QRgb> &palette) const {
    QImage image(width, height, QImage::Format_Indexed8);
    // The colour table only reaches the highest index used: readers take the character's
    // palette, and the file stays small.
    std::uint8_t highest = 0;
    for (std::uint8_t p : pixels)
        highest = std::max(highest, p);
    const auto end = palette.begin() + std::min<std::size_t>(palette.size(), highest + 1u);
    QList<QRgb> table(palette.begin(), end);
    if (!table.isEmpty())
        table[0] = qRgba(qRed(table[0]), qGreen(table[0]), qBlue(table[0]), 0);
    image.setColorTable(table);
    // Copied row by row because QImage pads its scan lines to 32 bits: a width of 5 takes 8 bytes
    // there but 5 in pixels.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels.data() + std::size_t(y) * width, std::size_t(width));
    return image;
}

} // namespace tw::charbuild
