// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/acs/AcsCompression.h"
#include "host/agent/acs/AcsBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace tw;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Assembles a stream by hand, bit by bit as the format defines it, independent of the encoder.
class Stream {
public:
    Stream &bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            m_bits.push_back((value >> i) & 1u);
        return *this;
    }
    Stream &literal(std::uint8_t b) { return bits(0, 1).bits(b, 8); }
    Stream &ones(int count) { return bits((1u << count) - 1, count); }
    // A back-reference in class k (0..3) with field value v and length code (n, w).
    Stream &match(int k, std::uint32_t v, int n, std::uint32_t w) {
        const int widths[] = {6, 9, 12, 20};
        bits(1, 1).ones(k);
        if (k < 3)
            bits(0, 1);
        return bits(v, widths[k]).ones(n).bits(0, 1).bits(w, n);
    }
    // The encoder's ending: ones to the byte's end, then six 0xFF.
    Bytes finish(bool endMarker = true) const {
        Bytes out{0x00};
        for (std::size_t i = 0; i < m_bits.size(); i += 8) {
            std::uint8_t b = 0;
            for (std::size_t j = 0; j < 8; ++j)
                b |= std::uint8_t((i + j < m_bits.size() ? m_bits[i + j] : endMarker) << j);
            out.push_back(b);
        }
        if (endMarker)
            out.insert(out.end(), 6, 0xFF);
        return out;
    }

private:
    std::vector<unsigned> m_bits;
};

Bytes copyBack(Bytes out, std::size_t distance, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(out[out.size() - distance]);
    return out;
}

Bytes counting(std::size_t n) {
    Bytes out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(static_cast<std::uint8_t>(i * 7 + i / 256));
    return out;
}

Stream literals(const Bytes &bytes) {
    Stream s;
    for (std::uint8_t b : bytes)
        s.literal(b);
    return s;
}

} // namespace

