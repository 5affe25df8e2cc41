// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/AgentService.h"

#include "host/agent/view/AcsCharacterLoader.h"
#include "host/agent/view/AgentView.h"
#include "host/agent/view/ListeningKey.h"
#include "host/agent/view/PropertySheet.h"
#include "host/agent/view/QtEngineDriver.h"
#include "host/agent/view/ServiceCharacter.h"
#include "host/agent/view/VoiceCommands.h"

#include <QFile>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>
#include <QtDebug>

#include <random>

namespace tw {

namespace {
QString qtext(const std::string &s) {
    return QString::fromStdString(s);
}
} // namespace

// The engine's events for the system, queued for the handlers.
class AgentService::EventRelay : public EngineObserver {
public:
    explicit EventRelay(AgentService &service) : m_s(service) {}

    void command(const std::string &id, const std::string &name) override {
        m_s.post([s = &m_s, id = qtext(id), name = qtext(name)] { emit s->command(id, name); });
    }
    void dblClick(const std::string &id, int button, int keys, int x, int y) override {
        m_s.post([s = &m_s, id = qtext(id), button, keys, x, y] {
            emit s->dblClick(id, button, keys, x, y);
        });
    }
    void dragComplete(const std::string &id, int button, int keys, int x, int y) override {
        m_s.post([s = &m_s, id = qtext(id), button, keys, x, y] {
            emit s->dragComplete(id, button, keys, x, y);
        });
    }
    void shown(const std::string &id, Cause cause) override {
        m_s.post([s = &m_s, id = qtext(id), cause] {
            emit s->show(id, static_cast<VisibilityCause>(cause));
        });
    }
    void hidden(const std::string &id, Cause cause) override {
        m_s.post([s = &m_s, id = qtext(id), cause] {
            emit s->hide(id, static_cast<VisibilityCause>(cause));
        });
    }
    void idleStart(const std::string &id) override {
        m_s.post([s = &m_s, id = qtext(id)] { emit s->idleStart(id); });
    }
    void idleComplete(const std::string &id) override {
        m_s.post([s = &m_s, id = qtext(id)] { emit s->idleComplete(id); });
    }
    void shutdown() override {
        m_s.post([s = &m_s] { emit s->shutdown(); });
    }
    void agentPropertyChange() override {
        m_s.post([s = &m_s] { emit s->agentPropertyChange(); });
    }

private:
    AgentService &m_s;
};

AgentService::AgentService(QObject *parent) : AgentService(Parts{}, parent) {}

AgentService::AgentService(Parts parts, QObject *parent)
    : AgentControl(parent), m_driver(std::make_unique<QtEngineDriver>()),
      m_random(std::make_unique<SeededRandom>(parts.seed ? *parts.seed : std::random_device{}())),
      m_loader(std::make_unique<AcsCharacterLoader>()), m_ownSpeech(std::move(parts.speech)),
      m_ownSounds(std::move(parts.sounds)), m_ownVoice(std::move(parts.voice)),
      m_optionsPath(parts.optionsPath.isEmpty() ? AgentOptions::filePath() : parts.optionsPath) {
    if (!m_ownSpeech || !m_ownSounds || !m_ownVoice) {
        SpeechPartsConfig config;
        config.fileOf = [this](const std::string &id) -> std::shared_ptr<const AcsFile> {
            const std::shared_ptr<EngineCharacter> c = m_engine ? m_engine->find(id) : nullptr;
            return c ? AcsCharacterLoader::fileOf(c->definition()) : nullptr;
        };
        m_module = std::make_unique<DeferredSpeech>(parts.module ? std::move(parts.module)
                                                                 : DeferredSpeech::moduleLoader(),
                                                    std::move(config));
    }
    m_speech = m_ownSpeech ? m_ownSpeech.get() : &m_module->speech();
    m_sounds = m_ownSounds ? m_ownSounds.get() : &m_module->sounds();
    m_voice = m_ownVoice ? m_ownVoice.get() : &m_module->voice();
    m_engine = std::make_unique<AgentEngine>(
        EngineServices{*m_driver, *m_driver, *m_random, *m_loader, *m_speech, *m_sounds},
        parts.timing);
    m_driver->attach(m_engine.get());
    // The view draws before the system hears of an event, so handlers see the windows current.
    m_view = std::make_unique<AgentView>(*m_engine);
    m_engine->addObserver(m_view.get());
    m_relay = std::make_unique<EventRelay>(*this);
    m_engine->addObserver(m_relay.get());
    m_view->setOpenOptions([this] { setPropertySheetVisible(true); });
    m_voiceCommands = std::make_unique<VoiceCommands>(*m_engine, *m_voice, nullptr);
    // Watching the keyboard opens a connection of its own to the X server, and the speech
    // module's libraries take a core for a while: both wait until the characters are drawn.
    m_view->setOnFirstPaint([this] { QTimer::singleShot(0, this, &AgentService::startLate); });
    QTimer::singleShot(LateStartMs, this, &AgentService::startLate);
    m_engine->addObserver(m_voiceCommands.get());
    m_engine->setHearFile([this](const std::string &path) { m_voiceCommands->hearFile(path); });

    m_options = AgentOptions::load(m_optionsPath);
    useOptions();

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this] { shutDown(); });
        connect(app, &QCoreApplication::aboutToQuit, this, &AgentService::shutDown);
    }
}

