// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/acs/AcsCharacter.h"

#include "host/agent/acs/AcsBytes.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace tw {

namespace {

// Converts GUIDs to and from text, picks a character's localized entry, and turns tray icons into
// stored bitmaps and back. An icon goes from RGBA through a colour count, a 16-entry table and a
// mask to two DIBs written by writeDib; drawing it parses both with readDib and combines them. The
// two DIB helpers share the row padding and bit packing, so a change to one must be matched in the
// other. Unusable stored bitmaps raise AcsFormatError, while bad pixels given to the builder raise
// std::invalid_argument.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A headerless Windows DIB with a palette (1, 4 or 8 bits per pixel), rows bottom-up.
struct Dib {
    // The indices take one byte per pixel without row padding, whatever the stored depth. A value
    // may lie past the end of the table when the file stores a short one, so check it before
    // looking up a colour.
    int width = 0;
    int height = 0;
    std::vector<AcsColor> table;
    std::vector<std::uint8_t> indices; // top row first
};

// Applies both to reading and to building, so an icon built here is never too large to be read
// back.
constexpr int MaxIconSide = 256;

Dib readDib(std::span<const std::uint8_t> data, const char *what) {
    AcsByteReader in(data, what);
    const std::uint32_t headerSize = in.u32();
    const std::int32_t width = in.i32();
    const std::int32_t height = in.i32();
    in.u16(); // planes
    const std::uint16_t bits = in.u16();
    const std::uint32_t compression = in.u32();
    in.skip(12); // image size, resolution
    const std::uint32_t colorsUsed = in.u32();
    in.u32(); // important colours
    // The fields above are the first 40 bytes of the header. Rejecting smaller sizes keeps the
    // unsigned subtraction below from wrapping, and the skip passes over the rest of a longer
    // header.
    if (headerSize < 40 || headerSize > data.size())
        in.fail("has a bitmap header of " + std::to_string(headerSize) + " bytes");
    in.skip(headerSize - 40);
    // A negative height marks rows stored top first. Negating in 64 bits avoids overflow on the
    // smallest value, which is then refused by the range check.
    const std::int32_t rows = height < 0 ? -std::int64_t(height) : height;
    if (width <= 0 || width > MaxIconSide || rows <= 0 || rows > MaxIconSide)
        in.fail("is " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels, which no icon is");
    if ((bits != 1 && bits != 4 && bits != 8) || compression != 0)
        in.fail("has " + std::to_string(bits) + " bits per pixel (compression " +
                std::to_string(compression) + "), which icons here do not use");
    // A zero count means the full palette for the depth: 2, 16 or 256 entries.
    const std::uint32_t entries = colorsUsed ? colorsUsed : (1u << bits);
    in.checkCount(entries, 4, "colours");
    Dib dib;
    dib.width = width;
    dib.height = rows;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const auto c = in.bytes(4);
        // Entries are stored as blue, green, red and an unused byte, hence the reversed order.
        dib.table.push_back({c[2], c[1], c[0]});
    }
    // Rows are padded to whole 32-bit words: 33 pixels at 1 bit give (33 + 31) / 32 = 2 words, or
    // 8 bytes.
    const std::size_t stride = ((std::size_t(width) * bits + 31) / 32) * 4;
    const auto pixels = in.bytes(stride * std::size_t(rows));
    dib.indices.resize(std::size_t(width) * std::size_t(rows));
    for (int y = 0; y < rows; ++y) {
        // For a bottom-up image of 16 rows, output row 0 comes from stored row 15.
        const int stored = height < 0 ? y : rows - 1 - y;
        const std::uint8_t *row = pixels.data() + stride * std::size_t(stored);
        for (int x = 0; x < width; ++x) {
            const std::size_t bit = std::size_t(x) * bits;
            const unsigned byte = row[bit / 8];
            // The leftmost pixel sits in the highest bits. At 4 bits a byte of 0xA7 gives 0xA for
            // x = 0 (shift 4) and 7 for x = 1 (shift 0).
            const unsigned value = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            dib.indices[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                static_cast<std::uint8_t>(value);
        }
    }
    return dib;
}

// Expects width * height indices, top row first, each small enough for the given bits; a larger
// value would spill into its neighbours' bits.
std::vector<std::uint8_t> writeDib(int width, int height, int bits,
                                   const std::vector<AcsColor> &table,
                                   const std::vector<std::uint8_t> &indices) {
    const std::size_t stride = ((std::size_t(width) * std::size_t(bits) + 31) / 32) * 4;
    AcsByteWriter out;
    out.u32(40);
    out.i32(width);
    out.i32(height);
    out.u16(1);
    out.u16(static_cast<std::uint16_t>(bits));
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(stride * std::size_t(height)));
    out.u32(0);
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(table.size()));
    out.u32(0);
    for (const AcsColor &c : table) {
        out.u8(c.b);
        out.u8(c.g);
        out.u8(c.r);
        out.u8(0);
    }
    // The positive height in the header promises bottom-up rows, so the last row is written first.
    // Each row starts zeroed because pixels are ORed in and the padding must stay 0.
    for (int y = height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < width; ++x) {
            const std::size_t bit = std::size_t(x) * std::size_t(bits);
            const unsigned value = indices[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            row[bit / 8] |= static_cast<std::uint8_t>(value << (8 - bits - int(bit % 8)));
        }
        out.bytes(row);
    }
    return std::move(out.data());
}

} // namespace

