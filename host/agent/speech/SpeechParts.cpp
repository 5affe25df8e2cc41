// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechParts.h"

#include "host/agent/speech/SoundEffectPlayer.h"
#include "host/agent/speech/SpeechOutputSynthesis.h"
#include "host/agent/speech/VoiceInput.h"

namespace tw {

namespace {

// Holds speech output, sound effects and voice input as members, so the references it hands out
// are valid only as long as it lives.
class RealSpeechParts final : public SpeechParts {
public:
    explicit RealSpeechParts(const SoundFileSource &files) {
        // The lambda keeps a reference to files and asks it at each lookup, so files must outlive
        // this object.
        m_sounds.setFileOf([&files](const std::string &characterId) {
            return files.soundFile(QString::fromStdString(characterId));
        });
    }

    SpeechSynthesis &speech() override { return m_speech; }
    SoundEffectSink &sounds() override { return m_sounds; }
    VoiceSource &voice() override { return m_voice; }

    void setSpeechAudio(bool enabled, int volume) override {
        // Turning audio off drops open streams and their utterances go on silently; one already
        // past its first chunk stays silent when audio returns.
        m_speech.output().setAudioEnabled(enabled);
        m_speech.output().setVolume(volume);
    }
    void setSoundEffects(bool enabled, int volume) override {
        m_sounds.setEnabled(enabled);
        m_sounds.setVolume(volume);
    }

private:
    SpeechOutputSynthesis m_speech;
    SoundEffectPlayer m_sounds;
    VoiceInput m_voice;
};

} // namespace

std::unique_ptr<SpeechParts> makeSpeechParts(const SoundFileSource &files) {
    return std::make_unique<RealSpeechParts>(files);
}

} // namespace tw
