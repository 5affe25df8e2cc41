// SPDX-License-Identifier: GPL-3.0-or-later
// What decodes a character's sounds, which needs libsndfile: kept apart from the rest of the
// reader, so a program that only draws characters does not load that library and its codecs.
#include "host/agent/acs/AcsFile.h"

#include "host/agent/acs/AcsBytes.h"

namespace tw {

const AcsSound &AcsFile::sound(std::size_t index) const {
    std::lock_guard lock(m_cacheMutex);
    if (index >= m_sounds.size())
        fail("sound " + std::to_string(index) + " was asked for, but the file has " +
             std::to_string(m_sounds.size()) + " sounds");
    if (!m_soundCache[index]) {
        try {
            const std::string what = "sound " + std::to_string(index);
            const std::vector<std::uint8_t> data =
                readBlock(m_sounds[index].offset, m_sounds[index].size, what);
            m_soundCache[index] = std::make_unique<AcsSound>(AcsSound::decode(data, what));
        } catch (const AcsFormatError &e) {
            fail(e.what());
        }
    }
    return *m_soundCache[index];
}

void AcsFile::verify() const {
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        image(i);
        region(i);
    }
    for (std::size_t i = 0; i < m_sounds.size(); ++i)
        sound(i);
    if (m_info.trayIcon) {
        try {
            m_info.trayIcon->toRgba();
        } catch (const AcsFormatError &e) {
            fail(e.what());
        }
    }
    for (const AcsAnimation &animation : m_animations) {
        const std::size_t frames = animation.frames.size();
        for (std::size_t f = 0; f < frames; ++f) {
            const AcsFrame &frame = animation.frames[f];
            const std::string where =
                "frame " + std::to_string(f) + " of the animation \"" + animation.name + "\"";
            for (const AcsFrameImage &image : frame.images)
                if (image.image >= m_images.size())
                    fail(where + " uses image " + std::to_string(image.image) +
                         ", but the file has " + std::to_string(m_images.size()));
            for (const AcsMouthOverlay &mouth : frame.mouths)
                if (mouth.image >= m_images.size())
                    fail(where + " has a mouth overlay with image " + std::to_string(mouth.image) +
                         ", but the file has " + std::to_string(m_images.size()));
            if (frame.sound < -1 ||
                (frame.sound >= 0 && std::size_t(frame.sound) >= m_sounds.size()))
                fail(where + " plays sound " + std::to_string(frame.sound) + ", but the file has " +
                     std::to_string(m_sounds.size()));
            if (frame.exitFrame >= 0 && std::size_t(frame.exitFrame) >= frames)
                fail(where + " exits to frame " + std::to_string(frame.exitFrame) +
                     ", but the animation has " + std::to_string(frames));
            for (const AcsBranch &branch : frame.branches)
                if (branch.frame >= frames)
                    fail(where + " branches to frame " + std::to_string(branch.frame) +
                         ", but the animation has " + std::to_string(frames));
        }
    }
}

} // namespace tw