std::string AcsGuid::toString() const {
    // The text is 38 characters plus the terminating zero, which fits in 40.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  data1, data2, data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5],
                  data4[6], data4[7]);
    return buffer;
}

std::optional<AcsGuid> AcsGuid::fromString(std::string_view text) {
    // Braces are dropped only as a pair around a text of the right length; one with a single brace
    // fails the length check that follows.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36)
        return std::nullopt;
    std::vector<int> digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            continue;
        }
        const int v = hexValue(text[i]);
        if (v < 0)
            return std::nullopt;
        digits.push_back(v);
    }
    // Works on the 32 digits left once the dashes are gone, so data4[1] comes from digits 18 and
    // 19.
    const auto take = [&](std::size_t from, std::size_t count) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < count; ++i)
            v = (v << 4) | std::uint32_t(digits[from + i]);
        return v;
    };
    AcsGuid g;
    g.data1 = take(0, 8);
    g.data2 = static_cast<std::uint16_t>(take(8, 4));
    g.data3 = static_cast<std::uint16_t>(take(12, 4));
    for (std::size_t i = 0; i < 8; ++i)
        g.data4[i] = static_cast<std::uint8_t>(take(16 + 2 * i, 2));
    return g;
}

// The pointer leads into the localized list, so changing that list can invalidate it.
const AcsLocalized *AcsCharacterInfo::localizedFor(std::uint16_t language) const {
    if (localized.empty())
        return nullptr;
    const auto find = [&](auto &&match) -> const AcsLocalized * {
        auto it = std::find_if(localized.begin(), localized.end(), match);
        return it == localized.end() ? nullptr : &*it;
    };
    // The low 10 bits hold the primary language: 0x0409 and 0x0809 both give 0x009, so a request
    // for 0x0809 can be met by an entry for 0x0409.
    const auto primary = [](std::uint16_t id) { return id & 0x3FF; };
    if (auto *exact = find([&](const AcsLocalized &l) { return l.language == language; }))
        return exact;
    if (auto *same =
            find([&](const AcsLocalized &l) { return primary(l.language) == primary(language); }))
        return same;
    if (auto *english = find([&](const AcsLocalized &l) { return primary(l.language) == 0x09; }))
        return english;
    return &localized.front();
}

