// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The contents of a Microsoft Agent 2.x character file (.acs) as plain values: what the reader
// gives and what the writer takes. Texts are UTF-8. Images are 8-bit palette indices, top row
// first; sounds are complete RIFF WAVE files as stored.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct AcsGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // Braced, upper-case hex digits in groups of 8-4-4-4-12.
    std::string toString() const;
    // Accepts the braced or bare form in either case; nullopt when it is not a GUID.
    static std::optional<AcsGuid> fromString(std::string_view text);
    bool operator==(const AcsGuid &) const = default;
};

struct AcsColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const AcsColor &) const = default;
};

struct AcsVoice {
    AcsGuid engine;
    AcsGuid mode;
    std::int32_t speed = -1; // -1: the engine's default
    std::int16_t pitch = -1;
    // The language, dialect, gender, age and style are stored only when this is set.
    bool hasExtra = false;
    std::uint16_t language = 0; // Windows LANGID
    std::string dialect;
    std::uint16_t gender = 0; // 0 neutral, 1 female, 2 male
    std::uint16_t age = 0;
    std::string style;
    bool operator==(const AcsVoice &) const = default;
};

struct AcsBalloon {
    std::uint8_t lines = 2;
    std::uint8_t charsPerLine = 28;
    AcsColor textColor{0, 0, 0};
    AcsColor backColor{255, 255, 225};
    AcsColor borderColor{0, 0, 0};
    std::string font = "MS Sans Serif";
    std::int32_t fontHeight = -13; // negative: the character cell height in pixels
    std::int32_t fontWeight = 400;
    bool italic = false;
    bool operator==(const AcsBalloon &) const = default;
};

// Pixels ready to draw: R, G, B, A bytes with premultiplied alpha, top row first, no padding.
struct AcsRgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    bool operator==(const AcsRgbaImage &) const = default;
};

// Pixels as indexes into the character's palette, one byte each, the transparent index where
// nothing is drawn: a quarter of the memory of AcsRgbaImage. Top row first, no padding.
struct AcsIndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    bool operator==(const AcsIndexedImage &) const = default;
};

// The notification-area icon as stored: two headerless Windows DIBs (a 1-bit AND mask and a
// 4-bit colour image of the same size).
struct AcsTrayIcon {
    std::vector<std::uint8_t> mask;
    std::vector<std::uint8_t> color;

    // Builds both DIBs from straight (not premultiplied) RGBA bytes, rows top first; alpha below
    // 128 is transparent. Colours beyond 16 are mapped to the nearest of the 16 most used.
    static AcsTrayIcon fromRgba(int width, int height, const std::vector<std::uint8_t> &rgba);
    // The icon drawn (mask applied); throws AcsFormatError when the DIBs are unusable.
    AcsRgbaImage toRgba() const;
    bool operator==(const AcsTrayIcon &) const = default;
};

struct AcsLocalized {
    std::uint16_t language = 0x0009; // Windows LANGID
    std::string name;
    std::string description;
    std::string extraData;
    bool operator==(const AcsLocalized &) const = default;
};

struct AcsState {
    std::string name;                    // as stored; files store states upper-case
    std::vector<std::string> animations; // as stored; may name animations the file lacks
    bool operator==(const AcsState &) const = default;
};

struct AcsFrameImage {
    std::uint32_t image = 0; // index into the image list
    std::int16_t x = 0;      // top-left corner inside the frame
    std::int16_t y = 0;
    bool operator==(const AcsFrameImage &) const = default;
};

struct AcsBranch {
    std::uint16_t frame = 0;
    std::uint16_t probability = 0; // percent
    bool operator==(const AcsBranch &) const = default;
};

enum class AcsMouth : std::uint8_t {
    Closed = 0,
    WideOpen1 = 1,
    WideOpen2 = 2,
    WideOpen3 = 3,
    WideOpen4 = 4,
    Medium = 5,
    Narrow = 6
};

struct AcsMouthOverlay {
    std::uint8_t type = 0; // AcsMouth
    bool replace = false;  // replaces the frame's top image instead of drawing above it
    std::uint16_t image = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t cx = 0; // centre of the image's opaque part; unused for drawing
    std::uint16_t cy = 0;
    // A region stored with the overlay (never seen in practice), kept as raw RGNDATA bytes.
    std::optional<std::vector<std::uint8_t>> region;
    bool operator==(const AcsMouthOverlay &) const = default;
};

struct AcsFrame {
    std::vector<AcsFrameImage> images; // the first is drawn on top
    std::int16_t sound = -1;           // index into the sound list, -1 none
    std::uint16_t duration = 10;       // hundredths of a second
    std::int16_t exitFrame = -1;       // -1 and -2 both mean none
    std::vector<AcsBranch> branches;   // at most 3
    std::vector<AcsMouthOverlay> mouths;
    bool operator==(const AcsFrame &) const = default;
};

enum class AcsTransition : std::uint8_t {
    ReturnAnimation = 0, // play the named return animation afterwards
    ExitBranches = 1,    // leave through the frames' exit branches
    None = 2
};

struct AcsAnimation {
    std::string name; // display spelling
    AcsTransition transition = AcsTransition::None;
    std::string returnAnimation; // as stored (files store it upper-case)
    std::vector<AcsFrame> frames;
    bool operator==(const AcsAnimation &) const = default;
};

// One image slot. An empty slot (present false) has no pixels.
struct AcsImage {
    bool present = true;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> pixels; // width * height palette indices, top row first
    bool operator==(const AcsImage &) const = default;
};

// Everything in the character-info block.
struct AcsCharacterInfo {
    AcsGuid guid;
    std::uint16_t width = 128; // frame size in pixels
    std::uint16_t height = 128;
    std::uint8_t transparentIndex = 0;
    bool standardAnimationSet = false;
    bool balloonSizeToText = false;
    bool balloonAutoHide = true;
    bool balloonAutoPace = true;
    std::optional<AcsVoice> voice;     // absent: voice output off
    std::optional<AcsBalloon> balloon; // absent: word balloon off
    std::vector<AcsColor> palette;     // indices at or past its end draw black
    std::optional<AcsTrayIcon> trayIcon;
    std::vector<AcsState> states;
    std::vector<AcsLocalized> localized;

    // The entry for a Windows LANGID: the same id, else the same primary language, else
    // English, else the first; nullptr when the list is empty.
    const AcsLocalized *localizedFor(std::uint16_t language) const;
    bool operator==(const AcsCharacterInfo &) const = default;
};

// A whole character, as the writer takes it.
struct AcsCharacter {
    AcsCharacterInfo info;
    std::vector<AcsAnimation> animations;
    std::vector<AcsImage> images;
    std::vector<std::vector<std::uint8_t>> sounds; // RIFF WAVE files
    bool operator==(const AcsCharacter &) const = default;
};

} // namespace tw
