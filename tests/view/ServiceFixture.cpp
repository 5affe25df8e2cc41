// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/view/ServiceFixture.h"

#include "host/agent/view/AgentView.h"
#include "host/agent/view/CharacterWindow.h"

#include <QTest>

namespace tw::test {

namespace {
// Every view test runs as on a machine with no sound server, whatever this one has: set before
// anything asks Qt for audio devices.
const bool noSoundServer = [] {
    qputenv("PULSE_SERVER", "unix:/nonexistent/tumblewick-test-pulse");
    return true;
}();
} // namespace

ServiceFixture::ServiceFixture() {
    qputenv("TUMBLEWICK_REGISTRY_DIR", m_dir.path().toUtf8());
    m_characterPath = writeTinyCharacter(m_dir.path());
    // Nothing idles during a test unless it asks to; balloons go quickly.
    m_timing.idleRoundMs = 600'000;
    m_timing.balloonHideMs = 50;
    m_timing.balloonPacedHideMs = 50;
    m_timing.defaultMoveSpeedMs = 40;
}

ServiceFixture::~ServiceFixture() {
    m_service.reset();
    // Windows of unloaded characters leave through the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qunsetenv("TUMBLEWICK_REGISTRY_DIR");
}

AgentService &ServiceFixture::service() {
    if (!m_service) {
        AgentService::Parts parts;
        auto speech = std::make_unique<TestSpeech>();
        auto sounds = std::make_unique<TestSounds>();
        m_speech = speech.get();
        m_sounds = sounds.get();
        parts.speech = std::move(speech);
        parts.sounds = std::move(sounds);
        auto voice = std::make_unique<VoiceInput>();
        m_voice = voice.get();
        parts.voice = std::move(voice);
        parts.timing = m_timing;
        parts.seed = 1;
        m_service = std::make_unique<AgentService>(std::move(parts));
    }
    return *m_service;
}

void ServiceFixture::load(const QString &id, const QString &path) {
    service().load(id, path.isEmpty() ? m_characterPath : path);
}

void ServiceFixture::loadShown(const QString &id) {
    load(id);
    service().item(id).show();
    const std::string sid = id.toStdString();
    ASSERT_TRUE(waitFor([&] {
        const CharacterWindow *w = service().view().characterWindow(sid);
        return w && w->isVisible() && !w->shownImage().isNull() &&
               service().engine().item(sid)->requests().empty();
    }));
}

bool ServiceFixture::waitFor(const std::function<bool()> &cond, int ms) {
    return QTest::qWaitFor(cond, ms);
}

} // namespace tw::test