AgentService::~AgentService() {
    m_engine->setHearFile({});
    m_engine->removeObserver(m_voiceCommands.get());
    m_voiceCommands.reset();
    m_engine->removeObserver(m_relay.get());
    m_engine->removeObserver(m_view.get());
    m_view.reset();
    m_characters.clear();
    m_engine.reset();
    m_driver->attach(nullptr);
}

void AgentService::startLate() {
    if (m_lateStarted)
        return;
    m_lateStarted = true;
    m_voiceCommands->setKey(std::make_unique<ListeningKey>());
    if (m_module)
        m_module->beginLoading();
    emit settled();
}

// ---- characters ----

void AgentService::load(const QString &characterId, const QString &path) {
    const std::string id = characterId.toStdString();
    m_engine->load(id, QFile::encodeName(path).toStdString());
    auto character = std::make_shared<ServiceCharacter>(m_engine->item(id));
    character->setIdleAllowed(m_options.idleAnimations);
    m_characters[characterId] = std::move(character);
}

void AgentService::unload(const QString &characterId) {
    m_engine->unload(characterId.toStdString());
    m_characters.erase(characterId);
}

std::shared_ptr<AgentCharacter> AgentService::findCharacter(const QString &characterId) const {
    const auto it = m_characters.find(characterId);
    return it == m_characters.end() ? nullptr : it->second;
}

// ---- events ----

void AgentService::post(std::function<void()> emitEvent) {
    m_pending.push_back(std::move(emitEvent));
    if (m_dispatching || m_dispatchPosted)
        return;
    m_dispatchPosted = true;
    QMetaObject::invokeMethod(this, &AgentService::dispatch, Qt::QueuedConnection);
}

void AgentService::dispatch() {
    m_dispatchPosted = false;
    // A handler waiting in a modal dialog lets the event loop run; the events that come up
    // meanwhile wait here until it returns.
    if (m_dispatching)
        return;
    m_dispatching = true;
    while (!m_pending.empty()) {
        const std::function<void()> emitEvent = std::move(m_pending.front());
        m_pending.pop_front();
        try {
            emitEvent();
        } catch (const std::exception &e) {
            // Handlers answer their own failures; one that escapes must not unwind through Qt.
            qCritical("An event handler of the character service failed: %s", e.what());
        }
    }
    m_dispatching = false;
}

void AgentService::shutDown() {
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_engine->shutdown();
    // The application may be on its way out of the event loop: the handler runs now.
    dispatch();
}

// ---- options ----

void AgentService::applyOptions(const AgentOptions &options) {
    if (options == m_options)
        return;
    m_options = options;
    m_options.save(m_optionsPath);
    useOptions();
    m_engine->agentPropertyChange();
}

void AgentService::useOptions() {
    if (m_module) {
        m_module->setSpeechAudio(m_options.speechAudio, m_options.volume);
        m_module->setSoundEffects(m_options.soundEffects, m_options.volume);
    }
    m_view->setOptions(m_options);
    m_voiceCommands->setOptions(m_options);
    for (const auto &[id, character] : m_characters)
        character->setIdleAllowed(m_options.idleAnimations);
}

PropertySheet *AgentService::propertySheet() {
    if (!m_sheet) {
        m_sheet = std::make_unique<PropertySheet>();
        m_sheet->setObjectName(QStringLiteral("PropertySheet"));
        connect(m_sheet.get(), &PropertySheet::applied, this, &AgentService::applyOptions);
    }
    return m_sheet.get();
}

bool AgentService::isPropertySheetVisible() const {
    return m_sheet && m_sheet->isVisible();
}

void AgentService::setPropertySheetVisible(bool visible) {
    if (!visible) {
        if (m_sheet)
            m_sheet->hide();
        return;
    }
    PropertySheet *sheet = propertySheet();
    if (!sheet->isVisible())
        sheet->setOptions(m_options);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

} // namespace tw
