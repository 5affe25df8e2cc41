// SPDX-License-Identifier: GPL-3.0-or-later
#include "Palette.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace tw::charbuild {

namespace {

// Reduces premultiplied drawings to a limited palette and turns them into index pictures.
// ColourCounts::add() tallies the colours first, build() combines the tallies with fixed key
// colours, and quantize() then maps pixels through nearest(), which remembers its answers in
// m_cache. Counting and quantizing skip the same faint pixels and undo premultiplication the same
// way, so the colours looked up match the ones counted. Entry 0 is reserved for transparency
// throughout.
QRgb opaqueColour(QRgb premultiplied) {
    return qUnpremultiply(premultiplied) | 0xff000000u;
}

struct Weighted {
    QRgb colour;
    std::uint64_t weight;
};

} // namespace

// A squared distance, with red and blue weighted by the mean red of the pair and green by a
// constant 4. No root is taken, so thresholds are on the squared scale: a difference of 10 in
// green alone gives 4 * 10 * 10 = 400.
int colourDistance(QRgb a, QRgb b) {
    const int rmean = (qRed(a) + qRed(b)) / 2;
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    return ((512 + rmean) * dr * dr >> 8) + 4 * dg * dg + ((767 - rmean) * db * db >> 8);
}

void ColourCounts::add(const QImage &premultiplied) {
    // Drawings are mostly flat fills: count runs of one colour at a time.
    QRgb run = 0;
    std::uint64_t length = 0;
    auto flush = [&] {
        if (length > 0)
            m_counts[opaqueColour(run)] += length;
        length = 0;
    };
    for (int y = 0; y < premultiplied.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(premultiplied.constScanLine(y));
        for (int x = 0; x < premultiplied.width(); ++x) {
            if (qAlpha(line[x]) < Palette::AlphaThreshold)
                continue;
            // Skipped faint pixels and row ends do not break a run, since only the total per
            // colour matters.
            if (length > 0 && line[x] == run) {
                ++length;
                continue;
            }
            flush();
            run = line[x];
            length = 1;
        }
    }
    // The last run is still pending here, as flushing otherwise happens only when the colour
    // changes.
    flush();
}

Palette Palette::build(const std::vector<QRgb> &keys, const ColourCounts &counts, int size) {
    Palette palette;
    palette.m_colours.push_back(TransparentColour);
    for (QRgb key : keys) {
        // Forcing full alpha makes keys that differ only in alpha count as one, and lets them
        // match the opaque colours in the tallies.
        const QRgb k = key | 0xff000000u;
        if (std::find(palette.m_colours.begin(), palette.m_colours.end(), k) ==
            palette.m_colours.end())
            palette.m_colours.push_back(k);
    }
    // The transparent entry counts towards size, so a size of 16 leaves room for 15 distinct keys.
    if (int(palette.m_colours.size()) > size)
        throw std::runtime_error("more key colours than palette entries");
    const std::size_t fixed = palette.m_colours.size();

    // Colours that are not exactly a key, most frequent first.
    std::vector<Weighted> points;
    for (const auto &[colour, weight] : counts.counts())
        if (std::find(palette.m_colours.begin(), palette.m_colours.end(), colour) ==
            palette.m_colours.end())
            points.push_back({colour, weight});
    // Heaviest first, ties by colour, so the result never depends on hashing order.
    std::sort(points.begin(), points.end(), [](const Weighted &a, const Weighted &b) {
        return a.weight != b.weight ? a.weight > b.weight : a.colour < b.colour;
    });

    // Seed the free slots with frequent colours far enough from what is already there.
    const std::size_t free = std::size_t(size) - fixed;
    // Centres leave out the transparent entry, so the keys occupy the first fixed - 1 places and
    // the free centres follow.
    std::vector<QRgb> centres(palette.m_colours.begin() + 1, palette.m_colours.end());
    // Each pass relaxes the spacing to fill slots still open. A colour exactly 400 away fails the
    // first pass and can enter in the second; the last takes any colour that is not yet a centre.
    for (int spacing : {400, 100, 0}) {
        for (const Weighted &p : points) {
            if (centres.size() - (fixed - 1) >= free)
                break;
            int best = std::numeric_limits<int>::max();
            for (QRgb c : centres)
                best = std::min(best, colourDistance(c, p.colour));
            if (best > spacing)
                centres.push_back(p.colour);
        }
    }

    // k-means: keys stay, free centres move to the weighted mean of their colours.
    const std::size_t keyCount = fixed - 1;
    for (int round = 0; round < 8 && centres.size() > keyCount; ++round) {
        std::vector<std::array<double, 4>> sums(centres.size(), {0, 0, 0, 0});
        for (const Weighted &p : points) {
            // Keys compete for colours too, and win ties by coming first. What they attract
            // therefore does not pull on the free centres.
            std::size_t bestIndex = 0;
            int best = std::numeric_limits<int>::max();
            for (std::size_t i = 0; i < centres.size(); ++i) {
                const int d = colourDistance(centres[i], p.colour);
                if (d < best) {
                    best = d;
                    bestIndex = i;
                }
            }
            auto &s = sums[bestIndex];
            const double w = double(p.weight);
            s[0] += qRed(p.colour) * w;
            s[1] += qGreen(p.colour) * w;
            s[2] += qBlue(p.colour) * w;
            s[3] += w;
        }
        for (std::size_t i = keyCount; i < centres.size(); ++i) {
            const auto &s = sums[i];
            // A centre that attracted nothing stays put, which also avoids dividing by zero.
            // Otherwise red 100 with weight 3 and red 200 with weight 1 average to 125.
            if (s[3] > 0)
                centres[i] =
                    qRgb(int(s[0] / s[3] + 0.5), int(s[1] / s[3] + 0.5), int(s[2] / s[3] + 0.5));
        }
    }
    // Rounded means can coincide with a key or with each other. Such duplicates are dropped, so
    // the palette may end up shorter than size.
    for (std::size_t i = keyCount; i < centres.size(); ++i) {
        if (std::find(palette.m_colours.begin(), palette.m_colours.end(), centres[i]) ==
            palette.m_colours.end())
            palette.m_colours.push_back(centres[i]);
    }
    return palette;
}

