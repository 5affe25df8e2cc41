// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/bus/AgentBus.h"
#ifdef TUMBLEWICK_TEST_MODE
#include "host/agent/bus/AgentBusTesting.h"
#endif

#include <QDBusConnectionInterface>

namespace tw {

namespace {

// Publishes the agent engine on D-Bus: incoming calls become engine calls, and engine events go
// out as signals. The bus methods run their bodies inside answer() and report trouble by throwing
// BusError. Those that start work return a serial from issued(), which RequestStatus accepts and
// RequestFinished repeats. m_holds records which client holds which character IDs, and
// updateSharing() derives a character's shared flag from it, so every change to m_holds has to be
// followed by that call. start() publishes the objects and then the name; stopPublishing() takes
// them back in reverse.
QString text(const std::string &s) {
    return QString::fromStdString(s);
}

QStringList lines(const std::vector<std::string> &in) {
    QStringList out;
    out.reserve(qsizetype(in.size()));
    for (const std::string &s : in)
        out.append(text(s));
    return out;
}

// The limits themselves are allowed. Both coordinates are checked before the engine sees either.
void checkCoordinates(int x, int y) {
    if (x < -AgentBus::CoordinateLimit || x > AgentBus::CoordinateLimit ||
        y < -AgentBus::CoordinateLimit || y > AgentBus::CoordinateLimit)
        throw BusError{AgentBusError::InvalidArgument,
                       QStringLiteral("The point (%1, %2) lies outside any screen (each coordinate "
                                      "must be between -%3 and %3).")
                           .arg(x)
                           .arg(y)
                           .arg(AgentBus::CoordinateLimit)};
}

} // namespace

AgentBus::AgentBus(AgentEngine &engine, QDBusConnection connection, Mode mode, QObject *parent)
    : BusService(connection, parent), m_engine(engine),
      m_holders(QString(), connection, QDBusServiceWatcher::WatchForUnregistration) {
    // Qt must know the custom types before a method or signal that carries them is used on the
    // bus.
    registerAgentBusTypes();
    // Builds for users carry no test interface: there Mode::Test is Mode::Normal.
#ifdef TUMBLEWICK_TEST_MODE
    if (mode == Mode::Test)
        m_testing = std::make_unique<AgentBusTesting>(engine, connection);
#else
    Q_UNUSED(mode)
#endif
    connect(&m_holders, &QDBusServiceWatcher::serviceUnregistered, this, &AgentBus::holderLeft);
    // From here on engine events arrive and are emitted as signals, whether or not start() has
    // run. The destructor has to undo this, or the engine would keep a dangling pointer.
    m_engine.addObserver(this);
}

AgentBus::~AgentBus() {
    // Comes first so that nothing the engine does during the remaining steps calls back into an
    // object being destroyed.
    m_engine.removeObserver(this);
    stopPublishing();
    // Characters held through the bus are no longer shared once the bus is gone.
    std::set<std::string> held;
    for (const auto &[holder, ids] : m_holds)
        held.insert(ids.begin(), ids.end());
    // The IDs are copied out and the holds cleared before the updates, because updateSharing()
    // reads m_holds: with the entries still there it would mark the characters as shared again.
    m_holds.clear();
    for (const std::string &id : held)
        updateSharing(id);
}

// Returns false with the reason in m_error. The flags record how far publishing got, so
// stopPublishing() can undo exactly that much.
bool AgentBus::start() {
    QDBusConnection bus = connection();
    if (!bus.isConnected()) {
        m_error = QStringLiteral("There is no session bus: %1").arg(bus.lastError().message());
        return false;
    }
    const QString service = QString::fromLatin1(AgentBusName::Service);
    m_agentRegistered = bus.registerObject(QString::fromLatin1(AgentBusName::AgentPath), this,
                                           QDBusConnection::ExportScriptableContents);
    // The testing object is tried only when the agent object went in; without one, m_testing is
    // null and its flag does not count as a failure below.
    if (m_agentRegistered && m_testing)
        m_testingRegistered =
            bus.registerObject(QString::fromLatin1(AgentBusName::TestingPath), m_testing.get(),
                               QDBusConnection::ExportScriptableContents);
    if (!m_agentRegistered || (m_testing && !m_testingRegistered)) {
        m_error = QStringLiteral("The character service's objects cannot be published on the "
                                 "session bus (is another one published on this connection?).");
        stopPublishing();
        return false;
    }
    // The name comes last, so a client that sees it finds the objects in place.
    m_serviceRegistered = bus.registerService(service);
    if (!m_serviceRegistered) {
        m_error = QStringLiteral("The name %1 is taken on the session bus (%2).")
                      .arg(service, bus.lastError().message());
        // A second copy under test stays reachable on its unique name, so a test can see and
        // answer what it shows, such as the notice that refuses it.
        if (!isTestMode())
            stopPublishing();
        return false;
    }
    m_error.clear();
    return true;
}

// May be called at any stage and more than once: each step runs only if its flag is set, and the
// flags are cleared at the end. The name goes first, so clients do not find it without its
// objects.
void AgentBus::stopPublishing() {
    QDBusConnection bus = connection();
    if (m_serviceRegistered)
        bus.unregisterService(QString::fromLatin1(AgentBusName::Service));
    if (m_testingRegistered)
        bus.unregisterObject(QString::fromLatin1(AgentBusName::TestingPath));
    if (m_agentRegistered)
        bus.unregisterObject(QString::fromLatin1(AgentBusName::AgentPath));
    m_serviceRegistered = false;
    m_testingRegistered = false;
    m_agentRegistered = false;
}

// Never returns null: an unknown ID throws BusError, so callers here run it inside answer(). The
// shared pointer keeps the character alive while the caller works with it.
std::shared_ptr<EngineCharacter> AgentBus::character(const QString &characterId) const {
    auto found = m_engine.find(characterId.toStdString());
    if (!found)
        throw BusError{
            AgentBusError::UnknownCharacter,
            QStringLiteral("No character is loaded under the ID \"%1\".").arg(characterId)};
    return found;
}

// Remembers the request so RequestStatus can find it later, and returns its serial. The request
// must not be null.
qulonglong AgentBus::issued(EngineRequestPtr request) {
    // Read before the move on the next line, which leaves request empty.
    const std::uint64_t serial = request->serial();
    m_requests.emplace(serial, std::move(request));
    // Keeps at most RequestLimit requests by dropping from the front. That is the oldest one as
    // long as the container is ordered by serial and serials grow. A dropped request still runs;
    // only its status can no longer be asked for.
    while (m_requests.size() > RequestLimit)
        m_requests.erase(m_requests.begin());
    return serial;
}

// ---- reading ----

QStringList AgentBus::Characters() {
    return answer([&] { return lines(m_engine.characterIds()); });
}

QVariantMap AgentBus::State(const QString &characterId) {
    return answer([&] {
        const auto c = character(characterId);
        QStringList queue;
        // Holds one line of text per request, in the order the engine lists them.
        for (const EngineRequestPtr &request : c->requests())
            queue.append(text(request->line()));
        const EngineCharacter::Balloon &balloon = c->balloon();
        return QVariantMap{
            {QStringLiteral("visible"), c->isVisible()},
            {QStringLiteral("left"), c->left()},
            {QStringLiteral("top"), c->top()},
            {QStringLiteral("width"), c->width()},
            {QStringLiteral("height"), c->height()},
            {QStringLiteral("animation"), text(c->currentAnimation())},
            {QStringLiteral("frame"), c->currentFrameIndex()},
            {QStringLiteral("balloonVisible"), balloon.visible},
            {QStringLiteral("balloonText"), text(balloon.text)},
            {QStringLiteral("balloonShown"), text(balloon.revealedText())},
            {QStringLiteral("queue"), queue},
            {QStringLiteral("idleOn"), c->idleOn()},
            {QStringLiteral("idleLevel"), c->idleLevel()},
            {QStringLiteral("dragging"), c->isDragging()},
            {QStringLiteral("hasOtherClients"), c->hasOtherClients()},
            {QStringLiteral("name"), text(c->name())},
            {QStringLiteral("description"), text(c->description())},
        };
    });
}

QStringList AgentBus::Transcript() {
    return answer([&] { return lines(m_engine.transcriptLines()); });
}

// Lets a client poll: it passes the last value it received and gets only newer lines. With after =
// 5 and entries 4 to 7 it gets the lines of 6 and 7, and last becomes 7.
QStringList AgentBus::TranscriptSince(qulonglong after, qulonglong &last) {
    return answer([&] {
        QStringList out;
        // Starting from after means that a call which finds nothing new hands the same position
        // back, never a smaller one.
        last = after;
        for (const TranscriptEntry &entry : m_engine.transcript()) {
            if (entry.sequence > after)
                out.append(text(entry.line()));
            last = std::max<qulonglong>(last, entry.sequence);
        }
        return out;
    });
}

QList<BusCommandEntry> AgentBus::Commands(const QString &characterId) {
    return answer([&] {
        QList<BusCommandEntry> out;
        for (const EngineCommands::Entry &e : character(characterId)->commands().entries())
            out.append({text(e.name), text(e.caption), text(e.voice), e.enabled, e.visible});
        return out;
    });
}

QStringList AgentBus::AnimationNames(const QString &characterId) {
    return answer([&] { return lines(character(characterId)->animationNames()); });
}

// The status is the return value; number and description are extra results, filled in only when
// the request is found.
QString AgentBus::RequestStatus(qulonglong request, int &number, QString &description) {
    return answer([&] {
        const auto it = m_requests.find(request);
        if (it == m_requests.end())
            throw BusError{AgentBusError::UnknownRequest,
                           QStringLiteral("There is no request %1 made through the bus (or it "
                                          "is too old to be remembered).")
                               .arg(request)};
        number = it->second->number();
        description = text(it->second->description());
        return QString::fromLatin1(EngineRequest::statusName(it->second->status()));
    });
}

// ---- acting ----

void AgentBus::Choose(const QString &characterId, const QString &name) {
    answer([&] {
        const auto c = character(characterId);
        const EngineCommands::Entry *entry = c->commands().find(name.toStdString());
        if (!entry)
            throw BusError{AgentBusError::UnknownCommand,
                           QStringLiteral("The character \"%1\" has no command named \"%2\".")
                               .arg(characterId, name)};
        // Checked now so the caller gets an error reply. The engine call itself comes later, when
        // the command may have changed.
        if (!entry->enabled)
            throw BusError{AgentBusError::CommandDisabled,
                           QStringLiteral("The command \"%2\" of the character \"%1\" is "
                                          "disabled.")
                               .arg(characterId, name)};
        // Chosen once the reply is out: the handler may show a modal dialog, and the caller must
        // be free to answer it.
        QMetaObject::invokeMethod(
            this,
            [this, id = characterId.toStdString(), command = name.toStdString()] {
                m_engine.chooseCommand(id, command);
            },
            Qt::QueuedConnection);
    });
}

// Unlike Choose, this does not look the name up among the character's commands or ask whether it
// is enabled; only its length is limited.
void AgentBus::SendCommand(const QString &characterId, const QString &name) {
    answer([&] {
        // Called only for its exception when the ID is unknown.
        character(characterId);
        if (name.isEmpty() || name.size() > MaxCommandNameLength)
            throw BusError{AgentBusError::InvalidArgument,
                           QStringLiteral("A command name needs 1 to %1 characters.")
                               .arg(MaxCommandNameLength)};
        // After the reply, as Choose.
        QMetaObject::invokeMethod(
            this,
            [this, id = characterId.toStdString(), command = name.toStdString()] {
                m_engine.sendCommand(id, command);
            },
            Qt::QueuedConnection);
    });
}

qulonglong AgentBus::Show(const QString &characterId) {
    return answer([&] { return issued(character(characterId)->show(true)); });
}

qulonglong AgentBus::Hide(const QString &characterId) {
    return answer([&] { return issued(character(characterId)->hide(true)); });
}

qulonglong AgentBus::Play(const QString &characterId, const QString &animation) {
    return answer([&] {
        const auto c = character(characterId);
        // Only an empty name is refused here; any other goes to the engine as it is.
        if (animation.isEmpty())
            throw BusError{AgentBusError::UnknownAnimation,
                           QStringLiteral("Play needs the name of an animation.")};
        return issued(c->play(animation.toStdString()));
    });
}

qulonglong AgentBus::Speak(const QString &characterId, const QString &text) {
    // The parameter text hides the helper text() in this method.
    return answer([&] { return issued(character(characterId)->speak(text.toStdString())); });
}

qulonglong AgentBus::MoveTo(const QString &characterId, int x, int y) {
    return answer([&] {
        const auto c = character(characterId);
        // Comes after the lookup, so an unknown character is reported even when the point is bad
        // as well.
        checkCoordinates(x, y);
        return issued(c->moveTo(x, y));
    });
}

// Issues no request of its own, so there is no serial to return or follow.
void AgentBus::Stop(const QString &characterId) {
    answer([&] { character(characterId)->stop(); });
}

// ---- holding ----

void AgentBus::Attach(const QString &characterId) {
    answer([&] {
        const auto c = character(characterId);
        const QString holder = caller();
        if (holder.isEmpty())
            throw BusError{AgentBusError::InvalidArgument,
                           QStringLiteral("Only a program on the bus can hold a character.")};
        // A client has an entry in m_holds exactly while it holds something, so a missing entry
        // means it is not being watched yet.
        if (!m_holds.contains(holder)) {
            m_holders.addWatchedService(holder);
            // It may have left before the watch began; then it will never be reported.
            if (QDBusConnectionInterface *bus = connection().interface();
                bus && !bus->isServiceRegistered(holder).value()) {
                // Nobody is left to receive an error, so the watch is dropped and no hold is
                // recorded. Otherwise the character would stay shared with no event to end it.
                m_holders.removeWatchedService(holder);
                return;
            }
        }
        m_holds[holder].insert(c->characterId());
        // Follows the insertion because it works out the flag from m_holds.
        updateSharing(c->characterId());
    });
}

// Does not ask the engine for the character, so a hold can be given up even after the character
// was unloaded.
void AgentBus::Detach(const QString &characterId) {
    answer([&] {
        const QString holder = caller();
        const std::string id = characterId.toStdString();
        const auto it = m_holds.find(holder);
        // The condition also does the work: erase() removes the ID and returns 0 if it was not
        // held.
        if (it == m_holds.end() || !it->second.erase(id))
            throw BusError{AgentBusError::NotHeld,
                           QStringLiteral("The character \"%1\" is not held by this program.")
                               .arg(characterId)};
        // The last hold takes the entry and the watch with it, which keeps the rule Attach relies
        // on when it decides whether to start a watch.
        if (it->second.empty()) {
            m_holds.erase(it);
            m_holders.removeWatchedService(holder);
        }
        updateSharing(id);
    });
}

// Runs when a watched client disappears from the bus without detaching, for example after a crash,
// and releases all it held.
void AgentBus::holderLeft(const QString &holder) {
    const auto it = m_holds.find(holder);
    m_holders.removeWatchedService(holder);
    if (it == m_holds.end())
        return;
    // The IDs are moved out so the entry can go first; updateSharing() would otherwise still count
    // the departed client.
    const std::set<std::string> ids = std::move(it->second);
    m_holds.erase(it);
    for (const std::string &id : ids)
        updateSharing(id);
}

// Recomputes the flag from all holders instead of changing it step by step, so calling it too
// often does no harm. If two clients hold a character and one leaves, it stays shared.
void AgentBus::updateSharing(const std::string &characterId) {
    const auto c = m_engine.find(characterId);
    // The hold itself stays in m_holds while the character is not loaded; loaded() calls this
    // again when the ID returns.
    if (!c || !c->isLoaded())
        return;
    bool held = false;
    for (const auto &[holder, ids] : m_holds)
        held = held || ids.contains(characterId);
    c->setHasOtherClients(held);
}

// ---- events ----

void AgentBus::command(const std::string &characterId, const std::string &name) {
    emit Command(text(characterId), text(name));
}

// Only the last two numbers, the point, go out; the two unnamed ones are not passed on to clients.
void AgentBus::dblClick(const std::string &characterId, int, int, int x, int y) {
    emit DblClick(text(characterId), x, y);
}

void AgentBus::dragComplete(const std::string &characterId, int, int, int x, int y) {
    emit DragComplete(text(characterId), x, y);
}

void AgentBus::shown(const std::string &characterId, Cause cause) {
    // The cause travels as a plain number, so the values of the enumeration are part of the bus
    // interface and renumbering them would mislead clients.
    emit Shown(text(characterId), static_cast<int>(cause));
}

void AgentBus::hidden(const std::string &characterId, Cause cause) {
    emit Hidden(text(characterId), static_cast<int>(cause));
}

void AgentBus::idleStart(const std::string &characterId) {
    emit IdleStart(text(characterId));
}

void AgentBus::idleComplete(const std::string &characterId) {
    emit IdleComplete(text(characterId));
}

void AgentBus::loaded(const std::string &characterId) {
    // Holds are by ID: a character loaded again under a held ID is shared again.
    updateSharing(characterId);
}

// Does not consult m_requests, so the signal also goes out for requests that were not made through
// the bus or have been dropped from the list. Clients pick out their own by the serial.
void AgentBus::requestFinished(const std::string &characterId, std::uint64_t serial,
                               EngineRequest::Status status, const std::string &line) {
    // Uses the same status names as RequestStatus, so a client can treat both answers alike.
    emit RequestFinished(serial, text(characterId), text(line),
                         QString::fromLatin1(EngineRequest::statusName(status)));
}

} // namespace tw
