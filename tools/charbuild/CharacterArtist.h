// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A character's artist draws a pose as a few layers (top first), each an antialiased RGBA
// picture placed in the 128 x 128 frame. Layers let frames share pictures: Wick's flame keeps
// flickering over a body that holds still, and effects (z's, sparkles) move over a still pose.

#include "Pose.h"

#include <QImage>
#include <QPoint>
#include <QRgb>

#include <vector>

namespace tw::charbuild {

inline constexpr int FrameSize = 128;

struct Layer {
    QImage image;      // ARGB32 premultiplied, drawn with antialiasing
    QPoint offset;     // top left of `image` in the frame
    QRgb outline;      // colour of the 1-pixel rim the layer gets after quantizing; 0 for none
    bool face = false; // the layer with the face: mouth overlays are cut from it
};

class CharacterArtist {
public:
    virtual ~CharacterArtist() = default;

    // The layers of a pose, top first; `tick` counts frames so flames can flicker.
    virtual std::vector<Layer> draw(const Pose &pose, int tick) const = 0;

    // The exact colours the artist fills with; the shared palette keeps each of them.
    virtual std::vector<QRgb> keyColours() const = 0;

    // A small picture for the tray (16 x 16).
    virtual QImage trayIcon() const = 0;
};

} // namespace tw::charbuild
