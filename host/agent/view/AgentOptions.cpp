// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/AgentOptions.h"

#include <QDir>
#include <QSettings>

#include <algorithm>

namespace tw {

namespace {
const QString BalloonEnabled = QStringLiteral("Output/BalloonEnabled");
const QString SingleBalloonFont = QStringLiteral("Output/SingleBalloonFont");
const QString BalloonFont = QStringLiteral("Output/BalloonFont");
const QString SpeechAudio = QStringLiteral("Output/SpeechAudio");
const QString Volume = QStringLiteral("Output/Volume");
const QString SoundEffects = QStringLiteral("Output/SoundEffects");
const QString IdleAnimations = QStringLiteral("Characters/IdleAnimations");

bool readBool(const QSettings &s, const QString &key, bool fallback) {
    const QVariant v = s.value(key);
    return v.isValid() && v.canConvert<bool>() ? v.toBool() : fallback;
}
} // namespace

QString AgentOptions::filePath() {
    QString folder = qEnvironmentVariable("TUMBLEWICK_REGISTRY_DIR");
    if (folder.isEmpty()) {
        // A relative XDG_CONFIG_HOME is ignored, as the base directory rules say.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        folder = !config.isEmpty() && QDir::isAbsolutePath(config)
                     ? config + QStringLiteral("/tumblewick")
                     : QDir::homePath() + QStringLiteral("/.config/tumblewick");
    }
    return folder + QStringLiteral("/agent.conf");
}

AgentOptions AgentOptions::load(const QString &path) {
    const QSettings s(path, QSettings::IniFormat);
    AgentOptions o;
    o.balloonEnabled = readBool(s, BalloonEnabled, o.balloonEnabled);
    o.singleBalloonFont = readBool(s, SingleBalloonFont, o.singleBalloonFont);
    o.balloonFont = s.value(BalloonFont, o.balloonFont).toString();
    o.speechAudio = readBool(s, SpeechAudio, o.speechAudio);
    bool ok = false;
    const int volume = s.value(Volume).toInt(&ok);
    if (ok)
        o.volume = std::clamp(volume, 0, 100);
    o.soundEffects = readBool(s, SoundEffects, o.soundEffects);
    o.idleAnimations = readBool(s, IdleAnimations, o.idleAnimations);
    return o;
}

void AgentOptions::save(const QString &path) const {
    QSettings s(path, QSettings::IniFormat);
    s.setValue(BalloonEnabled, balloonEnabled);
    s.setValue(SingleBalloonFont, singleBalloonFont);
    s.setValue(BalloonFont, balloonFont);
    s.setValue(SpeechAudio, speechAudio);
    s.setValue(Volume, volume);
    s.setValue(SoundEffects, soundEffects);
    s.setValue(IdleAnimations, idleAnimations);
    s.sync();
}

} // namespace tw
