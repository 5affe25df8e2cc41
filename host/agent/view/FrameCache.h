// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Composited frames of one character at the size it is shown, ready to paint: the .acs reader
// draws the frame's images (and a mouth overlay) into premultiplied RGBA, which is scaled to
// the window's size in device pixels once and kept, with the region of its opaque pixels for
// the window's input shape. A resting or idling character so costs a blit per frame change.

#include "host/agent/acs/AcsFile.h"

#include <QCache>
#include <QImage>
#include <QRegion>
#include <QSize>

#include <memory>
#include <optional>

namespace tw {

class FrameCache {
public:
    struct Frame {
        QImage image;   // ARGB32 premultiplied, in device pixels, with the device pixel ratio
        QRegion opaque; // device pixels
    };

    // Budget for the frames kept, in bytes of pixels.
    static constexpr qsizetype DefaultBudget = 24 * 1024 * 1024;

    explicit FrameCache(std::shared_ptr<const AcsFile> file, qsizetype budget = DefaultBudget);

    // The size frames are made for (device pixels) and their device pixel ratio; a change
    // drops every frame kept.
    void setTarget(QSize deviceSize, qreal devicePixelRatio);
    QSize target() const { return m_target; }

    // The frame, made now if it is not kept. A frame the file cannot draw (a damaged image)
    // comes out empty, so the character shows nothing instead of failing.
    const Frame &frame(int animation, int frame, std::optional<int> mouth);

    int made() const { return m_made; } // frames composited so far, for tests and benchmarks
    const std::shared_ptr<const AcsFile> &file() const { return m_file; }

private:
    Frame compose(int animation, int frame, std::optional<int> mouth);

    std::shared_ptr<const AcsFile> m_file;
    QCache<quint64, Frame> m_frames;
    QSize m_target;
    qreal m_ratio = 1.0;
    AcsRgbaImage m_scratch;
    Frame m_empty;
    int m_made = 0;
    bool m_warned = false;
};

} // namespace tw
