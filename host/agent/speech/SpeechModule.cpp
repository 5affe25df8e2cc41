// SPDX-License-Identifier: GPL-3.0-or-later
// The one object of tumblewick-speech.so, which the program finds through Qt's plugin loader.
#include "host/agent/speech/SpeechModule.h"

#include <QObject>

namespace tw {

class SpeechModulePlugin final : public QObject, public SpeechModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TW_SPEECH_MODULE_IID)
    Q_INTERFACES(tw::SpeechModule)

public:
    const char *build() const override { return SpeechModuleBuild; }
    SpeechParts *makeParts(const SoundFileSource &files) override {
        return makeSpeechParts(files).release();
    }
};

} // namespace tw

#include "SpeechModule.moc"
