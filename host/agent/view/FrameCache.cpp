// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/FrameCache.h"

#include <QBitmap>
#include <QtDebug>

#include <cstring>

namespace tw {

// Turns a character's animation frames into images of the current target size and keeps them by
// what they draw. frame() builds a key, looks in the cache and then in the single oversized slot,
// and calls compose() when neither has it. setTarget() must come first, since no frame is made for
// an empty size. Use a reference from frame() at once: a later frame() or setTarget() may delete
// what it refers to.
FrameCache::FrameCache(std::shared_ptr<const AcsFile> file, qsizetype budget)
    : m_file(std::move(file)), m_frames(budget) {
    if (!m_file)
        return;
    const AcsCharacterInfo &info = m_file->info();
    // All 256 entries are filled, so any pixel byte has a colour even with a short palette. The
    // transparent index is set last to override its palette colour.
    m_colors.resize(256, qRgb(0, 0, 0));
    for (std::size_t i = 0; i < info.palette.size() && i < 256; ++i)
        m_colors[qsizetype(i)] = qRgb(info.palette[i].r, info.palette[i].g, info.palette[i].b);
    m_colors[info.transparentIndex] = qRgba(0, 0, 0, 0);
}

void FrameCache::setTarget(QSize deviceSize, qreal devicePixelRatio) {
    if (deviceSize == m_target && devicePixelRatio == m_ratio)
        return;
    m_target = deviceSize;
    m_ratio = devicePixelRatio;
    m_frames.clear();
    m_large = {};
}

QByteArray FrameCache::key(int animation, int frame, std::optional<int> mouth) const {
    if (!m_file || animation < 0 || frame < 0 ||
        std::size_t(animation) >= m_file->animations().size())
        return {};
    const AcsAnimation &a = m_file->animations()[std::size_t(animation)];
    if (std::size_t(frame) >= a.frames.size())
        return {};
    const AcsFrame &f = a.frames[std::size_t(frame)];
    QByteArray key(1, 'F'); // a frame without images is drawn too: transparent
    // Each image takes 12 bytes, three 32-bit fields, after the leading F. Two images make 25
    // bytes, and a mouth adds its letter and 12 more, 38 in all, which is what is reserved.
    key.reserve(qsizetype(f.images.size() + 1) * 12 + 2);
    const auto add = [&key](std::uint32_t image, int x, int y) {
        const std::int32_t fields[] = {std::int32_t(image), x, y};
        key.append(reinterpret_cast<const char *>(fields), sizeof fields);
    };
    for (const AcsFrameImage &image : f.images)
        add(image.image, image.x, image.y);
    // Only a mouth the frame has changes what is drawn.
    if (mouth)
        for (const AcsMouthOverlay &m : f.mouths)
            if (m.type == *mouth) {
                key.append(m.replace ? 'R' : 'M');
                add(m.image, m.x, m.y);
                break;
            }
    return key;
}

const FrameCache::Frame &FrameCache::frame(int animation, int frame, std::optional<int> mouth) {
    if (m_target.isEmpty())
        return m_empty;
    const QByteArray key = this->key(animation, frame, mouth);
    if (key.isEmpty())
        return m_empty;
    if (Frame *kept = m_frames.object(key))
        return *kept;
    if (m_large.first == key)
        return m_large.second;
    Frame made = compose(animation, frame, mouth);
    // A frame that failed to draw has no bytes; it is counted as 1 and cached, so it is not
    // composed again each time.
    const qsizetype cost = std::max<qsizetype>(made.image.sizeInBytes(), 1);
    // QCache deletes an object at once if its cost exceeds the whole budget, so a reference to it
    // would dangle. With the default 2097152 bytes, an 800x800 ARGB frame of 2560000 bytes goes
    // this way.
    if (cost > m_frames.maxCost()) {
        // A character enlarged past the budget: the frame on screen is the only one kept.
        m_large = {key, std::move(made)};
        return m_large.second;
    }
    auto *kept = new Frame(std::move(made));
    m_frames.insert(key, kept, cost);
    return *kept;
}

FrameCache::Frame FrameCache::compose(int animation, int frameIndex, std::optional<int> mouth) {
    const AcsAnimation &a = m_file->animations()[std::size_t(animation)];
    try {
        m_file->composeFrame(a, std::size_t(frameIndex),
                             mouth ? std::optional(static_cast<AcsMouth>(*mouth)) : std::nullopt,
                             m_scratch);
    } catch (const Failure &failure) {
        if (!m_warned) {
            m_warned = true;
            qWarning("%s", failure.what());
        }
        return {};
    }
    ++m_made;
    QImage indexed(m_scratch.width, m_scratch.height, QImage::Format_Indexed8);
    indexed.setColorTable(m_colors);
    // Copied row by row because QImage pads each line to a multiple of four bytes: 130 pixels take
    // 132 bytes there but 130 in the scratch image.
    for (int y = 0; y < m_scratch.height; ++y)
        std::memcpy(indexed.scanLine(y),
                    m_scratch.pixels.data() + std::size_t(y) * std::size_t(m_scratch.width),
                    std::size_t(m_scratch.width));
    QImage image = indexed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.size() != m_target) {
        // Drawn pixels stay crisp when enlarged (high-density screens, bigger characters);
        // shrinking averages them so thin lines do not vanish.
        const bool shrinking =
            m_target.width() < image.width() || m_target.height() < image.height();
        // Shrinking in one direction is enough for smoothing: 128x128 to 160x100 is averaged.
        image = image.scaled(m_target, Qt::IgnoreAspectRatio,
                             shrinking ? Qt::SmoothTransformation : Qt::FastTransformation);
    }
    Frame f;
    // Half-transparent edge pixels below the threshold let clicks through to what is behind.
    f.opaque = QRegion(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
    // At its own size the frame holds only the palette's colours: kept as indexes.
    if (indexed.size() == m_target)
        image = std::move(indexed);
    image.setDevicePixelRatio(m_ratio);
    f.image = std::move(image);
    return f;
}

} // namespace tw
