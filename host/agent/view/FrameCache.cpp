// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/FrameCache.h"

#include <QBitmap>
#include <QtDebug>

namespace tw {

FrameCache::FrameCache(std::shared_ptr<const AcsFile> file, qsizetype budget)
    : m_file(std::move(file)), m_frames(budget) {}

void FrameCache::setTarget(QSize deviceSize, qreal devicePixelRatio) {
    if (deviceSize == m_target && devicePixelRatio == m_ratio)
        return;
    m_target = deviceSize;
    m_ratio = devicePixelRatio;
    m_frames.clear();
}

const FrameCache::Frame &FrameCache::frame(int animation, int frame, std::optional<int> mouth) {
    if (!m_file || m_target.isEmpty() || animation < 0 || frame < 0 ||
        std::size_t(animation) >= m_file->animations().size())
        return m_empty;
    const quint64 key = quint64(quint32(animation)) << 32 | quint64(quint32(frame)) << 4 |
                        quint64(mouth ? *mouth + 1 : 0);
    if (Frame *kept = m_frames.object(key))
        return *kept;
    auto *made = new Frame(compose(animation, frame, mouth));
    const qsizetype cost = std::max<qsizetype>(made->image.sizeInBytes(), 1);
    const Frame *kept = made;
    if (!m_frames.insert(key, made, cost))
        return m_empty; // larger than the whole budget: not kept, and not drawn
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
    const QImage wrapped(m_scratch.pixels.data(), m_scratch.width, m_scratch.height,
                         m_scratch.width * 4, QImage::Format_RGBA8888_Premultiplied);
    QImage image = wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.size() != m_target) {
        // Drawn pixels stay crisp when enlarged (high-density screens, bigger characters);
        // shrinking averages them so thin lines do not vanish.
        const bool shrinking =
            m_target.width() < image.width() || m_target.height() < image.height();
        image = image.scaled(m_target, Qt::IgnoreAspectRatio,
                             shrinking ? Qt::SmoothTransformation : Qt::FastTransformation);
    }
    Frame f;
    // Half-transparent edge pixels below the threshold let clicks through to what is behind.
    f.opaque = QRegion(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
    image.setDevicePixelRatio(m_ratio);
    f.image = std::move(image);
    return f;
}

} // namespace tw
