// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A picture as palette indices, index 0 transparent: what a character file stores.

#include <QImage>
#include <QRect>
#include <QRgb>

#include <cstdint>
#include <vector>

namespace tw::charbuild {

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // row by row, top first

    std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    std::uint8_t &at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    bool empty() const { return width == 0 || height == 0; }

    // The smallest rectangle holding every opaque pixel (empty when there is none).
    QRect opaqueBounds() const;
    IndexedImage cropped(const QRect &area) const;
    std::size_t hash() const;
    bool operator==(const IndexedImage &) const = default;

    // An 8-bit indexed QImage with (the used part of) the palette as its colour table,
    // index 0 see-through.
    QImage toQImage(const std::vector<QRgb> &palette) const;
};

} // namespace tw::charbuild
