// SPDX-License-Identifier: GPL-3.0-or-later
// The entry points of tumblewick-speech.so, which the program looks up by name.
#include "host/agent/speech/SpeechParts.h"

#define TW_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

TW_MODULE_ENTRY int tumblewick_speech_abi() {
    return tw::SpeechModuleAbi;
}

TW_MODULE_ENTRY tw::SpeechParts *tumblewick_make_speech_parts(const tw::SpeechPartsConfig *config) {
    return tw::makeSpeechParts(*config).release();
}
