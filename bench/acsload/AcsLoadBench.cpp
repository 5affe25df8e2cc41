// SPDX-License-Identifier: GPL-3.0-or-later
// A 4 MB character whose frame sounds come in the codecs real characters use: opening it (the
// indexes only), loading it as the program does (the engine's definition, with every sound's
// length read from its header), drawing every frame, and decoding every sound. The sounds in
// other codecs are made with the ffmpeg command-line encoders; without them only PCM is used.

#include "host/agent/acs/AcsFile.h"
#include "host/agent/acs/AcsWriter.h"
#include "host/agent/view/AcsCharacterLoader.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

using namespace tw;
namespace fs = std::filesystem;

constexpr int Width = 200, Height = 160, Rate = 11025;

std::vector<std::uint8_t> pcmWave(const std::vector<std::int16_t> &samples) {
    std::vector<std::uint8_t> out;
    const auto u16 = [&](unsigned v) {
        out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const auto bytes = std::uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    u32(36 + bytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16), u16(1), u16(1), u32(Rate), u32(Rate * 2), u16(2), u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(bytes);
    for (std::int16_t s : samples)
        u16(std::uint16_t(s));
    return out;
}

std::vector<std::uint8_t> readAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The PCM sound re-encoded by ffmpeg with `codec`; empty when that cannot be done here.
std::vector<std::uint8_t> encoded(const std::vector<std::uint8_t> &pcm, const std::string &codec,
                                  const std::string &rate) {
    const fs::path dir = fs::temp_directory_path();
    const fs::path in = dir / "tumblewick-bench-in.wav", out = dir / "tumblewick-bench-out.wav";
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char *>(pcm.data()), std::streamsize(pcm.size()));
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + in.string() + "' -ar " +
                                rate + " -c:a " + codec + " '" + out.string() + "'";
    std::vector<std::uint8_t> bytes;
    if (std::system(command.c_str()) == 0)
        bytes = readAll(out);
    fs::remove(in);
    fs::remove(out);
    return bytes;
}

// 150 frames of a figure over busy texture, 40 animations of 10 frames, 20 one-second sounds
// in turn PCM, Microsoft ADPCM, IMA ADPCM, GSM 6.10 and MP3.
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
            frame.sound = f == 0 ? std::int16_t(a % 20) : -1;
            animation.frames.push_back(frame);
        }
        c.animations.push_back(std::move(animation));
    }
    const std::pair<const char *, const char *> codecs[] = {{"", ""},
                                                            {"adpcm_ms", "11025"},
                                                            {"adpcm_ima_wav", "11025"},
                                                            {"libgsm_ms", "8000"},
                                                            {"libmp3lame", "11025"}};
    for (int s = 0; s < 20; ++s) {
        std::vector<std::int16_t> samples(Rate);
        for (int i = 0; i < Rate; ++i)
            samples[std::size_t(i)] = std::int16_t(8000 * std::sin(i * 0.02 * (s + 3)));
        std::vector<std::uint8_t> wave = pcmWave(samples);
        const auto &[codec, rate] = codecs[s % 5];
        if (*codec)
            if (std::vector<std::uint8_t> other = encoded(wave, codec, rate); !other.empty())
                wave = std::move(other);
        c.sounds.push_back(std::move(wave));
    }
    return c;
}

const std::string &largeFile() {
    static const std::string path = [] {
        const auto p = fs::temp_directory_path() / "tumblewick-bench-codecs.acs";
        AcsWriter::writeFile(largeCharacter(), p.string());
        return p.string();
    }();
    return path;
}

void BM_Open(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(AcsFile::open(largeFile()));
    state.counters["bytes"] = double(fs::file_size(largeFile()));
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// What the program does on the main thread to load a character.
void BM_LoadAsTheProgramDoes(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(AcsCharacterLoader().load(largeFile()));
}
BENCHMARK(BM_LoadAsTheProgramDoes)->Unit(benchmark::kMillisecond);

void BM_DrawEveryFrame(benchmark::State &state) {
    for (auto _ : state) {
        const auto file = AcsFile::open(largeFile());
        AcsRgbaImage frame;
        for (const AcsAnimation &a : file->animations())
            for (std::size_t f = 0; f < a.frames.size(); ++f)
                file->composeFrame(a, f, std::nullopt, frame);
    }
}
BENCHMARK(BM_DrawEveryFrame)->Unit(benchmark::kMillisecond);

void BM_DecodeEverySound(benchmark::State &state) {
    std::size_t silent = 0, samples = 0;
    for (auto _ : state) {
        const auto file = AcsFile::open(largeFile());
        silent = samples = 0;
        for (std::size_t s = 0; s < file->soundCount(); ++s) {
            try {
                const AcsSound &sound = file->sound(s);
                samples += sound.samples.size();
                silent += sound.samples.empty();
            } catch (const std::exception &) {
                ++silent;
            }
        }
    }
    state.counters["silent"] = double(silent);
    state.counters["samples"] = double(samples);
}
BENCHMARK(BM_DecodeEverySound)->Unit(benchmark::kMillisecond);

} // namespace
