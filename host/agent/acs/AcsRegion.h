// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An image's opaque area as Windows region data (RGNDATA): rectangles in y-x banded order,
// image-relative, top-down, right and bottom exclusive.

#include <cstdint>
#include <span>
#include <vector>

namespace tw {

struct AcsRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const AcsRect &) const = default;
};

struct AcsRegion {
    AcsRect bound;
    std::vector<AcsRect> rects;

    // The rectangles covering exactly the pixels that are not `transparentIndex`; rows of
    // identical runs merge into one band.
    static AcsRegion fromPixels(int width, int height, std::span<const std::uint8_t> pixels,
                                std::uint8_t transparentIndex);
    // Throws AcsFormatError when the data is not rectangle region data.
    static AcsRegion parse(std::span<const std::uint8_t> data);
    std::vector<std::uint8_t> serialize() const;

    bool contains(int x, int y) const;
    bool operator==(const AcsRegion &) const = default;
};

} // namespace tw
