// SPDX-License-Identifier: GPL-3.0-or-later
// Character files: opening (indexes only), decoding everything, drawing a frame and writing,
// on a generated character of over 4 MB, and on the shipped characters when they are built.

#include "host/agent/acs/AcsFile.h"
#include "host/agent/acs/AcsWriter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace {

using namespace tw;

constexpr int Width = 200, Height = 160;

// 150 frames of a figure over busy, poorly compressible texture, 40 animations of 10 frames,
// 10 one-second sounds.
AcsCharacter largeCharacter() {
    AcsCharacter c;
    c.info.width = Width;
    c.info.height = Height;
    c.info.transparentIndex = 0;
    for (int i = 0; i < 256; ++i)
        c.info.palette.push_back({std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(255 - i)});
    c.info.localized = {{0x0409, "Large", "A generated character", ""}};
    std::mt19937 random(11);
    for (int n = 0; n < 150; ++n) {
        AcsImage image;
        image.width = Width;
        image.height = Height;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const int dx = x - Width / 2, dy = y - Height / 2;
                const bool inside = dx * dx / 2 + dy * dy < 70 * 70 + n * 10;
                image.pixels.push_back(!inside ? 0 : std::uint8_t(1 + random() % 200));
            }
        c.images.push_back(std::move(image));
    }
    for (int a = 0; a < 40; ++a) {
        AcsAnimation animation{"Animation" + std::to_string(a), AcsTransition::None, "", {}};
        for (int f = 0; f < 10; ++f) {
            AcsFrame frame;
            frame.images = {{std::uint32_t((a * 10 + f) % 150), 0, 0}};
            frame.sound = f == 0 ? std::int16_t(a % 10) : -1;
            animation.frames.push_back(frame);
        }
        c.animations.push_back(std::move(animation));
    }
    for (int s = 0; s < 10; ++s) {
        std::vector<std::uint8_t> wave{'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W',  'A', 'V',
                                       'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,    1,   0,
                                       1,   0,   0x11, 0x2B, 0,   0,   0x22, 0x56, 0,    0,   2,
                                       0,   16,  0,    'd',  'a', 't', 'a',  0x22, 0x56, 0,   0};
        for (int i = 0; i < 11025; ++i) {
            const auto v = static_cast<std::uint16_t>((i * (s + 3)) % 8000);
            wave.push_back(std::uint8_t(v));
            wave.push_back(std::uint8_t(v >> 8));
        }
        const auto riff = static_cast<std::uint32_t>(wave.size() - 8);
        for (int i = 0; i < 4; ++i)
            wave[std::size_t(4 + i)] = std::uint8_t(riff >> (8 * i));
        c.sounds.push_back(std::move(wave));
    }
    return c;
}

const std::string &largeFile() {
    static const std::string path = [] {
        const auto p = std::filesystem::temp_directory_path() / "tumblewick-bench-large.acs";
        AcsWriter::writeFile(largeCharacter(), p.string());
        return p.string();
    }();
    return path;
}

void openFile(benchmark::State &state, const std::string &path) {
    for (auto _ : state)
        benchmark::DoNotOptimize(AcsFile::open(path));
    state.counters["bytes"] = double(std::filesystem::file_size(path));
}

void decodeEverything(benchmark::State &state, const std::string &path) {
    for (auto _ : state)
        AcsFile::open(path)->verify();
}

void drawFrame(benchmark::State &state, const std::string &path) {
    const auto file = AcsFile::open(path);
    const AcsAnimation *animation = nullptr;
    for (const AcsAnimation &a : file->animations())
        if (!a.frames.empty() && !a.frames[0].images.empty()) {
            animation = &a;
            break;
        }
    if (!animation) {
        state.SkipWithError("no frame with images");
        return;
    }
    AcsRgbaImage frame;
    file->composeFrame(*animation, 0, std::nullopt, frame); // decoded and kept
    for (auto _ : state)
        file->composeFrame(*animation, 0, std::nullopt, frame);
}

void BM_OpenLarge(benchmark::State &state) {
    openFile(state, largeFile());
}
BENCHMARK(BM_OpenLarge)->Unit(benchmark::kMillisecond);

void BM_DecodeEverythingLarge(benchmark::State &state) {
    decodeEverything(state, largeFile());
}
BENCHMARK(BM_DecodeEverythingLarge)->Unit(benchmark::kMillisecond);

void BM_DrawFrameLarge(benchmark::State &state) {
    drawFrame(state, largeFile());
}
BENCHMARK(BM_DrawFrameLarge)->Unit(benchmark::kMicrosecond);

void BM_WriteLarge(benchmark::State &state) {
    const AcsCharacter c = largeCharacter();
    for (auto _ : state)
        benchmark::DoNotOptimize(AcsWriter::write(c));
}
BENCHMARK(BM_WriteLarge)->Unit(benchmark::kMillisecond);

// The shipped characters, once tools/charbuild has built them.
const int shippedRegistered = [] {
    const std::filesystem::path chars = std::filesystem::path(TW_DATA_OUT) / "Chars";
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(chars, ec)) {
        if (entry.path().extension() != ".acs")
            continue;
        const std::string path = entry.path().string();
        const std::string name = entry.path().stem().string();
        benchmark::RegisterBenchmark(("BM_Open/" + name).c_str(), openFile, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DecodeEverything/" + name).c_str(), decodeEverything,
                                     path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DrawFrame/" + name).c_str(), drawFrame, path)
            ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}();

} // namespace
