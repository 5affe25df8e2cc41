// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The character service's speech and sound: speech output (espeak-ng), frame sounds and voice
// input (pocketsphinx), all played and recorded through Qt Multimedia. The program loads them as
// a module of their own (tumblewick-speech.so, SpeechModule.h) once the characters are on the
// screen: linking those libraries into the program would make every start wait for them.
//
// Only abstract interfaces cross between the program and the module, and the module is loaded
// only when it was built with the program's compiler, C++ library and Qt (SpeechModule.h):
// the engine's interfaces that the parts implement take standard library types.

#include "host/agent/engine/EngineServices.h"
#include "host/agent/speech/VoiceSource.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace tw {

class AcsFile;

// The opened file of a loaded character, for its frame sounds; null when there is none.
using SoundFileOf = std::function<std::shared_ptr<const AcsFile>(const std::string &characterId)>;

// What the program gives the parts it makes: its own side stays a plain function.
struct SpeechPartsConfig {
    SoundFileOf fileOf;
};

// The program's answer to the module's question for a character's file, across the boundary.
class SoundFileSource {
public:
    // Null when the character is not loaded or has no file of its own.
    virtual std::shared_ptr<const AcsFile> soundFile(const QString &characterId) const = 0;

protected:
    ~SoundFileSource() = default;
};

class SpeechParts {
public:
    virtual ~SpeechParts() = default;

    virtual SpeechSynthesis &speech() = 0;
    virtual SoundEffectSink &sounds() = 0;
    virtual VoiceSource &voice() = 0;

    // Speech audio from the options: off keeps utterances' timing silently; volume 0..100.
    virtual void setSpeechAudio(bool enabled, int volume) = 0;
    virtual void setSoundEffects(bool enabled, int volume) = 0;
};

// The real parts, made on the main thread with a QApplication running; files outlives them.
std::unique_ptr<SpeechParts> makeSpeechParts(const SoundFileSource &files);

} // namespace tw
