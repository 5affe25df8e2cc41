// SPDX-License-Identifier: GPL-3.0-or-later
// A speech module with this version's interface id that makes no parts. Built twice: as this
// build made it, and claiming another compiler (TW_TEST_MODULE_BUILD), which the program must
// refuse before it asks for parts.
#include "host/agent/speech/SpeechModule.h"

#include <QObject>

#include <cstdlib>

namespace tw {

class TestSpeechModule final : public QObject, public SpeechModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TW_SPEECH_MODULE_IID)
    Q_INTERFACES(tw::SpeechModule)

public:
#ifdef TW_TEST_MODULE_BUILD
    const char *build() const override {
        return TW_TEST_MODULE_BUILD;
    }
    // Never reached: a module of another build is refused before this.
    SpeechParts *makeParts(const SoundFileSource &) override {
        std::abort();
    }
#else
    const char *build() const override {
        return SpeechModuleBuild;
    }
    SpeechParts *makeParts(const SoundFileSource &) override {
        return nullptr;
    }
#endif
};

} // namespace tw

#include "TestSpeechModule.moc"