// The search starts at entry 1, so an opaque colour never maps to the transparent index; ties go
// to the lower index. Although const, a lookup of a new colour writes to m_cache.
std::uint8_t Palette::nearest(QRgb colour) const {
    const QRgb key = colour | 0xff000000u;
    if (const auto found = m_cache.find(key); found != m_cache.end())
        return found->second;
    std::uint8_t bestIndex = 1;
    int best = std::numeric_limits<int>::max();
    for (std::size_t i = 1; i < m_colours.size(); ++i) {
        const int d = colourDistance(m_colours[i], key);
        if (d < best) {
            best = d;
            bestIndex = std::uint8_t(i);
        }
    }
    m_cache.emplace(key, bestIndex);
    return bestIndex;
}

IndexedImage Palette::quantize(const QImage &premultiplied, QRgb outline) const {
    IndexedImage out;
    out.width = premultiplied.width();
    out.height = premultiplied.height();
    out.pixels.assign(std::size_t(out.width) * out.height, 0);
    QRgb last = 0;
    std::uint8_t lastIndex = 0;
    for (int y = 0; y < out.height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(premultiplied.constScanLine(y));
        for (int x = 0; x < out.width; ++x) {
            if (qAlpha(line[x]) < AlphaThreshold)
                continue;
            // A lastIndex of 0 means nothing has been looked up yet, because nearest() returns at
            // least 1. Repeated pixels reuse the previous answer without unpremultiplying again.
            if (line[x] != last || lastIndex == 0) {
                last = line[x];
                lastIndex = nearest(opaqueColour(line[x]));
            }
            out.at(x, y) = lastIndex;
        }
    }
    // An outline of 0 turns the rim off.
    if (outline == 0)
        return out;
    const std::uint8_t rim = nearest(outline);
    const IndexedImage source = out;
    // The picture's own border is not an edge: a body cut off by the frame stays open there.
    auto clear = [&source](int x, int y) {
        return x >= 0 && y >= 0 && x < source.width && y < source.height && source.at(x, y) == 0;
    };
    // The rim recolours opaque pixels that touch a transparent one above, below, left or right, so
    // the silhouette does not grow. A gap touching only diagonally does not count.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            if (source.at(x, y) != 0 &&
                (clear(x - 1, y) || clear(x + 1, y) || clear(x, y - 1) || clear(x, y + 1)))
                out.at(x, y) = rim;
    return out;
}

} // namespace tw::charbuild