TEST(AcsCompression, DecodesThePublishedVector) {
    const Bytes stream{0x00, 0x40, 0x00, 0x04, 0x10, 0xD0, 0x90, 0x80, 0x42, 0xED,
                       0x98, 0x01, 0xB7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes expected{0x20, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0xA8, 0, 0, 0};
    expected.resize(32, 0);
    EXPECT_EQ(AcsCompression::decompress(stream, 32), expected);
}

TEST(AcsCompression, DecodesEachDistanceClassAndLengthCode) {
    struct Case {
        const char *name;
        Bytes prefix; // sent as literals
        int k;
        std::uint32_t field;
        int n;
        std::uint32_t w;
        std::size_t distance;
        std::size_t length;
    };
    const std::vector<Case> cases{
        {"run of one byte, shortest length", {'A'}, 0, 0, 0, 0, 1, 2},
        {"overlapping copy, longest length", {'A', 'B'}, 0, 1, 11, 2047, 2, 4096},
        {"nine-bit distances start at 65", counting(65), 1, 0, 0, 0, 65, 2},
        {"twelve-bit distances start at 577", counting(600), 2, 23, 1, 0, 600, 3},
        {"twenty-bit distances add one to the length", counting(4673), 3, 0, 0, 0, 4673, 3},
        {"twenty-bit class reaches 4097", counting(5000), 3, 327, 11, 2047, 5000, 4097},
        {"length code n=3", counting(70), 1, 5, 3, 6, 70, 2 + 7 + 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Stream s = literals(c.prefix);
        s.match(c.k, c.field, c.n, c.w);
        const Bytes expected = copyBack(c.prefix, c.distance, c.length);
        EXPECT_EQ(AcsCompression::decompress(s.finish(), expected.size()), expected);
    }
}

TEST(AcsCompression, RejectsCorruptStreams) {
    struct Case {
        const char *name;
        Bytes stream;
        std::size_t expected;
        const char *message;
    };
    const std::vector<Case> cases{
        {"a twelfth length bit",
         Stream().literal('A').bits(1, 1).bits(0, 1).bits(0, 6).ones(12).bits(0, 1).finish(), 100,
         "longer than the format allows"},
        {"a distance before the start", Stream().literal('A').match(0, 1, 0, 0).finish(), 3,
         "refers 2 bytes back when only 1"},
        {"no end marker and too few bytes", Stream().literal('A').finish(false), 2,
         "ends before its end marker"},
        {"an end marker before the expected size", Stream().literal('A').finish(), 5,
         "ends after 1 of 5 bytes"},
        {"no leading zero byte", Bytes{0x01, 0xFF, 0xFF}, 1, "does not start with its 0 byte"},
        {"an empty stream", Bytes{}, 1, "does not start with its 0 byte"},
        {"a claimed size the data cannot hold", Stream().literal('A').finish(), 50'000'000,
         "cannot hold"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            AcsCompression::decompress(c.stream, c.expected);
            ADD_FAILURE() << "no error";
        } catch (const AcsFormatError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Some authoring tools wrote images whose streams decode a few bytes past the declared size:
// the declared bytes are kept and the surplus is never read.
TEST(AcsCompression, CutsStreamsThatDecodeLongerThanDeclared) {
    struct Case {
        const char *name;
        Bytes stream;
        std::size_t expected;
        Bytes decoded;
    };
    const std::vector<Case> cases{
        {"a match crossing the declared end",
         Stream().literal('A').match(0, 0, 2, 0).finish(),
         3,
         {'A', 'A', 'A'}},
        {"literals after the declared end", literals({'A', 'B', 'C', 'D'}).finish(), 2, {'A', 'B'}},
        {"surplus and no end marker", literals({'A', 'B', 'C'}).finish(false), 2, {'A', 'B'}},
        {"a corrupt match after the declared end",
         Stream().literal('A').literal('B').match(3, 99, 0, 0).finish(),
         2,
         {'A', 'B'}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AcsCompression::decompress(c.stream, c.expected), c.decoded);
    }
}

TEST(AcsCompression, RoundTripsAndCompresses) {
    std::mt19937 random(7);
    const auto noise = [&](std::size_t n) {
        Bytes out(n);
        for (auto &b : out)
            b = static_cast<std::uint8_t>(random());
        return out;
    };
    struct Case {
        const char *name;
        std::function<Bytes()> make;
        double maxRatio; // compressed size / input size the encoder must reach
    };
    const std::vector<Case> cases{
        {"empty", [] { return Bytes{}; }, 100},
        {"one byte", [] { return Bytes{42}; }, 100},
        {"zeros", [] { return Bytes(100'000, 0); }, 0.01},
        {"noise", [&] { return noise(20'000); }, 1.13},
        {"runs",
         [&] {
             Bytes out;
             while (out.size() < 50'000)
                 out.insert(out.end(), random() % 300 + 1, static_cast<std::uint8_t>(random() % 4));
             return out;
         },
         0.15},
        {"repeated rows with changes",
         [&] {
             Bytes row = noise(128), out;
             for (int y = 0; y < 128; ++y) {
                 row[random() % 128] = static_cast<std::uint8_t>(random());
                 out.insert(out.end(), row.begin(), row.end());
             }
             return out;
         },
         0.2},
        {"far repeats need the twenty-bit class",
         [&] {
             Bytes a = noise(6000), out = a;
             Bytes b = noise(3000);
             out.insert(out.end(), b.begin(), b.end());
             out.insert(out.end(), a.begin(), a.end());
             return out;
         },
         0.75},
        {"longest matches",
         [&] {
             Bytes out = noise(5000);
             for (int i = 0; i < 3; ++i)
                 out.insert(out.end(), out.end() - 4097, out.end());
             return out;
         },
         0.4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes input = c.make();
        const Bytes packed = AcsCompression::compress(input);
        const Bytes literal = AcsCompression::compress(input, AcsCompression::Mode::LiteralsOnly);
        EXPECT_EQ(AcsCompression::decompress(packed, input.size()), input);
        EXPECT_EQ(AcsCompression::decompress(literal, input.size()), input);
        for (const Bytes *stream : {&packed, &literal}) {
            ASSERT_GE(stream->size(), 7u);
            EXPECT_EQ(stream->front(), 0x00);
            EXPECT_EQ(Bytes(stream->end() - 6, stream->end()), Bytes(6, 0xFF));
        }
        EXPECT_LE(packed.size(), literal.size());
        if (input.size() > 100) {
            EXPECT_LT(double(packed.size()), c.maxRatio * double(input.size()));
        }
    }
}
