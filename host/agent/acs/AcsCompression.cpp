// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/acs/AcsCompression.h"

#include "host/agent/acs/AcsBytes.h"

#include <algorithm>
#include <array>
#include <string>

namespace tw::AcsCompression {

namespace {

// Distance classes: k leading 1-bits select the field width and the base added to it.
constexpr std::array<int, 4> FieldBits{6, 9, 12, 20};
constexpr std::array<std::uint32_t, 4> DistanceBase{1, 65, 577, 4673};
constexpr std::uint32_t EndMarker = 0xFFFFF;
constexpr std::size_t MaxDistance = DistanceBase[3] + EndMarker - 1;
constexpr int MaxLengthBits = 11;

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> data) : m_data(data) {}

    unsigned bit() {
        if (m_bit >= m_data.size() * 8)
            throw AcsFormatError("compressed data ends before its end marker");
        const unsigned b = (m_data[m_bit / 8] >> (m_bit % 8)) & 1u;
        ++m_bit;
        return b;
    }
    std::uint32_t bits(int count) {
        std::uint32_t v = 0;
        for (int i = 0; i < count; ++i)
            v |= std::uint32_t(bit()) << i;
        return v;
    }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_bit = 0;
};

class BitWriter {
public:
    BitWriter() { m_out.push_back(0x00); }
    void bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if (m_used == 0)
                m_out.push_back(0);
            m_out.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << m_used);
            m_used = (m_used + 1) % 8;
        }
    }
    std::vector<std::uint8_t> finish() {
        // Ones fill the last byte, then six 0xFF bytes hold the end marker.
        if (m_used != 0)
            m_out.back() |= static_cast<std::uint8_t>(0xFF << m_used);
        m_out.insert(m_out.end(), 6, 0xFF);
        return std::move(m_out);
    }

private:
    std::vector<std::uint8_t> m_out;
    int m_used = 0; // bits used in the last byte
};

int distanceClass(std::size_t distance) {
    return distance < DistanceBase[1]   ? 0
           : distance < DistanceBase[2] ? 1
           : distance < DistanceBase[3] ? 2
                                        : 3;
}

std::size_t minLength(std::size_t distance) {
    return distanceClass(distance) == 3 ? 3 : 2;
}
std::size_t maxLength(std::size_t distance) {
    return distanceClass(distance) == 3 ? 4097 : 4096;
}

int lengthBits(std::size_t lengthCode) {
    int n = 0;
    while ((std::size_t(2) << n) - 1 <= lengthCode)
        ++n;
    return n;
}

// Bits a match costs, for comparing candidates.
std::size_t matchCost(std::size_t distance, std::size_t length) {
    const int k = distanceClass(distance);
    return 1 + std::size_t(k < 3 ? k + 1 : 3) + std::size_t(FieldBits[std::size_t(k)]) +
           2 * std::size_t(lengthBits(length - minLength(distance))) + 1;
}

void putMatch(BitWriter &out, std::size_t distance, std::size_t length) {
    const int k = distanceClass(distance);
    out.bits(1, 1);
    out.bits((1u << k) - 1, k); // k ones
    if (k < 3)
        out.bits(0, 1);
    out.bits(static_cast<std::uint32_t>(distance - DistanceBase[std::size_t(k)]),
             FieldBits[std::size_t(k)]);
    const std::size_t code = length - minLength(distance);
    const int n = lengthBits(code);
    out.bits((1u << n) - 1, n);
    out.bits(0, 1);
    out.bits(static_cast<std::uint32_t>(code - ((std::size_t(1) << n) - 1)), n);
}

struct Match {
    std::size_t distance = 0;
    std::size_t length = 0;
};

// Hash chains over 3-byte prefixes, plus a direct look at short distances for 2-byte matches.
class Matcher {
public:
    // The table grows with the input, so small inputs (regions) set up quickly.
    explicit Matcher(std::span<const std::uint8_t> data)
        : m_data(data), m_hashBits(hashBitsFor(data.size())),
          m_head(std::size_t(1) << m_hashBits, None), m_prev(data.size(), None) {}

    void insert(std::size_t pos) {
        if (pos + 3 > m_data.size())
            return;
        const std::size_t h = hash(pos);
        m_prev[pos] = m_head[h];
        m_head[h] = pos;
    }

    Match find(std::size_t pos) const {
        Match best;
        const std::size_t left = m_data.size() - pos;
        if (left < 2)
            return best;
        if (left >= 3) {
            std::size_t candidate = m_head[hash(pos)];
            for (int depth = 0; candidate != None && depth < MaxChain;
                 ++depth, candidate = m_prev[candidate]) {
                const std::size_t distance = pos - candidate;
                if (distance > MaxDistance)
                    break;
                const std::size_t limit = std::min(left, maxLength(distance));
                if (best.length >= limit ||
                    m_data[candidate + best.length] != m_data[pos + best.length])
                    continue;
                std::size_t length = 0;
                while (length < limit && m_data[candidate + length] == m_data[pos + length])
                    ++length;
                if (length < minLength(distance))
                    continue;
                if (length > best.length ||
                    (length == best.length &&
                     matchCost(distance, length) < matchCost(best.distance, best.length)))
                    best = {distance, length};
                if (length >= NiceLength || length == limit)
                    break;
            }
        }
        if (best.length < 2) {
            for (std::size_t distance = 1; distance <= std::min<std::size_t>(pos, 64); ++distance)
                if (m_data[pos - distance] == m_data[pos] &&
                    m_data[pos - distance + 1] == m_data[pos + 1])
                    return {distance, 2};
        }
        return best;
    }

private:
    static constexpr std::size_t None = ~std::size_t(0);
    static constexpr int MaxChain = 32;
    // A match this long is taken without looking further: longer ones save little more.
    static constexpr std::size_t NiceLength = 256;

