// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The speech module as a Qt plugin: tumblewick-speech.so holds one object that implements
// SpeechModule. The program reads the module's interface id from the file before it loads
// anything and takes only its own version; once loaded, the module must say it was built with
// the program's compiler, C++ library and Qt (SpeechModuleBuild) before the program asks it for
// parts, because the parts' interfaces pass standard library types.
//
// Change the number at the end of the id whenever anything reachable from SpeechModule changes:
// SpeechParts, SoundFileSource, or the engine's and voice input's interfaces they hand out.

#include "host/agent/speech/SpeechParts.h"

#include <QtPlugin>

#include <version>

#define TW_SPEECH_MODULE_IID "org.tumblewick.SpeechModule/3"

#define TW_SPEECH_STRING_(x) #x
#define TW_SPEECH_STRING(x) TW_SPEECH_STRING_(x)
#if defined(_LIBCPP_VERSION)
#define TW_SPEECH_CXX_LIBRARY "libc++ " TW_SPEECH_STRING(_LIBCPP_VERSION)
#elif defined(__GLIBCXX__)
#define TW_SPEECH_CXX_LIBRARY                                                                      \
    "libstdc++ " TW_SPEECH_STRING(__GLIBCXX__) " abi " TW_SPEECH_STRING(_GLIBCXX_USE_CXX11_ABI)
#else
#define TW_SPEECH_CXX_LIBRARY "unknown C++ library"
#endif

namespace tw {

// How this side was built, compared as text with the module's.
inline constexpr char SpeechModuleBuild[] =
    "compiler " __VERSION__ ", " TW_SPEECH_CXX_LIBRARY ", Qt " QT_VERSION_STR;

class SpeechModule {
public:
    virtual ~SpeechModule() = default;

    // The module's SpeechModuleBuild.
    virtual const char *build() const = 0;
    // New parts, owned by the caller; called on the main thread. files outlives them.
    virtual SpeechParts *makeParts(const SoundFileSource &files) = 0;
};

} // namespace tw

Q_DECLARE_INTERFACE(tw::SpeechModule, TW_SPEECH_MODULE_IID)
