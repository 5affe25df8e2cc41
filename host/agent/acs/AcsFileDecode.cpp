// SPDX-License-Identifier: GPL-3.0-or-later
// What decodes a character's sounds, which needs libsndfile and FFmpeg: kept apart from the
// rest of the reader (library acs_sound), so a program that only draws characters does not
// load those libraries and their codecs.
#include "host/agent/acs/AcsFile.h"

#include "host/agent/acs/AcsBytes.h"

namespace tw {

const AcsSound *AcsFile::decodedSound(std::size_t index) const {
    std::lock_guard lock(m_cacheMutex);
    return index < m_soundCache.size() ? m_soundCache[index].get() : nullptr;
}

const AcsSound &AcsFile::sound(std::size_t index) const {
    if (index >= m_sounds.size())
        fail("sound " + std::to_string(index) + " was asked for, but the file has " +
             std::to_string(m_sounds.size()) + " sounds");
    if (const AcsSound *kept = decodedSound(index))
        return *kept;
    const std::string what = "sound " + std::to_string(index);
    auto decoded = std::make_unique<AcsSound>();
    try {
        *decoded =
            AcsSound::decode(readBlock(m_sounds[index].offset, m_sounds[index].size, what), what);
    } catch (const AcsFormatError &e) {
        decoded = std::make_unique<AcsSound>(); // silent
        addProblem(what, {e.what(), "it stays silent"});
    }
    std::lock_guard lock(m_cacheMutex);
    if (!m_soundCache[index]) // else another thread decoded it meanwhile
        m_soundCache[index] = std::move(decoded);
    return *m_soundCache[index];
}

std::vector<AcsProblem> AcsFile::check() const {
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
            addProblem("the tray icon", {e.what(), "it is not shown"});
        }
    }
    return problems();
}

void AcsFile::verify() const {
    if (const std::vector<AcsProblem> found = check(); !found.empty())
        fail(found.front().reason);
}

} // namespace tw
