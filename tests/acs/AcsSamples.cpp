// SPDX-License-Identifier: GPL-3.0-or-later
#include "AcsSamples.h"

#include "host/agent/acs/AcsWriter.h"

#include <cmath>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace tw::AcsSamples {

namespace {
constexpr std::uint8_t Clear = 10; // the transparent index, the editor's default

AcsFrame frame(std::vector<AcsFrameImage> images, std::uint16_t duration = 10) {
    AcsFrame f;
    f.images = std::move(images);
    f.duration = duration;
    return f;
}
} // namespace

std::vector<std::uint8_t> pcmWave(const std::vector<std::int16_t> &samples, int rate,
                                  int channels) {
    std::vector<std::uint8_t> out;
    const auto u16 = [&](unsigned v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const auto tag = [&](const char *t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(t[i]));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    tag("RIFF");
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(unsigned(channels));
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate * channels * 2));
    u16(unsigned(channels * 2));
    u16(16);
    tag("data");
    u32(dataBytes);
    for (std::int16_t s : samples)
        u16(static_cast<std::uint16_t>(s));
    return out;
}

std::vector<std::uint8_t> ffmpegWave(const std::vector<std::int16_t> &samples, int inRate,
                                     const std::string &codec, int rate, std::string *error) {
    namespace fs = std::filesystem;
    static int serial = 0;
    const std::string stem =
        "acs-ffmpeg-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    const fs::path in = fs::temp_directory_path() / (stem + "-in.wav");
    const fs::path out = fs::temp_directory_path() / (stem + "-out.wav");
    const fs::path log = fs::temp_directory_path() / (stem + ".log");
    const std::vector<std::uint8_t> pcm = pcmWave(samples, inRate);
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char *>(pcm.data()), std::streamsize(pcm.size()));
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" +
                                in.string() + "' -ar " + std::to_string(rate) + " " + codec + " '" +
                                out.string() + "' 2>'" + log.string() + "'";
    std::vector<std::uint8_t> bytes;
    if (std::system(command.c_str()) == 0) {
        std::ifstream read(out, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(read), std::istreambuf_iterator<char>());
    } else if (error) {
        std::ifstream read(log);
        *error =
            "ffmpeg " + codec + " failed: " +
            std::string(std::istreambuf_iterator<char>(read), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    fs::remove(in, ignored);
    fs::remove(out, ignored);
    fs::remove(log, ignored);
    return bytes;
}

std::vector<std::uint8_t> codedWave(std::uint16_t tag, int channels, int rate,
                                    std::uint32_t bytesPerSecond, std::uint16_t blockAlign,
                                    std::uint16_t bitsPerSample,
                                    const std::vector<std::uint8_t> &extra,
                                    const std::vector<std::uint8_t> &data) {
    std::vector<std::uint8_t> out;
    const auto u16 = [&](unsigned v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const auto tagOf = [&](const char *t) { out.insert(out.end(), t, t + 4); };
    const auto fmtSize = static_cast<std::uint32_t>(18 + extra.size());
    tagOf("RIFF");
    u32(0); // patched below
    tagOf("WAVE");
    tagOf("fmt ");
    u32(fmtSize);
    u16(tag);
    u16(unsigned(channels));
    u32(std::uint32_t(rate));
    u32(bytesPerSecond);
    u16(blockAlign);
    u16(bitsPerSample);
    u16(unsigned(extra.size()));
    out.insert(out.end(), extra.begin(), extra.end());
    if (fmtSize & 1)
        out.push_back(0);
    tagOf("data");
    u32(static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    const auto riff = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[std::size_t(4 + i)] = std::uint8_t(riff >> (8 * i));
    return out;
}

AcsCharacter character(const Options &options) {
    AcsCharacter c;
    AcsCharacterInfo &info = c.info;
    info.guid = *AcsGuid::fromString("{6F1D2B60-0C11-4E57-9A8B-1C2D3E4F5A6B}");
    info.width = 24;
    info.height = 16;
    info.transparentIndex = Clear;
    info.standardAnimationSet = true;
    info.balloonSizeToText = true;
    info.balloonAutoPace = false;
    if (options.voice) {
        AcsVoice voice;
        voice.engine = *AcsGuid::fromString("{CA141FD0-AC7F-11D1-97A3-0060082730FF}");
        voice.mode = *AcsGuid::fromString("{CA141FD1-AC7F-11D1-97A3-0060082730FF}");
        voice.speed = 160;
        voice.pitch = 110;
        if (options.voiceExtra) {
            voice.hasExtra = true;
            voice.language = 0x0409;
            voice.dialect = "Standard";
            voice.gender = 2;
            voice.age = 30;
            voice.style = "Business";
        }
        info.voice = voice;
    }
    if (options.balloon) {
        AcsBalloon balloon;
        balloon.font = "DejaVu Sans";
        balloon.italic = true;
        balloon.textColor = {0x10, 0x20, 0x30};
        info.balloon = balloon;
    }
    for (int i = 0; i < options.paletteSize; ++i)
        info.palette.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
    if (options.trayIcon) {
        std::vector<std::uint8_t> rgba;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside = (x - 8) * (x - 8) + (y - 8) * (y - 8) < 40;
                rgba.insert(rgba.end(),
                            {std::uint8_t(inside ? 200 : 0), std::uint8_t(x * 16),
                             std::uint8_t(inside ? 40 : 0), std::uint8_t(inside ? 255 : 0)});
            }
        info.trayIcon = AcsTrayIcon::fromRgba(16, 16, rgba);
    }
    info.states = {{"SHOWING", {"SHOW"}},
                   {"SPEAKING", {"RESTPOSE"}},
                   {"IDLINGLEVEL1", {"GETATTENTION", "NOSUCHANIMATION"}}};
    info.localized = {{0x0409, "Sample", "A small test character", ""},
                      {0x0407, "Probe", "Eine kleine Testfigur \xC3\xBC", "extra"},
                      {0x040C,
                       "\xC3\x89"
                       "chantillon",
                       "Un petit personnage", ""}};

    // 0: an 8x8 body with a transparent corner; 1: a 4x4 detail; 2: an empty slot; 3: 30x20,
    // larger than the frame; 4, 5: mouths.
    c.images.push_back(image(8, 8, [](int x, int y) { return x + y < 3 ? Clear : 20 + (x / 2); }));
    c.images.push_back(image(4, 4, [](int x, int y) { return (x + y) % 2 ? 200 : Clear; }));
    AcsImage empty;
    empty.present = false;
    c.images.push_back(empty);
    c.images.push_back(image(30, 20, [](int x, int y) { return (x * 3 + y) % 5 ? 100 : Clear; }));
    c.images.push_back(image(4, 2, [](int, int) { return 250; }));
    c.images.push_back(image(4, 2, [](int x, int) { return x < 2 ? 251 : Clear; }));

    std::vector<std::int16_t> samples;
    for (int i = 0; i < 100; ++i)
        samples.push_back(static_cast<std::int16_t>((i % 20 - 10) * 1000));
    c.sounds.push_back(pcmWave(samples, 8000));

    AcsAnimation show{"Show", AcsTransition::None, "", {}};
    show.frames.push_back(frame({{1, 2, 2}, {0, 0, 0}}));
    show.frames.back().sound = 0;
    show.frames.push_back(frame({{0, 4, 4}}, 20));
    c.animations.push_back(show);

    AcsAnimation rest{"RestPose", AcsTransition::None, "", {}};
    rest.frames.push_back(frame({{1, 10, 2}, {0, 8, 6}}));
    for (std::uint8_t m = 0; m < 7; ++m) {
        AcsMouthOverlay mouth;
        mouth.type = m;
        mouth.replace = m % 2 == 1;
        mouth.image = m < 4 ? 4 : 5;
        mouth.x = 10;
        mouth.y = 3;
        mouth.cx = m < 4 ? 2 : 1;
        mouth.cy = 1;
        rest.frames.back().mouths.push_back(mouth);
    }
    c.animations.push_back(rest);

    AcsAnimation attention{"GetAttention", AcsTransition::ExitBranches, "", {}};
    attention.frames.push_back(frame({{0, 0, 0}}));
    attention.frames.push_back(frame({{0, 1, 0}}));
    attention.frames.back().branches = {{0, 30}, {1, 30}, {2, 40}};
    attention.frames.back().exitFrame = 2;
    attention.frames.push_back(frame({{0, 2, 0}}));
    attention.frames.back().exitFrame = -2;
    attention.frames.push_back(frame({}, 0)); // never shown: a branch and exit target
    c.animations.push_back(attention);

    c.animations.push_back({"Hide", AcsTransition::ReturnAnimation, "RESTPOSE", {}});

    AcsAnimation big{"Big Picture", AcsTransition::None, "", {}};
    big.frames.push_back(frame({{2, 0, 0}, {3, -3, -2}}));
    c.animations.push_back(big);
    return c;
}

std::vector<std::uint8_t> toleratedCharacterBytes() {
    AcsCharacter c = character();
    std::vector<std::int16_t> tone;
    for (int i = 0; i < 22050; ++i)
        tone.push_back(std::int16_t(std::lround(9000 * std::sin(i * 0.07))));
    c.sounds.push_back(ffmpegWave(tone, 22050, "-c:a libmp3lame -b:a 32k", 22050));
    c.sounds.push_back(codedWave(0x0070, 1, 8000, 1000, 32, 0, {}, std::vector<std::uint8_t>(320)));
    c.animations[0].frames[1].sound = -2;
    c.animations[1].frames[0].sound = 1;
    c.animations[2].frames[0].sound = 2;
    std::vector<std::uint8_t> bytes = AcsWriter::write(c);
    const auto u32At = [&](std::size_t at) {
        return std::uint32_t(bytes.at(at)) | std::uint32_t(bytes.at(at + 1)) << 8 |
               std::uint32_t(bytes.at(at + 2)) << 16 | std::uint32_t(bytes.at(at + 3)) << 24;
    };
    const auto imageAt = [&](std::size_t i) { return u32At(u32At(20) + 4 + 12 * i); };
    // Image 0: a back-reference of distance 1 before anything was decoded.
    bytes.at(imageAt(0) + 10 + 1) = 0x01;
    bytes.at(imageAt(0) + 10 + 2) = 0x00;
    // Image 1: 4 rows stored, 3 declared.
    bytes.at(imageAt(1) + 3) = 3;
    return bytes;
}

} // namespace tw::AcsSamples
