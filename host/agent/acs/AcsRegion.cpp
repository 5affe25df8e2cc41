// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/acs/AcsRegion.h"

#include "host/agent/acs/AcsBytes.h"

#include <algorithm>

namespace tw {

namespace {
constexpr std::uint32_t HeaderSize = 32;
constexpr std::uint32_t RectanglesType = 1;
} // namespace

AcsRegion AcsRegion::fromPixels(int width, int height, std::span<const std::uint8_t> pixels,
                                std::uint8_t transparentIndex) {
    AcsRegion region;
    std::vector<std::pair<int, int>> previous; // runs of the band being built
    std::size_t bandStart = 0;                 // first rectangle of that band
    for (int y = 0; y < height; ++y) {
        std::vector<std::pair<int, int>> runs;
        const std::uint8_t *row = pixels.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width;) {
            if (row[x] == transparentIndex) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && row[x] != transparentIndex)
                ++x;
            runs.emplace_back(start, x);
        }
        if (!runs.empty() && runs == previous && bandStart < region.rects.size() &&
            region.rects.back().bottom == y) {
            for (std::size_t i = bandStart; i < region.rects.size(); ++i)
                region.rects[i].bottom = y + 1;
        } else {
            bandStart = region.rects.size();
            for (const auto &[left, right] : runs)
                region.rects.push_back({left, y, right, y + 1});
        }
        previous = std::move(runs);
    }
    if (!region.rects.empty()) {
        AcsRect b = region.rects.front();
        for (const AcsRect &r : region.rects) {
            b.left = std::min(b.left, r.left);
            b.right = std::max(b.right, r.right);
            b.bottom = std::max(b.bottom, r.bottom);
        }
        region.bound = b;
    }
    return region;
}

AcsRegion AcsRegion::parse(std::span<const std::uint8_t> data) {
    AcsByteReader in(data, "region data");
    const std::uint32_t size = in.u32();
    const std::uint32_t type = in.u32();
    const std::uint32_t count = in.u32();
    in.u32(); // nRgnSize: unreliable in real files, not needed
    if (size != HeaderSize || type != RectanglesType)
        in.fail("has an unknown header (size " + std::to_string(size) + ", type " +
                std::to_string(type) + ")");
    AcsRegion region;
    region.bound = {in.i32(), in.i32(), in.i32(), in.i32()};
    in.checkCount(count, 16, "rectangles");
    region.rects.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        region.rects.push_back({in.i32(), in.i32(), in.i32(), in.i32()});
    return region;
}

std::vector<std::uint8_t> AcsRegion::serialize() const {
    AcsByteWriter out;
    out.u32(HeaderSize);
    out.u32(RectanglesType);
    out.u32(static_cast<std::uint32_t>(rects.size()));
    out.u32(static_cast<std::uint32_t>(rects.size() * 16));
    for (const AcsRect *r : {&bound}) {
        out.i32(r->left);
        out.i32(r->top);
        out.i32(r->right);
        out.i32(r->bottom);
    }
    for (const AcsRect &r : rects) {
        out.i32(r.left);
        out.i32(r.top);
        out.i32(r.right);
        out.i32(r.bottom);
    }
    return std::move(out.data());
}

bool AcsRegion::contains(int x, int y) const {
    return std::any_of(rects.begin(), rects.end(), [&](const AcsRect &r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    });
}

} // namespace tw
