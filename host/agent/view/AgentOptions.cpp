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
const QString SpeechInputEnabled = QStringLiteral("SpeechInput/Enabled");
const QString ListeningKey = QStringLiteral("SpeechInput/ListeningKey");
const QString KeyTimeout = QStringLiteral("SpeechInput/KeyTimeoutSeconds");
const QString ListeningTips = QStringLiteral("SpeechInput/ListeningTips");

bool readBool(const QSettings &s, const QString &key, bool fallback) {
    const QVariant v = s.value(key);
    return v.isValid() && v.canConvert<bool>() ? v.toBool() : fallback;
}
} // namespace

const std::vector<AgentOptions::Key> &AgentOptions::listeningKeys() {
    static const std::vector<Key> keys = [] {
        std::vector<Key> k = {{QStringLiteral("Scroll_Lock"), QStringLiteral("Scroll Lock")},
                              {QStringLiteral("Pause"), QStringLiteral("Pause")},
                              {QStringLiteral("Insert"), QStringLiteral("Insert")},
                              {QStringLiteral("Menu"), QStringLiteral("Menu")},
                              {QStringLiteral("Control_R"), QStringLiteral("Right Ctrl")},
                              {QStringLiteral("Alt_R"), QStringLiteral("Right Alt")},
                              {QStringLiteral("Super_R"), QStringLiteral("Right Windows")},
                              {QStringLiteral("Print"), QStringLiteral("Print Screen")}};
        for (int f = 1; f <= 12; ++f)
            k.push_back({QStringLiteral("F%1").arg(f), QStringLiteral("F%1").arg(f)});
        return k;
    }();
    return keys;
}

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
    o.speechInput = readBool(s, SpeechInputEnabled, o.speechInput);
    const QString key = s.value(ListeningKey).toString();
    for (const Key &k : listeningKeys())
        if (k.keysym == key)
            o.listeningKey = key;
    const int timeout = s.value(KeyTimeout).toInt(&ok);
    if (ok)
        o.keyTimeoutSeconds = std::clamp(timeout, 0, 10);
    o.listeningTips = readBool(s, ListeningTips, o.listeningTips);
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
    s.setValue(SpeechInputEnabled, speechInput);
    s.setValue(ListeningKey, listeningKey);
    s.setValue(KeyTimeout, keyTimeoutSeconds);
    s.setValue(ListeningTips, listeningTips);
    s.sync();
}

} // namespace tw
