// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The character service on the session bus. The running program owns org.farrowby.Tumblewick
// and publishes the characters at /org/farrowby/Tumblewick/Agent (org.farrowby.Tumblewick.Agent)
// so other programs and the end-to-end tests can see and drive them:
//
//   read      Characters, State, Transcript(Since), Commands, AnimationNames, RequestStatus
//   act       Choose a command as the user would; Speak, Play, Show, Hide, MoveTo, Stop as a
//             client (each queued request gets an id; RequestFinished tells when it ends)
//   share     Attach/Detach hold a character for the calling program, so the program's own
//             HasOtherClients turns true; a holder that leaves the bus lets go by itself
//   events    Command, DblClick, DragComplete, Shown, Hidden, IdleStart, IdleComplete,
//             RequestFinished as signals, so clients wait without polling
//
// In test mode a second object, /org/farrowby/Tumblewick/Testing (AgentBusTesting), simulates
// the user's mouse on the characters and answers the program's dialogs. AgentBusClient.h holds
// the other side: `tumblewick --command NAME` and the test-mode switch.
//
// Data flow: bus calls run on the main thread between the engine's other events and call the
// engine directly; the engine's events come back through EngineObserver and leave as signals.
// A command is chosen after the reply has gone out, because the program's handler may open a
// modal dialog that the same client has to answer.

#include "host/agent/bus/AgentBusTypes.h"
#include "host/agent/bus/BusService.h"
#include "host/agent/engine/AgentEngine.h"

#include <QDBusServiceWatcher>
#include <QVariantMap>

#include <map>
#include <memory>
#include <set>

namespace tw {

class AgentBus : public BusService, private EngineObserver {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.farrowby.Tumblewick.Agent")
public:
    // Test publishes the Testing object as well, in builds made with the test interface.
    enum class Mode { Normal, Test };

    // Bus-issued requests kept for RequestStatus; the oldest are forgotten past this many.
    static constexpr std::size_t RequestLimit = 4096;
    // Screen coordinates accepted from the bus (the range X11 windows can take).
    static constexpr int CoordinateLimit = 32767;
    // Longer than any command a program registers; refused from the bus.
    static constexpr qsizetype MaxCommandNameLength = 1024;

    // The engine must outlive the bus object.
    AgentBus(AgentEngine &engine, QDBusConnection connection, Mode mode = Mode::Normal,
             QObject *parent = nullptr);
    ~AgentBus() override;

    // Publishes the objects and then claims the service name; false (see errorString) when
    // there is no bus or another program owns the name. The program runs on without it; in
    // test mode its objects then stay on its unique name (connection().baseService()).
    bool start();
    QString errorString() const { return m_error; }
    bool isTestMode() const { return m_testing != nullptr; }

    // The D-Bus members carry D-Bus's own PascalCase names.
public Q_SLOTS:
    Q_SCRIPTABLE QStringList Characters();
    // visible, left, top, width, height, animation, frame, balloonVisible, balloonText,
    // balloonShown (the words revealed so far), queue (running request first), idleOn,
    // idleLevel (0 when not idling), dragging, hasOtherClients, name, description.
    Q_SCRIPTABLE QVariantMap State(const QString &characterId);
    // "AgentA Play Explain", "AgentA Play Explain -> done", oldest first.
    Q_SCRIPTABLE QStringList Transcript();
    // The lines after the one numbered after (0: all kept); last is the number of the newest.
    Q_SCRIPTABLE QStringList TranscriptSince(qulonglong after, qulonglong &last);
    Q_SCRIPTABLE QList<tw::BusCommandEntry> Commands(const QString &characterId);
    Q_SCRIPTABLE QStringList AnimationNames(const QString &characterId);
    // As the user choosing it from the menu or saying it: the entry must exist and be enabled.
    Q_SCRIPTABLE void Choose(const QString &characterId, const QString &name);
    // As another program sending the character a command: any non-empty name is delivered as
    // the Command event, listed in the character's menu or not.
    Q_SCRIPTABLE void SendCommand(const QString &characterId, const QString &name);

    Q_SCRIPTABLE qulonglong Show(const QString &characterId);
    Q_SCRIPTABLE qulonglong Hide(const QString &characterId);
    Q_SCRIPTABLE qulonglong Play(const QString &characterId, const QString &animation);
    Q_SCRIPTABLE qulonglong Speak(const QString &characterId, const QString &text);
    Q_SCRIPTABLE qulonglong MoveTo(const QString &characterId, int x, int y);
    Q_SCRIPTABLE void Stop(const QString &characterId);
    // "pending", "running", "done", "failed" or "interrupted", with the reason's number and text.
    Q_SCRIPTABLE QString RequestStatus(qulonglong request, int &number, QString &description);

    Q_SCRIPTABLE void Attach(const QString &characterId);
    Q_SCRIPTABLE void Detach(const QString &characterId);

Q_SIGNALS:
    Q_SCRIPTABLE void Command(const QString &characterId, const QString &name);
    Q_SCRIPTABLE void DblClick(const QString &characterId, int x, int y);
    Q_SCRIPTABLE void DragComplete(const QString &characterId, int x, int y);
    // cause as the platform numbers it (4: the program showed it, 6: another program ...).
    Q_SCRIPTABLE void Shown(const QString &characterId, int cause);
    Q_SCRIPTABLE void Hidden(const QString &characterId, int cause);
    Q_SCRIPTABLE void IdleStart(const QString &characterId);
    Q_SCRIPTABLE void IdleComplete(const QString &characterId);
    // Every request of every character that ends, not only the bus's own.
    Q_SCRIPTABLE void RequestFinished(qulonglong request, const QString &characterId,
                                      const QString &line, const QString &status);

private:
    // EngineObserver
    void command(const std::string &characterId, const std::string &name) override;
    void dblClick(const std::string &characterId, int button, int keys, int x, int y) override;
    void dragComplete(const std::string &characterId, int button, int keys, int x, int y) override;
    void shown(const std::string &characterId, Cause cause) override;
    void hidden(const std::string &characterId, Cause cause) override;
    void idleStart(const std::string &characterId) override;
    void idleComplete(const std::string &characterId) override;
    void loaded(const std::string &characterId) override;
    void requestFinished(const std::string &characterId, std::uint64_t serial,
                         EngineRequest::Status status, const std::string &line) override;

    std::shared_ptr<EngineCharacter> character(const QString &characterId) const;
    qulonglong issued(EngineRequestPtr request);
    void holderLeft(const QString &holder);
    void updateSharing(const std::string &characterId);
    void stopPublishing();

    AgentEngine &m_engine;
    QString m_error;
    bool m_agentRegistered = false;
    bool m_testingRegistered = false;
    bool m_serviceRegistered = false;
    std::unique_ptr<QObject> m_testing; // an AgentBusTesting, in builds that have it
    std::map<std::uint64_t, EngineRequestPtr> m_requests;
    std::map<QString, std::set<std::string>> m_holds; // holder's unique name -> character IDs
    QDBusServiceWatcher m_holders;
};

} // namespace tw