AcsTrayIcon AcsTrayIcon::fromRgba(int width, int height, const std::vector<std::uint8_t> &rgba) {
    if (width <= 0 || height <= 0 || width > MaxIconSide || height > MaxIconSide ||
        rgba.size() != std::size_t(width) * std::size_t(height) * 4)
        throw std::invalid_argument("tray icon size does not match its pixels");
    const std::size_t count = std::size_t(width) * std::size_t(height);
    // Black first: transparent pixels use it so the colour image leaves the background alone.
    std::map<std::uint32_t, std::size_t> uses;
    // Counts opaque pixels only, keyed by colour as 0xRRGGBB, so that hidden colours take no table
    // slots.
    for (std::size_t i = 0; i < count; ++i)
        if (rgba[4 * i + 3] >= 128)
            ++uses[(std::uint32_t(rgba[4 * i]) << 16) | (std::uint32_t(rgba[4 * i + 1]) << 8) |
                   rgba[4 * i + 2]];
    std::vector<std::pair<std::size_t, std::uint32_t>> byUse;
    // Black already owns slot 0 and is left out here. The map yields colours in ascending order
    // and the stable sort keeps that order among equal counts, so the same pixels give the same
    // table.
    for (const auto &[color, n] : uses)
        if (color != 0)
            byUse.emplace_back(n, color);
    std::stable_sort(byUse.begin(), byUse.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<AcsColor> table{{0, 0, 0}};
    // With black in slot 0, at most 15 further colours fit.
    for (std::size_t i = 0; i < byUse.size() && table.size() < 16; ++i) {
        const std::uint32_t c = byUse[i].second;
        table.push_back({std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
    }
    // Unused slots are filled with black. They never win the search below, because only a strictly
    // smaller distance replaces an earlier match.
    table.resize(16);

    std::vector<std::uint8_t> mask(count), color(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (rgba[4 * i + 3] < 128) {
            // The colour index stays 0, which is the black slot.
            mask[i] = 1;
            continue;
        }
        int best = 0;
        long bestDistance = -1;
        for (std::size_t t = 0; t < table.size(); ++t) {
            const long dr = long(rgba[4 * i]) - table[t].r;
            const long dg = long(rgba[4 * i + 1]) - table[t].g;
            const long db = long(rgba[4 * i + 2]) - table[t].b;
            // Squared RGB distance; a colour that is in the table gets 0 and so keeps its exact
            // value.
            const long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance)
                best = int(t), bestDistance = d;
        }
        color[i] = static_cast<std::uint8_t>(best);
    }
    AcsTrayIcon icon;
    // Mask value 1 is transparent, matching the test in toRgba().
    icon.mask = writeDib(width, height, 1, {{0, 0, 0}, {255, 255, 255}}, mask);
    icon.color = writeDib(width, height, 4, table, color);
    return icon;
}

AcsRgbaImage AcsTrayIcon::toRgba() const {
    const Dib m = readDib(mask, "tray icon mask");
    const Dib c = readDib(color, "tray icon image");
    if (m.width != c.width || m.height != c.height)
        throw AcsFormatError("tray icon mask and image differ in size");
    AcsRgbaImage out;
    out.width = c.width;
    out.height = c.height;
    // The zero fill leaves masked pixels fully transparent. The others get alpha 255, so their
    // colours are already valid as premultiplied values.
    out.pixels.resize(std::size_t(c.width) * std::size_t(c.height) * 4);
    for (std::size_t i = 0; i < c.indices.size(); ++i) {
        if (m.indices[i] != 0)
            continue; // the AND mask keeps the background here
        // An index past a short colour table draws black instead of reading outside it.
        const AcsColor col = c.indices[i] < c.table.size() ? c.table[c.indices[i]] : AcsColor{};
        out.pixels[4 * i] = col.r;
        out.pixels[4 * i + 1] = col.g;
        out.pixels[4 * i + 2] = col.b;
        out.pixels[4 * i + 3] = 255;
    }
    return out;
}

} // namespace tw
