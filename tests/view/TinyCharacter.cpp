// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/view/TinyCharacter.h"

#include "host/agent/acs/AcsWriter.h"

namespace tw::test {

namespace {

// Builds a small character in memory and writes it as an .acs file for the view tests. The helpers
// at the top append little-endian numbers and four-letter tags for waveFile(), and make plain
// images, frames and animations for tinyCharacter(). Frames, mouths and sounds refer to each other
// by position in the character's lists, and the tests expect these exact values, so both order and
// numbers matter.
void put16(std::vector<std::uint8_t> &out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

// The low half goes first, so 0x12345678 is stored as 78 56 34 12, the byte order RIFF files use.
void put32(std::vector<std::uint8_t> &out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Copies exactly four characters without the terminating zero, so t must have at least four.
void tag(std::vector<std::uint8_t> &out, const char *t) {
    out.insert(out.end(), t, t + 4);
}

// A width x height image: index 0 (transparent) around an inset filled with colour.
AcsImage filled(int width, int height, int inset, std::uint8_t colour) {
    AcsImage image;
    image.width = std::uint16_t(width);
    image.height = std::uint16_t(height);
    image.pixels.assign(std::size_t(width) * std::size_t(height), 0);
    // With 32 x 24 pixels and an inset of 4, columns 4 to 27 and rows 4 to 19 get the colour; an
    // inset of 0 fills the whole image.
    for (int y = inset; y < height - inset; ++y)
        for (int x = inset; x < width - inset; ++x)
            image.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = colour;
    return image;
}

AcsFrame frame(std::uint32_t image, std::uint16_t duration) {
    AcsFrame f;
    f.images.push_back({image, 0, 0});
    f.duration = duration;
    return f;
}

AcsAnimation animation(const std::string &name, std::vector<AcsFrame> frames,
                       AcsTransition transition = AcsTransition::None,
                       const std::string &returnAnimation = {}) {
    return {name, transition, returnAnimation, std::move(frames)};
}

} // namespace

std::vector<std::uint8_t> waveFile(int sampleRate, int samples) {
    std::vector<std::uint8_t> out;
    const std::uint32_t data = std::uint32_t(samples) * 2;
    tag(out, "RIFF");
    // The RIFF size leaves out its own 8 bytes: 36 bytes of header follow it, then the samples.
    // For 3200 samples data is 6400, the size 6436 and the whole file 6444 bytes.
    put32(out, 36 + data);
    tag(out, "WAVE");
    tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, std::uint32_t(sampleRate));
    // Bytes per second, then bytes per sample and bits per sample; all three have to agree with
    // 16-bit mono.
    put32(out, std::uint32_t(sampleRate) * 2);
    put16(out, 2);
    put16(out, 16);
    tag(out, "data");
    put32(out, data);
    // A square wave of 20 samples up and 20 down, which is 200 Hz at 8000 samples a second.
    for (int i = 0; i < samples; ++i)
        put16(out, std::uint16_t(std::int16_t((i % 40) < 20 ? 3000 : -3000)));
    return out;
}

AcsCharacter tinyCharacter(const TinyCharacterOptions &o) {
    AcsCharacter c;
    AcsCharacterInfo &info = c.info;
    info.width = std::uint16_t(o.width);
    info.height = std::uint16_t(o.height);
    // The same index filled() leaves around its inset, so that border is see-through and the first
    // palette colour is not seen.
    info.transparentIndex = 0;
    info.palette = {{255, 0, 255}, {220, 30, 30}, {30, 30, 220}, {255, 255, 255}};
    info.balloonSizeToText = true;
    info.balloonAutoHide = false;
    info.balloonAutoPace = true;
    if (o.balloon) {
        AcsBalloon b;
        b.lines = 3;
        b.charsPerLine = 20;
        b.textColor = {1, 2, 3};
        b.backColor = {250, 240, 230};
        b.borderColor = {10, 20, 30};
        b.font = "DejaVu Sans";
        b.fontHeight = -12;
        b.fontWeight = 700;
        b.italic = true;
        info.balloon = b;
    }
    if (o.voice) {
        AcsVoice v;
        v.speed = 170;
        v.pitch = 120;
        v.hasExtra = true;
        v.language = 0x0407;
        v.gender = 1;
        v.age = 30;
        info.voice = v;
    }
    if (o.trayIcon) {
        std::vector<std::uint8_t> rgba(16 * 16 * 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Every pixel is green, but the top left quarter has alpha 0, so the icon has both
                // transparent and opaque parts.
                const std::size_t at = std::size_t(y * 16 + x) * 4;
                rgba[at + 1] = 200;
                rgba[at + 3] = x < 8 && y < 8 ? 0 : 255;
            }
        info.trayIcon = AcsTrayIcon::fromRgba(16, 16, rgba);
    }
    info.localized = {{0x0009, "Pip", "A tiny test character", {}}};
    info.states = {{"SHOWING", {"SHOW"}},
                   {"HIDING", {"HIDE"}},
                   {"SPEAKING", {"RESTPOSE"}},
                   {"IDLINGLEVEL1", {"BLINK"}},
                   {"GESTURINGLEFT", {"GESTURELEFT"}}};

    // Frames and mouths name these images by index, so a new one belongs at the end.
    c.images.push_back(filled(o.width, o.height, 4, 1)); // 0: the red body
    c.images.push_back(filled(8, 4, 0, 2));              // 1: the blue mouth
    c.images.push_back(filled(o.width, o.height, 4, 2)); // 2: the body in blue
    c.sounds.push_back(waveFile(8000, 3200));            // 400 ms

    AcsFrame speaking = frame(0, 10);
    for (std::uint8_t type = 0; type < 7; ++type) {
        AcsMouthOverlay m;
        m.type = type;
        m.replace = type == 6;
        m.image = 1;
        m.x = std::int16_t(o.width / 2 - 4);
        m.y = std::int16_t(o.height / 2);
        speaking.mouths.push_back(m);
    }
    AcsFrame wave0 = frame(0, 10);
    // A 30 percent chance of branching to frame 1, which is also the exit frame and the next in
    // order, so each way leads to the second frame.
    wave0.branches = {{1, 30}};
    wave0.exitFrame = 1;
    AcsFrame wave1 = frame(2, 20);
    wave1.sound = 0;

    c.animations = {
        animation("Show", {frame(0, 10)}),
        animation("Hide", {frame(0, 10)}),
        animation("RestPose", {speaking}),
        animation("Wave", {wave0, wave1}, AcsTransition::ExitBranches),
        animation("Greet", {frame(0, 10)}, AcsTransition::ReturnAnimation, "RESTPOSE"),
        animation("Blink", {frame(0, 10)}),
    };
    return c;
}

QString writeTinyCharacter(const QString &folder, const QString &fileName,
                           const TinyCharacterOptions &options) {
    const QString path = folder + u'/' + fileName;
    AcsWriter::writeFile(tinyCharacter(options), path.toStdString());
    return path;
}

} // namespace tw::test
