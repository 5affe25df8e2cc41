// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Composited frames of one character at the size it is shown, ready to paint: the .acs reader
// draws the frame's images (and a mouth overlay) into indexes of the character's palette. A
// frame shown at the character's own size is kept so, one byte a pixel; one scaled to another
// size is kept in premultiplied ARGB, as scaling makes new colours. Each is kept with the
// region of its opaque pixels for the window's input shape. A resting or idling character so
// costs a copy of the changed pixels per frame change.
// Frames are known by what they draw (their images, places and mouth), so frames of different
// animations that show the same pictures share one composite, and only the recently shown are
// kept, within a budget of a few megabytes.

#include "host/agent/acs/AcsFile.h"

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QRegion>
#include <QSize>

#include <memory>
#include <optional>
#include <utility>

namespace tw {

class FrameCache {
public:
    struct Frame {
        // Indexed8 with the palette (transparent where nothing is drawn) or ARGB32
        // premultiplied, in device pixels, with the device pixel ratio
        QImage image;
        QRegion opaque; // device pixels
    };

    // Budget for the frames kept, in bytes of pixels: some 120 frames of 128x128, or a long
    // idle animation of a large character.
    static constexpr qsizetype DefaultBudget = 2 * 1024 * 1024;

    explicit FrameCache(std::shared_ptr<const AcsFile> file, qsizetype budget = DefaultBudget);

    // The size frames are made for (device pixels) and their device pixel ratio; a change
    // drops every frame kept.
    void setTarget(QSize deviceSize, qreal devicePixelRatio);
    QSize target() const { return m_target; }

    // The frame, made now if it is not kept. A frame the file cannot draw (a damaged image)
    // comes out empty, so the character shows nothing instead of failing.
    const Frame &frame(int animation, int frame, std::optional<int> mouth);
    // What the frame draws, as a key: two frames with equal keys look the same. Empty for a
    // frame there is nothing to draw of.
    QByteArray key(int animation, int frame, std::optional<int> mouth) const;

    int made() const { return m_made; } // frames composited so far, for tests and benchmarks
    qsizetype keptBytes() const { return m_frames.totalCost(); }
    const std::shared_ptr<const AcsFile> &file() const { return m_file; }

private:
    Frame compose(int animation, int frame, std::optional<int> mouth);

    std::shared_ptr<const AcsFile> m_file;
    QCache<QByteArray, Frame> m_frames;
    QSize m_target;
    qreal m_ratio = 1.0;
    AcsIndexedImage m_scratch;
    QList<QRgb> m_colors; // the palette, the transparent index transparent
    Frame m_empty;
    std::pair<QByteArray, Frame> m_large; // a frame larger than the whole budget
    int m_made = 0;
    bool m_warned = false;
};

} // namespace tw
