// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the engine needs to know about a character: its texts, frame size, animations with their
// frames, states, balloon and voice. A loader fills it from a character file; tests build it by
// hand. Images are referred to by index only: the engine never draws, the view does.

#include "host/agent/speech/SpeechRequest.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tw {

// One image of a frame, placed at (x, y) inside the character's frame. The first image of a
// frame is drawn on top.
struct FrameImage {
    int image = 0;
    int x = 0;
    int y = 0;
    bool operator==(const FrameImage &) const = default;
};

// A random jump to another frame of the same animation, taken with probability percent.
struct FrameBranch {
    int frame = 0;
    int probability = 0;
};

// A mouth shape drawn over a speaking frame while the character speaks.
struct MouthOverlay {
    int type = 0; // 0 closed, 1-4 wide open, 5 medium, 6 narrow (as SpeechMouth numbers them)
    bool replacesTopImage = false;
    int image = 0;
    int x = 0;
    int y = 0;
    bool operator==(const MouthOverlay &) const = default;
};

struct AnimationFrame {
    std::vector<FrameImage> images;
    int durationCs = 10; // hundredths of a second; a frame of 0 without images is never shown
    int sound = -1;      // index into CharacterDefinition::soundDurationsMs, or -1
    int exitFrame = -1;  // the next frame on the way out of an interrupted animation, or -1
    std::vector<FrameBranch> branches;
    std::vector<MouthOverlay> overlays;
};

// What happens after an animation before the next one plays.
enum class AnimationTransition {
    ReturnAnimation = 0, // the named return animation plays first
    ExitBranches = 1,    // the animation takes its exit branches when something else is waiting
    None = 2,
};

struct Animation {
    std::string name; // display spelling; looked up without regard to case
    AnimationTransition transition = AnimationTransition::None;
    std::string returnAnimation; // with AnimationTransition::ReturnAnimation
    std::vector<AnimationFrame> frames;
};

// The character's word balloon, as its file describes it.
struct BalloonStyle {
    bool enabled = true;
    bool sizeToText = false;
    bool autoHide = true; // hide a little while after the speech ends
    bool autoPace = true; // reveal the words as they are spoken
    int lines = 2;
    int charsPerLine = 28;
    std::uint32_t textColor = 0x000000;       // 0xRRGGBB
    std::uint32_t backgroundColor = 0xFFFFE1; // 0xRRGGBB
    std::uint32_t borderColor = 0x000000;     // 0xRRGGBB
    std::string fontName = "Sans Serif";
    int fontHeight = -13; // negative: pixel height of the character cell
    int fontWeight = 400;
    bool italic = false;
};

struct CharacterDefinition {
    std::string name;
    std::string description;
    int width = 128; // frame size in pixels
    int height = 128;
    std::vector<Animation> animations; // in file order
    // State name (Showing, Hiding, Speaking, MovingLeft, IdlingLevel1, ...) to animation names;
    // both are looked up without regard to case, and names of missing animations are skipped.
    std::map<std::string, std::vector<std::string>> states;
    BalloonStyle balloon;
    SpeechVoice voice;
    std::vector<int> soundDurationsMs; // length of each frame sound, by sound index
    // Whatever the definition was made from (the parsed file, with its images); the engine
    // never reads it, the view draws from it.
    std::shared_ptr<const void> source;
};

} // namespace tw
