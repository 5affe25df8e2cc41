// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The character service's speech and sound: speech output (espeak-ng), frame sounds and voice
// input (pocketsphinx), all played and recorded through Qt Multimedia. The program loads them as
// a module of their own (tumblewick-speech.so) once the characters are on the screen: linking
// those libraries into the program would make every start wait for them.
//
// Only plain interfaces cross between the program and the module; nothing here is a QObject.

#include "host/agent/engine/EngineServices.h"
#include "host/agent/speech/VoiceSource.h"

#include <functional>
#include <memory>
#include <string>

namespace tw {

class AcsFile;

// The opened file of a loaded character, for its frame sounds; null when there is none.
using SoundFileOf = std::function<std::shared_ptr<const AcsFile>(const std::string &characterId)>;

struct SpeechPartsConfig {
    SoundFileOf fileOf;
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

// The real parts, made on the main thread with a QApplication running.
std::unique_ptr<SpeechParts> makeSpeechParts(const SpeechPartsConfig &config);

// The module's entry points (extern "C", so they are found by name). The module and the
// program must agree on every interface above: a module of another build says another number.
inline constexpr int SpeechModuleAbi = 2;
inline constexpr const char *SpeechModuleAbiEntry = "tumblewick_speech_abi";
inline constexpr const char *SpeechModuleMakeEntry = "tumblewick_make_speech_parts";
using SpeechModuleAbiFn = int (*)();
using SpeechModuleMakeFn = SpeechParts *(*)(const SpeechPartsConfig *config);

} // namespace tw