    std::size_t hash(std::size_t pos) const {
        const std::uint32_t v = std::uint32_t(m_data[pos]) | (std::uint32_t(m_data[pos + 1]) << 8) |
                                (std::uint32_t(m_data[pos + 2]) << 16);
        return (v * 2654435761u) >> (32 - m_hashBits);
    }
    static int hashBitsFor(std::size_t size) {
        int bits = 8;
        while (bits < 16 && (std::size_t(1) << bits) < size)
            ++bits;
        return bits;
    }

    std::span<const std::uint8_t> m_data;
    int m_hashBits;
    std::vector<std::size_t> m_head;
    std::vector<std::size_t> m_prev;
};

// Matches at least this long are taken at once, without looking one byte ahead.
constexpr std::size_t LazyLimit = 32;

// Bits saved by a match over sending its bytes as literals.
long savings(const Match &m) {
    return m.length < 2 ? 0 : long(9 * m.length) - long(matchCost(m.distance, m.length));
}

} // namespace

std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> input,
                                     std::size_t expectedSize) {
    if (input.empty() || input[0] != 0x00)
        throw AcsFormatError("compressed data does not start with its 0 byte");
    if (expectedSize / MaxExpansion > input.size())
        throw AcsFormatError("compressed data of " + std::to_string(input.size()) +
                             " bytes cannot hold the " + std::to_string(expectedSize) +
                             " bytes it should decode to");
    std::vector<std::uint8_t> out;
    out.reserve(expectedSize);
    BitReader in(input.subspan(1));
    while (out.size() < expectedSize) {
        if (in.bit() == 0) {
            out.push_back(static_cast<std::uint8_t>(in.bits(8)));
            continue;
        }
        int k = 0;
        while (k < 3 && in.bit() == 1)
            ++k;
        const std::uint32_t field = in.bits(FieldBits[std::size_t(k)]);
        if (k == 3 && field == EndMarker)
            break;
        const std::size_t distance = field + DistanceBase[std::size_t(k)];
        int n = 0;
        while (in.bit() == 1)
            if (++n > MaxLengthBits)
                throw AcsFormatError(
                    "compressed data has a match length longer than the format allows");
        const std::size_t length = (k == 3 ? 3 : 2) + ((std::size_t(1) << n) - 1) + in.bits(n);
        if (distance > out.size())
            throw AcsFormatError("compressed data refers " + std::to_string(distance) +
                                 " bytes back when only " + std::to_string(out.size()) +
                                 " have been decoded");
        // Some authoring tools wrote streams that decode a few bytes past the declared size;
        // the original platform drew them from the declared bytes, and so do we.
        const std::size_t copied = std::min(length, expectedSize - out.size());
        // Byte by byte: the source may overlap what is being written (runs).
        std::size_t from = out.size() - distance;
        for (std::size_t i = 0; i < copied; ++i)
            out.push_back(out[from + i]);
    }
    if (out.size() < expectedSize)
        throw AcsFormatError("compressed data ends after " + std::to_string(out.size()) + " of " +
                             std::to_string(expectedSize) + " bytes");
    return out;
}

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> input, Mode mode) {
    BitWriter out;
    if (mode == Mode::LiteralsOnly) {
        for (std::uint8_t b : input) {
            out.bits(0, 1);
            out.bits(b, 8);
        }
        return out.finish();
    }
    Matcher matcher(input);
    std::size_t pos = 0;
    Match pending = input.empty() ? Match{} : matcher.find(0);
    while (pos < input.size()) {
        Match current = pending;
        matcher.insert(pos);
        if (savings(current) > 0 && current.length < LazyLimit && pos + 1 < input.size()) {
            // One step of look-ahead: a better match starting at the next byte wins.
            const Match next = matcher.find(pos + 1);
            if (savings(next) > savings(current) + 9) {
                out.bits(0, 1);
                out.bits(input[pos], 8);
                ++pos;
                pending = next;
                continue;
            }
        }
        if (savings(current) > 0) {
            putMatch(out, current.distance, current.length);
            for (std::size_t i = 1; i < current.length; ++i)
                matcher.insert(pos + i);
            pos += current.length;
        } else {
            out.bits(0, 1);
            out.bits(input[pos], 8);
            ++pos;
        }
        pending = pos < input.size() ? matcher.find(pos) : Match{};
    }
    return out.finish();
}

} // namespace tw::AcsCompression
