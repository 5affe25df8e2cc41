// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one palette every picture of the shipped characters uses, and the step that turns an
// antialiased drawing into palette indices: pixels less than half covered become transparent
// (index 0), the rest take the nearest palette colour, and a layer's outermost opaque pixels
// become its outline colour so the edge stays clean on any desktop.

#include "IndexedImage.h"

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tw::charbuild {

// How often each opaque colour occurs in the drawings, before any palette exists.
class ColourCounts {
public:
    void add(const QImage &premultiplied);
    const std::unordered_map<QRgb, std::uint64_t> &counts() const { return m_counts; }

private:
    std::unordered_map<QRgb, std::uint64_t> m_counts;
};

class Palette {
public:
    static constexpr QRgb TransparentColour = 0xffff00ff; // index 0, never drawn
    static constexpr int AlphaThreshold = 128;

    // Index 0 is transparent; then every key colour exactly; the remaining slots (up to
    // `size` in all) go to the colours the drawings use most, found by k-means with the keys
    // held fixed, so antialiased edges and gradients keep their shades.
    static Palette build(const std::vector<QRgb> &keys, const ColourCounts &counts, int size = 256);

    const std::vector<QRgb> &colours() const { return m_colours; }
    std::uint8_t nearest(QRgb colour) const;

    // Palette indices of a premultiplied ARGB drawing; `outline` (0 for none) colours the
    // opaque pixels that touch transparency.
    IndexedImage quantize(const QImage &premultiplied, QRgb outline) const;

private:
    std::vector<QRgb> m_colours;
    mutable std::unordered_map<QRgb, std::uint8_t> m_cache;
};

// The perceptual distance the palette uses (weighted RGB, "redmean").
int colourDistance(QRgb a, QRgb b);

} // namespace tw::charbuild
