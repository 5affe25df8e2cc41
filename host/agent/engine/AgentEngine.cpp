// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/engine/AgentEngine.h"

#include "src/platform/Failure.h"

#include <algorithm>

namespace tw {

// Runs the loaded characters and tells observers what happens to them. User gestures, speech
// callbacks and requests from the program look up a character, change it, queue events with post()
// and mostly end in runNow(). When time is due, runDue() advances every character, then delivers
// the queue, then asks the scheduler for the next wake-up. The methods share the character map,
// the event queue, the last wake-up asked for and the ID of the input-active character. Speech
// callbacks carry only an utterance number, from which speaker() finds the character.
AgentEngine::AgentEngine(EngineServices services, EngineTiming timing)
    : m_services(services), m_timing(timing) {
    // The speech service must outlive the engine, because the destructor calls it again to remove
    // this listener.
    m_services.speech.setListener(this);
}

AgentEngine::~AgentEngine() {
    // A pointer handed out by find() or item() can keep a character alive after the engine is
    // gone, so each one is detached while the engine still exists.
    for (auto &[id, character] : m_characters)
        character->detach();
    m_services.speech.setListener(nullptr);
}

// ---- characters ----

void AgentEngine::load(const std::string &characterId, const std::string &path) {
    if (characterId.empty())
        throw Failure(FailureNumber::General,
                      "A character needs an ID to be loaded under (file \"" + path + "\").");
    // Both ID checks come before the file is read, and the map is changed only after the
    // definition has passed, so a refused load leaves the loaded characters as they were.
    if (m_characters.contains(characterId))
        throw Failure(FailureNumber::General,
                      "The character ID \"" + characterId + "\" is already in use.");
    CharacterDefinition definition;
    try {
        definition = m_services.loader.load(path);
    } catch (const Failure &) {
        // A Failure from the loader keeps its own number and text; other standard exceptions are
        // wrapped below as CharacterLoadFailed with the path added.
        throw;
    } catch (const std::exception &e) {
        throw Failure(FailureNumber::CharacterLoadFailed,
                      "The character file \"" + path + "\" cannot be loaded: " + e.what());
    }
    if (definition.width <= 0 || definition.height <= 0)
        throw Failure(FailureNumber::CharacterLoadFailed,
                      "The character file \"" + path + "\" gives no frame size.");
    m_characters.emplace(characterId, std::make_shared<EngineCharacter>(*this, characterId, path,
                                                                        std::move(definition)));
    // This only queues the event. The queue is now not empty, so nextDeadline() counts the engine
    // as due at once and reschedule() sees to a wake-up that delivers it.
    post(Event::Kind::Loaded, characterId);
    reschedule();
}

// Shares ownership, so the caller's character stays alive even if it is unloaded meanwhile.
std::shared_ptr<EngineCharacter> AgentEngine::find(const std::string &characterId) const {
    const auto it = m_characters.find(characterId);
    return it == m_characters.end() ? nullptr : it->second;
}

// The pointer is borrowed and ends with the character. Methods here finish using it before
// runNow(), because an observer may unload the character.
EngineCharacter *AgentEngine::character(const std::string &characterId) const {
    const auto it = m_characters.find(characterId);
    return it == m_characters.end() ? nullptr : it->second.get();
}

// For callers that need the character to exist: BusService::answer() turns this failure into an
// UnknownCharacter reply.
std::shared_ptr<EngineCharacter> AgentEngine::item(const std::string &characterId) const {
    auto found = find(characterId);
    if (!found)
        throw Failure(FailureNumber::CharacterNotLoaded,
                      "The character \"" + characterId + "\" is not loaded.");
    return found;
}

void AgentEngine::unload(const std::string &characterId) {
    const auto it = m_characters.find(characterId);
    if (it == m_characters.end())
        return;
    // Holds the character past the erase, which could otherwise destroy it before detach() is
    // called.
    std::shared_ptr<EngineCharacter> gone = it->second;
    m_characters.erase(it);
    // The character has already left the map, so nextInputActive() cannot fall back on it: the
    // result is another visible character or an empty ID.
    if (m_inputActive == characterId)
        m_inputActive = nextInputActive(characterId);
    gone->detach();
    post(Event::Kind::Unloaded, characterId);
    reschedule();
}

std::vector<std::string> AgentEngine::characterIds() const {
    std::vector<std::string> ids;
    for (const auto &[id, character] : m_characters)
        ids.push_back(id);
    return ids;
}

std::string AgentEngine::nextInputActive(const std::string &leaving) const {
    for (const auto &[id, character] : m_characters)
        if (id != leaving && character->isVisible())
            return id;
    // Nobody visible: the listening key still listens for the last one.
    return m_characters.contains(leaving) ? leaving : std::string();
}

// ---- time ----

void AgentEngine::runDue(Millis now) {
    // This call used up the last wake-up: the next deadline is always passed on, even when it
    // did not change (the driver's timer may have fired a little early).
    m_scheduled.reset();
    // A request that ends may release another character's Wait: go round again.
    for (int pass = 0; pass < 100; ++pass) {
        m_requestOver = false;
        // Say A waits for B and comes first in the map: A is advanced before B's request ends, and
        // the next pass lets A go on at the same time. Observers are called from flush(), after
        // the loop, so a handler that loads or unloads a character does not disturb this
        // iteration.
        for (auto &[id, character] : m_characters)
            character->m_deadline = character->advance(now);
        if (!m_requestOver)
            break;
    }
    flush();
    // Comes after the flush so that work added by the handlers counts towards the next wake-up.
    reschedule();
}

std::optional<Millis> AgentEngine::nextDeadline() const {
    std::optional<Millis> next;
    // Queued events and dirty characters need a run at once, whatever the frame deadlines say.
    bool dueNow = !m_events.empty();
    for (const auto &[id, character] : m_characters) {
        dueNow = dueNow || character->m_dirty;
        if (character->m_deadline && (!next || *character->m_deadline < *next))
            next = character->m_deadline;
    }
    if (dueNow) {
        const Millis now = m_services.clock.now();
        // A deadline already past is kept: with now at 100, a deadline of 90 stays 90 and one of
        // 120 becomes 100.
        if (!next || now < *next)
            next = now;
        return next;
    }
    // Frames run on from where the last ended, not from when they were drawn, so a wake-up a
    // little late shifts no later frame.
    if (next && m_timing.coalesceMs > 0) {
        // The window is measured from the earliest deadline and does not grow as next moves. With
        // deadlines 1000, 1006 and 1014 and coalesceMs 10, the result is 1006: one wake-up serves
        // the first two, and 1014 lies beyond 1010.
        const Millis earliest = *next;
        for (const auto &[id, character] : m_characters)
            if (const std::optional<Millis> at = character->m_deadline;
                at && *at > *next && *at <= earliest + m_timing.coalesceMs)
                next = at;
    }
    return next;
}

void AgentEngine::reschedule() {
    const std::optional<Millis> next = nextDeadline();
    // The same wake-up is not asked for twice. runDue() clears m_scheduled first, so after a run
    // even an unchanged deadline gets through.
    if (next == m_scheduled)
        return;
    m_scheduled = next;
    if (next)
        m_services.scheduler.wake(*next);
}

// ---- events ----

void AgentEngine::addObserver(EngineObserver *observer) {
    // An observer added twice still gets each event once. The list does not own observers, so they
    // must be removed before they are destroyed.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void AgentEngine::removeObserver(EngineObserver *observer) {
    std::erase(m_observers, observer);
}

void AgentEngine::post(Event event) {
    // The input-active character changes when the event is queued, so it is already up to date
    // when observers are told.
    if (event.kind == Event::Kind::Shown)
        m_inputActive = event.characterId;
    else if (event.kind == Event::Kind::Hidden && event.characterId == m_inputActive)
        m_inputActive = nextInputActive(event.characterId);
    // A list built entry by entry changes thousands of times before the notice goes out, and a
    // run of held frames is stepped through at once; the observers read the list or the frame
    // itself, so one notice for a run of changes tells them all.
    if ((event.kind == Event::Kind::CommandsChanged || event.kind == Event::Kind::FrameChanged) &&
        !m_events.empty() && m_events.back().kind == event.kind &&
        m_events.back().characterId == event.characterId)
        return;
    // Only the newest queued event is compared, which keeps the order between characters:
    // CommandsChanged for A, B and A again stays three events, while A, A, B becomes two.
    m_events.push_back(std::move(event));
}

void AgentEngine::flush() {
    // Handlers may call back in, and their calls may flush too: every event is taken off the
    // queue before it is delivered, so each goes out once and in order.
    while (!m_events.empty()) {
        const Event event = std::move(m_events.front());
        m_events.pop_front();
        deliver(event);
    }
}

void AgentEngine::deliver(const Event &e) {
    using Kind = Event::Kind;
    // Handlers may add or remove observers, which would upset a loop over m_observers itself. An
    // observer added during delivery does not get the current event.
    const std::vector<EngineObserver *> observers = m_observers;
    for (EngineObserver *o : observers) {
        // One handler may have removed another.
        if (std::find(m_observers.begin(), m_observers.end(), o) == m_observers.end())
            continue;
        const std::string &id = e.characterId;
        switch (e.kind) {
        case Kind::Command:
            o->command(id, e.text);
            break;
        case Kind::DblClick:
            o->dblClick(id, e.a, e.b, e.c, e.d);
            break;
        case Kind::DragComplete:
            o->dragComplete(id, e.a, e.b, e.c, e.d);
            break;
        case Kind::Shown:
            // The number fields mean different things by kind: a is a cause here, a button for
            // DblClick and a status for RequestFinished. Each post() must fill them to match this
            // switch.
            o->shown(id, static_cast<EngineObserver::Cause>(e.a));
            break;
        case Kind::Hidden:
            o->hidden(id, static_cast<EngineObserver::Cause>(e.a));
            break;
        case Kind::IdleStart:
            o->idleStart(id);
            break;
        case Kind::IdleComplete:
            o->idleComplete(id);
            break;
        case Kind::Shutdown:
            o->shutdown();
            break;
        case Kind::AgentPropertyChange:
            o->agentPropertyChange();
            break;
        case Kind::Loaded:
            o->loaded(id);
            break;
        case Kind::Unloaded:
            o->unloaded(id);
            break;
        case Kind::FrameChanged:
            o->frameChanged(id);
            break;
        case Kind::MouthChanged:
            o->mouthChanged(id);
            break;
        case Kind::PositionChanged:
            o->positionChanged(id);
            break;
        case Kind::SizeChanged:
            o->sizeChanged(id);
            break;
        case Kind::VisibilityChanged:
            o->visibilityChanged(id);
            break;
        case Kind::BalloonChanged:
            o->balloonChanged(id);
            break;
        case Kind::CommandsChanged:
            o->commandsChanged(id);
            break;
        case Kind::RequestFinished:
            o->requestFinished(id, e.serial, static_cast<EngineRequest::Status>(e.a), e.text);
            break;
        }
    }
}

// ---- the user ----

EngineCharacter *AgentEngine::touch(const std::string &characterId) {
    EngineCharacter *c = character(characterId);
    if (c) {
        // A gesture on a character makes it the input-active one, even if another was shown later.
        m_inputActive = characterId;
        c->userActivity();
    }
    return c;
}

// The button, keys and point go unused because a single click has no event of its own.
void AgentEngine::click(const std::string &characterId, int, int, int, int) {
    EngineCharacter *c = touch(characterId);
    if (!c)
        return;
    // A click puts away a balloon that is no longer being spoken.
    if (c->m_utterance == 0)
        c->hideBalloon();
    runNow();
}

void AgentEngine::dblClick(const std::string &characterId, int button, int keys, int x, int y) {
    if (!touch(characterId))
        return;
    post({Event::Kind::DblClick, characterId, {}, button, keys, x, y});
    runNow();
}

void AgentEngine::dragStart(const std::string &characterId, int, int, int, int) {
    EngineCharacter *c = touch(characterId);
    if (!c)
        return;
    // Opens the drag: dragMove() and dragEnd() do nothing for a character without this flag.
    c->m_dragging = true;
    if (c->m_utterance == 0)
        c->hideBalloon();
    runNow();
}

void AgentEngine::dragMove(const std::string &characterId, int left, int top) {
    EngineCharacter *c = character(characterId);
    if (!c || !c->m_dragging)
        return;
    c->setPosition(left, top);
    runNow();
}

void AgentEngine::dragEnd(const std::string &characterId, int button, int keys, int x, int y) {
    EngineCharacter *c = character(characterId);
    if (!c || !c->m_dragging)
        return;
    c->m_dragging = false;
    // dragMove() reports no user activity, so the end of the drag reports it again.
    c->userActivity();
    post({Event::Kind::DragComplete, characterId, {}, button, keys, x, y});
    runNow();
}

std::vector<AgentEngine::MenuItem> AgentEngine::popupMenu(const std::string &characterId) const {
    std::vector<MenuItem> items;
    const EngineCharacter *c = character(characterId);
    // A character that is hidden or not loaded gets an empty menu, without even the Hide entry.
    if (!c || !c->m_visible)
        return items;
    items.push_back({MenuItem::Kind::Hide, {}, "&Hide", true});
    const EngineCommands &commands = c->m_commands;
    if (!commands.isVisible())
        return items;
    // The separator waits for the first command that qualifies, so a list without one leaves Hide
    // alone. A visible Open, an invisible Debug and a disabled Print give Hide, separator, Open
    // and Print, the last marked as disabled.
    bool separated = false;
    for (const EngineCommands::Entry &entry : commands.entries()) {
        if (!entry.visible || entry.caption.empty())
            continue;
        if (!separated) {
            items.push_back({MenuItem::Kind::Separator, {}, {}, true});
            separated = true;
        }
        items.push_back({MenuItem::Kind::Command, entry.name, entry.caption, entry.enabled});
    }
    return items;
}

void AgentEngine::chooseCommand(const std::string &characterId, const std::string &name) {
    EngineCharacter *c = touch(characterId);
    if (!c)
        return;
    // The command may have been removed or disabled since the menu was built. Then no event is
    // posted, though the choice still counts as user activity.
    if (const EngineCommands::Entry *entry = c->m_commands.find(name); entry && entry->enabled)
        post({Event::Kind::Command, characterId, name});
    runNow();
}

// Unlike chooseCommand(), this neither looks the name up in the character's list nor counts as
// user activity.
void AgentEngine::sendCommand(const std::string &characterId, const std::string &name) {
    if (!character(characterId) || name.empty())
        return;
    post({Event::Kind::Command, characterId, name});
    runNow();
}

void AgentEngine::hideFromMenu(const std::string &characterId) {
    userHide(characterId, EngineObserver::Cause::UserHidFromMenu, "from menu");
}

void AgentEngine::hideFromIcon(const std::string &characterId) {
    userHide(characterId, EngineObserver::Cause::UserHid, "from icon");
}

void AgentEngine::userHide(const std::string &characterId, EngineObserver::Cause cause,
                           const std::string &how) {
    // Uses character() rather than touch(), so hiding a character does not first make it the
    // input-active one.
    if (EngineCharacter *c = character(characterId)) {
        c->userHide(cause, how);
        runNow();
    }
}

void AgentEngine::showFromIcon(const std::string &characterId) {
    EngineCharacter *c = character(characterId);
    if (!c)
        return;
    // Set straight away, without waiting for the Shown event that would also set it.
    m_inputActive = characterId;
    c->userShow("from icon");
    runNow();
}

void AgentEngine::keepOnScreen(const std::string &characterId, int left, int top) {
    if (EngineCharacter *c = character(characterId)) {
        c->setPosition(left, top);
        // Asks for a wake-up instead of calling runNow(), so events already queued wait for the
        // next run.
        reschedule();
    }
}

void AgentEngine::listeningStarted(const std::string &characterId) {
    if (EngineCharacter *c = character(characterId)) {
        // hearingStarted() interrupts in the same way but with another failure number, so a
        // stopped request can tell the listening key from spoken input.
        c->userInterrupt(FailureNumber::StoppedByListeningKey, "LISTENING");
        runNow();
    }
}

void AgentEngine::hearingStarted(const std::string &characterId) {
    if (EngineCharacter *c = character(characterId)) {
        c->userInterrupt(FailureNumber::StoppedBySpokenInput, "HEARING");
        runNow();
    }
}

void AgentEngine::summon(const std::string &characterId) {
    EngineCharacter *c = character(characterId);
    if (!c)
        return;
    m_inputActive = characterId;
    c->userShow("by voice");
    runNow();
}

void AgentEngine::hearFile(const std::string &path) {
    // Without a handler for recordings the caller gets a failure, not silence; on the bus it
    // becomes an error reply.
    if (!m_hearFile)
        throw Failure(FailureNumber::General, "Speech input not available.");
    m_hearFile(path);
}

void AgentEngine::shutdown() {
    // The event concerns no single character, so its ID is empty and deliver() passes none on.
    post(Event::Kind::Shutdown, {});
    runNow();
}

void AgentEngine::agentPropertyChange() {
    post(Event::Kind::AgentPropertyChange, {});
    runNow();
}

// ---- speech ----

EngineCharacter *AgentEngine::speaker(int utterance) const {
    // Zero marks a character that is not speaking. Without this test, a callback numbered 0 would
    // match the first silent character.
    if (utterance == 0)
        return nullptr;
    for (const auto &[id, character] : m_characters)
        if (character->m_utterance == utterance)
            return character.get();
    // A callback for an utterance that no character holds any more ends here, and the callers
    // ignore it.
    return nullptr;
}

void AgentEngine::speechWord(int utterance, int balloonWord) {
    if (EngineCharacter *c = speaker(utterance)) {
        c->speechWord(balloonWord);
        runNow();
    }
}

void AgentEngine::speechMouth(int utterance, int mouthType) {
    if (EngineCharacter *c = speaker(utterance)) {
        c->speechMouth(mouthType);
        runNow();
    }
}

void AgentEngine::speechFinished(int utterance) {
    if (EngineCharacter *c = speaker(utterance)) {
        // An empty value means the speech ended normally; speechFailed() passes the failure
        // instead.
        c->speechEnded(std::nullopt);
        runNow();
    }
}

void AgentEngine::speechFailed(int utterance, std::int32_t number, const std::string &description) {
    if (EngineCharacter *c = speaker(utterance)) {
        c->speechEnded(Failure(number, description));
        runNow();
    }
}

// ---- transcript ----

void AgentEngine::record(const EngineRequest &request, bool finished) {
    TranscriptEntry entry;
    entry.sequence = ++m_transcriptSequence;
    entry.timeMs = m_services.clock.now();
    entry.characterId = request.characterId();
    entry.kind = request.kind();
    entry.argument = request.argument();
    entry.finished = finished;
    entry.status = request.status();
    m_transcript.push_back(std::move(entry));
    // Each call adds one entry, so dropping one is enough to stay within the limit. Sequence
    // numbers run on regardless.
    if (m_transcript.size() > TranscriptLimit)
        m_transcript.pop_front();
    // A request with serial 0 is recorded but not announced. The status travels in the event's
    // first number field, from which deliver() casts it back.
    if (finished && request.serial() != 0)
        post({Event::Kind::RequestFinished, request.characterId(), request.line(),
              static_cast<int>(request.status()), 0, 0, 0, request.serial()});
}

void AgentEngine::recordStop(const std::string &characterId) {
    // A temporary request gives the stop the same form as other entries; as it is not marked
    // finished, no RequestFinished event follows.
    record(EngineRequest(0, characterId, EngineRequest::Kind::Stop, {}), false);
}

std::vector<std::string> AgentEngine::transcriptLines(bool withFinished) const {
    std::vector<std::string> lines;
    // Lines come out oldest first. Without withFinished, entries recorded at the end of a request
    // are left out.
    for (const TranscriptEntry &entry : m_transcript)
        if (withFinished || !entry.finished)
            lines.push_back(entry.line());
    return lines;
}

} // namespace tw
