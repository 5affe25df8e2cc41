// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Drawing pieces both characters use: an outlined shape, cartoon eyes and mouths, the things
// they hold and the effects around them (z's, sparkles, question marks, smoke).

#include "Pose.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <vector>

namespace tw::charbuild {

// Colours shared by both characters: eyes, mouths, props and effects.
namespace ink {
inline constexpr QRgb EyeWhite = 0xffffffff;
inline constexpr QRgb Pupil = 0xff2a1a14;
inline constexpr QRgb MouthInside = 0xff7d2a24;
inline constexpr QRgb Tongue = 0xffe8707a;
inline constexpr QRgb Cheek = 0xfff59a8a;
inline constexpr QRgb Dark = 0xff2e1d12;
inline constexpr QRgb BookCover = 0xffc23b32;
inline constexpr QRgb BookCoverDark = 0xff8e2620;
inline constexpr QRgb Paper = 0xfffffaf0;
inline constexpr QRgb PaperShade = 0xffe6dccb;
inline constexpr QRgb PaperLine = 0xff8fb0da;
inline constexpr QRgb Pencil = 0xfff3c22c;
inline constexpr QRgb PencilWood = 0xffeec49a;
inline constexpr QRgb Eraser = 0xffee8a9a;
inline constexpr QRgb Metal = 0xffa9b3bd;
inline constexpr QRgb MetalDark = 0xff6e7986;
inline constexpr QRgb Glass = 0xffd4ecff;
inline constexpr QRgb GlassShine = 0xfff6fbff;
inline constexpr QRgb WandBlack = 0xff2c2a33;
inline constexpr QRgb Gold = 0xffffd447;
inline constexpr QRgb GoldDark = 0xffd89a1c;
inline constexpr QRgb Spark = 0xfffff3a6;
inline constexpr QRgb Violet = 0xffb48cff;
inline constexpr QRgb Blue = 0xff4f7ee0;
inline constexpr QRgb BlueDark = 0xff2c4fa6;
inline constexpr QRgb Red = 0xffe5483b;
inline constexpr QRgb Orange = 0xfff39a1e;
inline constexpr QRgb Green = 0xff54b948;
inline constexpr QRgb Pink = 0xffff6f91;
inline constexpr QRgb Smoke = 0xffd6d1ca;
inline constexpr QRgb SmokeShade = 0xffa9a29a;
inline constexpr QRgb BulbGlass = 0xfffff27a;
inline constexpr QRgb BulbShine = 0xfffffde0;
inline constexpr QRgb White = 0xffffffff;
} // namespace ink

// Every fixed colour above, for the palette.
std::vector<QRgb> kitColours();

// A transparent ARGB canvas with antialiasing switched on by the painter the caller makes.
QImage transparentCanvas(int width, int height);

// Fills a shape and strokes its edge.
void outlined(QPainter &p, const QPainterPath &shape, const QBrush &fill, QRgb outline,
              qreal width = 1.8);

// How a character's face is drawn.
struct FaceStyle {
    float eyeW = 10, eyeH = 13; // eye white size
    float eyeGap = 19;          // distance between eye centres
    float pupil = 3.6;          // pupil radius
    float mouthDrop = 15;       // from the eye line down to the mouth
    float mouthW = 13;
    float cheekDrop = 9;
    QRgb skin = 0; // lid colour
    QRgb outline = 0;
};

// Eyes, brows, cheeks and mouth around `eyes`, the midpoint between the eyes (local
// coordinates of the painter).
void drawFace(QPainter &p, const Pose &pose, QPointF eyes, const FaceStyle &style);

// The mouth only, centred at `centre` (its top edge).
void drawMouth(QPainter &p, const Pose &pose, QPointF centre, float width, QRgb outline);

// Where a character's hands and head are, in frame coordinates, for props and effects.
struct Anchors {
    QPointF headTop;  // top of the head (Wick: the wick's root)
    QPointF headSide; // beside the head, where z's and question marks start
    float side = 1;   // which side effects go (+1 right)
    QPointF wandTip;
    QPointF feet;
    QPointF body; // the middle of the body
    QPointF ear;
    float headRadius = 24;
};

// A held prop, drawn under the painter's transform between the hands (local coordinates).
struct Hands {
    QPointF l, r;       // hand centres
    QPointF dirL, dirR; // forearm directions (unit)
};
void drawProp(QPainter &p, const Pose &pose, const Hands &hands, QRgb outline);
// The wand's tip for a pose (local coordinates), for the sparkles.
QPointF wandTip(const Hands &hands);

// An effect in frame coordinates.
void drawEffect(QPainter &p, const Pose &pose, const Anchors &at, QRgb outline);

// A five-point star.
QPainterPath starPath(QPointF centre, qreal outer, qreal inner, qreal turnDegrees = -90);

} // namespace tw::charbuild
