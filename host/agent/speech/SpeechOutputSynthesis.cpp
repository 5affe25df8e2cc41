// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechOutputSynthesis.h"

#include "src/platform/Failure.h"

#include <sndfile.h>

#include <filesystem>

namespace tw {

// Stands between SpeechOutput and the engine's listener, passing on signals only for ids in a set
// of active utterances. start() adds an id; stop(), a finish or a failure takes it out. A signal
// still queued when its utterance is stopped therefore finds no id and is dropped.
// checkSoundFile() uses none of this state.
SpeechOutputSynthesis::SpeechOutputSynthesis(QObject *parent)
    : QObject(parent), m_output(nullptr, SpeechOutput::StartUpDelayMs) {
    // Queued even though both live on the main thread: the engine must not hear of an utterance
    // while it is still inside the call that started or stopped it.
    connect(&m_output, &SpeechOutput::word, this, &SpeechOutputSynthesis::onWord,
            Qt::QueuedConnection);
    connect(&m_output, &SpeechOutput::mouth, this, &SpeechOutputSynthesis::onMouth,
            Qt::QueuedConnection);
    connect(&m_output, &SpeechOutput::finished, this, &SpeechOutputSynthesis::onFinished,
            Qt::QueuedConnection);
    connect(&m_output, &SpeechOutput::failed, this, &SpeechOutputSynthesis::onFailed,
            Qt::QueuedConnection);
}

void SpeechOutputSynthesis::checkSoundFile(const std::string &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file) {
        // Zero frames pass: an empty but well-formed file counts as usable.
        const bool usable = info.samplerate > 0 && info.channels > 0 && info.frames >= 0;
        sf_close(file);
        if (usable)
            return;
        throw Failure(FailureNumber::General, "The sound file " + path + " has no usable sound.");
    }
    std::error_code error;
    // Asked only after opening failed. With an error code exists() does not throw but gives false,
    // so a path that cannot be examined is also reported as not found.
    if (!std::filesystem::exists(path, error))
        throw Failure(FailureNumber::FileNotFound, "The sound file " + path + " was not found.");
    throw Failure(FailureNumber::General,
                  "The sound file " + path + " cannot be played: " + sf_strerror(nullptr));
}

int SpeechOutputSynthesis::start(SpeechRequest request) {
    const int id = m_output.speak(std::move(request));
    // speak() may already have emitted words for this id, but the queued connections deliver them
    // only after this insert.
    m_active.insert(id);
    return id;
}

void SpeechOutputSynthesis::stop(int utterance) {
    m_active.erase(utterance);
    m_output.stop(utterance);
}

void SpeechOutputSynthesis::onWord(int id, int word) {
    if (m_listener && m_active.contains(id))
        m_listener->speechWord(id, word);
}

void SpeechOutputSynthesis::onMouth(int id, int mouth) {
    if (m_listener && m_active.contains(id))
        m_listener->speechMouth(id, mouth);
}

void SpeechOutputSynthesis::onFinished(int id) {
    // The id goes even when no listener is set, and before the call, so isn't active while the
    // listener runs.
    if (m_active.erase(id) && m_listener)
        m_listener->speechFinished(id);
}

void SpeechOutputSynthesis::onFailed(int id, int number, const QString &description) {
    if (m_active.erase(id) && m_listener)
        m_listener->speechFailed(id, number, description.toStdString());
}

} // namespace tw
