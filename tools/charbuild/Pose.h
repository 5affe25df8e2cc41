// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One drawing of a character: where it stands, how its body bends, what its arms, eyes and
// mouth do and which prop or effect it shows. Both characters read the same fields, each in
// its own way. "Left" and "right" here are the viewer's: the character's own left arm is
// `armR`, on the right of the picture.

namespace tw::charbuild {

enum class Eyes { Open, Happy, Closed, Wide, Sad, Squint, WinkL };
enum class Mouth { Smile, Grin, Open, Oh, Frown, Flat, Wavy, Yawn, Smirk };
enum class Hand { Open, Fist, Point, Hold };
enum class Flame { Normal, Low, Magic, Out };

// Things held in the hands (drawn with the arms) and things around the character.
enum class Prop { None, Book, Notepad, Magnifier, Wand, Cog };
enum class Effect {
    None,
    Sleep,    // rising z's
    Sparkles, // magic twinkles around the wand or body
    Burst,    // a ring of sparks
    Confetti, // falling flecks
    Question, // a question mark over the head
    Exclaim,  // an exclamation mark over the head
    Bulb,     // a light bulb over the head
    Thought,  // thought dots rising from the head
    Smoke,    // a cloud of smoke (appearing, disappearing)
    Wisp,     // a curl of smoke rising from the top (a flame going out)
    Sound,    // little curves by the ear (listening)
    Dust,     // dust puffs at the feet (rolling, landing)
    Heart,    // a little heart
};

struct Pose {
    // Placement: offset in pixels, vertical stretch (<1 squashed), lean in degrees
    // (positive leans right) and overall size (appearing, disappearing).
    float dx = 0, dy = 0;
    float squash = 1;
    float tilt = 0;
    float scale = 1;

    // Arms: angle from hanging down, positive = out and up (180 straight up, negative across
    // the body), and the elbow's bend (positive bends the forearm up and inward).
    float armL = 22, elbowL = -14;
    float armR = 22, elbowR = -14;
    Hand handL = Hand::Open, handR = Hand::Open;

    // Face: where the eyes look (-1..1), lids (0 open, 1 closed), brows (-1 worried, 1 raised),
    // brow slant (asymmetric brows, puzzled), how far the face turns sideways (-1..1).
    float lookX = 0, lookY = 0;
    float lid = 0;
    float brow = 0;
    float browTilt = 0;
    float turn = 0;
    Eyes eyes = Eyes::Open;
    Mouth mouth = Mouth::Smile;
    int talk = -1; // a mouth position 0..6 while speaking, -1 uses `mouth`

    // Wick's flame (size, lean, look) or Tumble's sprout (size = how perky, lean = sway).
    float flameSize = 1;
    float flameLean = 0;
    Flame flame = Flame::Normal;
    // Tumble's roll: the turn of its twigs in degrees.
    float roll = 0;

    Prop prop = Prop::None;
    float propT = 0; // prop progress (page turn, pencil stroke, cog turn), 0..1
    Effect effect = Effect::None;
    float effectT = 0; // effect progress, 0..1 (z's rising, sparks spreading)
    float effectSize = 1;
    float side = 1; // which side of the head effects appear on (+1 the viewer's right)
};

// Eases for tweens.
enum class Ease { Linear, In, Out, InOut, Back };

float eased(Ease ease, float t);

// The pose a fraction t of the way from a to b: numbers blend, choices switch halfway
// (props and effects switch as soon as the target has one, and stay until the end when
// leaving one).
Pose blend(const Pose &a, const Pose &b, float t);

} // namespace tw::charbuild
