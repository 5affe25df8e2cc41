// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/engine/EngineCharacter.h"

#include "host/agent/engine/AgentEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tw {

namespace {

using Kind = EngineRequest::Kind;
using Status = EngineRequest::Status;

// Names and states match whatever their capitals, as on the platform.
std::string folded(std::string s) {
    // Only the letters a to z change, so the other bytes of a UTF-8 name stay as they are and must
    // match exactly.
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Out-of-range numbers from a damaged file become harmless ones.
void normalize(CharacterDefinition &definition) {
    const int sounds = static_cast<int>(definition.soundDurationsMs.size());
    for (Animation &animation : definition.animations) {
        const int count = static_cast<int>(animation.frames.size());
        for (AnimationFrame &frame : animation.frames) {
            // A negative duration becomes 0, so time never runs backwards in the player.
            frame.durationCs = std::max(frame.durationCs, 0);
            // soundStarted uses this number as an index into soundDurationsMs without a check of
            // its own, so one past the end must become "no sound" here.
            if (frame.sound >= sounds)
                frame.sound = -1;
            if (frame.exitFrame >= count)
                frame.exitFrame = -1;
            for (FrameBranch &branch : frame.branches) {
                branch.probability = std::clamp(branch.probability, 0, 100);
                // A target equal to the frame count is valid and means the end of the animation.
                // In an animation of 5 frames, targets -1 and 9 both become 5, while 5 itself
                // stays.
                if (branch.frame < 0 || branch.frame > count)
                    branch.frame = count; // the end
            }
        }
    }
    for (int &ms : definition.soundDurationsMs)
        ms = std::max(ms, 0);
}

// The state of a direction (MovingLeft, GesturingUp...) for a move by dx, dy on the screen.
// Directions are the character's own: to the right of the screen is its left.
std::string directionState(const char *state, int dx, int dy) {
    // The longer distance decides, and a tie goes sideways: 40, -30 gives LEFT, 30, -40 gives UP,
    // and 0, 0 gives RIGHT. The result is looked up by pickState, which does not change capitals,
    // so state must be passed in capitals too.
    return std::string(state) + (std::abs(dx) >= std::abs(dy) ? (dx > 0 ? "LEFT" : "RIGHT")
                                 : dy > 0                     ? "DOWN"
                                                              : "UP");
}

} // namespace

// The definition is moved in first, because the player and the balloon work on m_definition itself
// and the sizes are read from it. Members are initialised in the order of their declaration, so
// m_definition has to stay declared before m_width and m_height. The body then repairs the numbers
// and builds the two lookup tables that play and pickState use.
EngineCharacter::EngineCharacter(AgentEngine &engine, std::string characterId, std::string path,
                                 CharacterDefinition definition)
    : m_engine(&engine), m_id(std::move(characterId)), m_path(std::move(path)),
      m_definition(std::move(definition)), m_player(m_definition, *this), m_commands([this] {
          // The commands can still change after detach has cleared the engine, and then there is
          // nobody to tell.
          if (m_engine) {
              m_engine->post(AgentEngine::Event::Kind::CommandsChanged, m_id);
              m_engine->reschedule();
          }
      }),
      m_width(m_definition.width), m_height(m_definition.height), m_balloon(m_definition.balloon) {
    normalize(m_definition);
    // When two animations differ only in capitals, emplace keeps the first one in file order.
    for (std::size_t i = 0; i < m_definition.animations.size(); ++i)
        m_animationIndex.emplace(folded(m_definition.animations[i].name), static_cast<int>(i));
    for (const auto &[state, names] : m_definition.states) {
        // States that differ only in capitals share one list. An animation is entered once in it,
        // so naming it twice does not make the random choice in pickState favour it.
        std::vector<int> &indexes = m_stateAnimations[folded(state)];
        for (const std::string &name : names)
            if (const int index = animationIndex(name);
                index >= 0 && std::find(indexes.begin(), indexes.end(), index) == indexes.end())
                indexes.push_back(index);
    }
}

EngineCharacter::~EngineCharacter() = default;

// ---- calls from the system ----

void EngineCharacter::checkLoaded() const {
    if (!m_engine)
        throw Failure(FailureNumber::CharacterNotLoaded,
                      "The character \"" + m_id + "\" is not loaded.");
}

// Takes a new serial number from the engine for each request, so m_engine must be set. The step
// holds the work and its progress; the request is the shared part that callers can keep after the
// queue entry is gone.
QueuedRequest EngineCharacter::makeRequest(Kind kind, std::string argument, RequestStep step) {
    return {
        std::make_shared<EngineRequest>(m_engine->nextSerial(), m_id, kind, std::move(argument)),
        std::move(step)};
}

// Adds to the end of the queue and runs nothing itself: the request starts in a later advance,
// once those before it are over. Setting m_dirty and rescheduling asks the engine for that
// advance.
EngineRequestPtr EngineCharacter::enqueue(Kind kind, std::string argument, RequestStep step) {
    m_queue.push_back(makeRequest(kind, std::move(argument), std::move(step)));
    m_dirty = true;
    m_engine->reschedule();
    return m_queue.back().request;
}

void EngineCharacter::insertNext(Kind kind, std::string argument, RequestStep step) {
    // A running request must remain at the front, because m_active always speaks of the front
    // entry. The new one goes right behind it, or first when nothing runs. The caller sets
    // m_dirty.
    m_queue.insert(m_queue.begin() + (m_active ? 1 : 0),
                   makeRequest(kind, std::move(argument), std::move(step)));
}

EngineRequestPtr EngineCharacter::show(bool byOtherClient) {
    checkLoaded();
    return enqueue(Kind::Show, {},
                   ShowStep{byOtherClient ? EngineObserver::Cause::OtherProgramShowed
                                          : EngineObserver::Cause::ProgramShowed});
}

EngineRequestPtr EngineCharacter::hide(bool byOtherClient) {
    checkLoaded();
    return enqueue(Kind::Hide, {},
                   HideStep{byOtherClient ? EngineObserver::Cause::OtherProgramHid
                                          : EngineObserver::Cause::ProgramHid});
}

EngineRequestPtr EngineCharacter::play(const std::string &animation) {
    checkLoaded();
    // An unknown name is raised to the caller at once and puts nothing in the queue, unlike a
    // hidden character, which is only found out when the request runs.
    const int index = animationIndex(animation);
    if (index < 0)
        throw Failure(FailureNumber::AnimationNotFound, "The character \"" + name() +
                                                            "\" has no animation named \"" +
                                                            animation + "\".");
    return enqueue(Kind::Play, animation, PlayStep{AnimationJob{index}});
}

EngineRequestPtr EngineCharacter::speak(const std::string &text, const std::string &soundFile) {
    checkLoaded();
    // Mistakes the caller can see now are raised now, not reported later by the request.
    for (const std::string &alternative : SpeechMarkup::alternatives(text))
        SpeechMarkup::check(SpeechStatement{alternative, soundFile});
    if (!soundFile.empty())
        m_engine->m_services.speech.checkSoundFile(soundFile);
    // The argument is the readable form kept with the request. Text Hello with file a.wav gives
    // "Hello [sound a.wav]"; without text it is "[sound a.wav]". The step gets text and file
    // separately.
    std::string argument = text;
    if (!soundFile.empty())
        argument += (text.empty() ? "[sound " : " [sound ") + soundFile + "]";
    return enqueue(Kind::Speak, std::move(argument), SpeakStep{text, soundFile});
}

EngineRequestPtr EngineCharacter::wait(const EngineRequestPtr &request) {
    checkLoaded();
    if (!request)
        throw Failure(FailureNumber::General, "There is no request to wait for.");
    // Requests of one character run one after another, so waiting for a later one of its own would
    // block the queue forever.
    if (request->characterId() == m_id)
        throw Failure(FailureNumber::WaitOnOwnRequest,
                      "The character \"" + m_id + "\" cannot wait for its own request.");
    return enqueue(Kind::Wait, request->line(), WaitStep{request});
}

// m_active has to be tested first: it guarantees that the queue has a front entry.
bool EngineCharacter::isShowingOrHiding() const {
    return m_active && isVisibilityRequest(*m_queue.front().request);
}

// Drops the queue, and the running request too unless it is a Show or Hide. Queued Show and Hide
// requests are dropped with the others. The idling ends first, so its animation makes way.
void EngineCharacter::stop() {
    checkLoaded();
    m_engine->recordStop(m_id);
    m_idle.end(true);
    // A Show or Hide that has begun finishes, so the character is not left half shown.
    const bool keepRunning = isShowingOrHiding();
    interrupt(!keepRunning, FailureNumber::StoppedByApplication,
              "The request was stopped by the program.", false);
    // Not every kind of running request has its animation ended by cancelRunning, so the player is
    // told to exit here. It is left alone when a Show or Hide must play to its end.
    if (!keepRunning)
        m_player.exit(m_engine->m_services.clock.now());
    m_dirty = true;
    m_engine->reschedule();
}

EngineRequestPtr EngineCharacter::moveTo(int x, int y, int speedMs) {
    checkLoaded();
    // A negative speed asks for the default. Zero is kept as it is and makes the move a jump
    // without animation.
    return enqueue(Kind::MoveTo, std::to_string(x) + ' ' + std::to_string(y),
                   MoveStep{x, y, speedMs < 0 ? m_engine->m_timing.defaultMoveSpeedMs : speedMs});
}

EngineRequestPtr EngineCharacter::gestureAt(int x, int y) {
    checkLoaded();
    return enqueue(Kind::GestureAt, std::to_string(x) + ' ' + std::to_string(y), GestureStep{x, y});
}

void EngineCharacter::setWidth(int width) {
    resize(m_width, width, "width");
}

void EngineCharacter::setHeight(int height) {
    resize(m_height, height, "height");
}

// Serves both sides: side is a reference to m_width or m_height, and sideName is used only in the
// error text. Zero is accepted, and an unchanged value posts no event.
void EngineCharacter::resize(int &side, int value, const char *sideName) {
    checkLoaded();
    if (value < 0)
        throw Failure(FailureNumber::General, "The " + std::string(sideName) +
                                                  " of the character \"" + m_id + "\" cannot be " +
                                                  std::to_string(value) + ".");
    if (value == side)
        return;
    side = value;
    m_engine->post(AgentEngine::Event::Kind::SizeChanged, m_id);
    m_engine->reschedule();
}

void EngineCharacter::setIdleOn(bool on) {
    checkLoaded();
    if (on == m_idleOn)
        return;
    m_idleOn = on;
    // Turning idling off keeps the animation that is playing; the next request replaces it.
    if (!on)
        m_idle.end(false);
    m_dirty = true;
    m_engine->reschedule();
}

void EngineCharacter::setHasOtherClients(bool shared) {
    checkLoaded();
    m_hasOtherClients = shared;
}

std::vector<std::string> EngineCharacter::animationNames() const {
    checkLoaded();
    std::vector<std::string> names;
    names.reserve(m_definition.animations.size());
    for (const Animation &a : m_definition.animations)
        names.push_back(a.name);
    return names;
}

EngineCommands &EngineCharacter::commands() {
    checkLoaded();
    return m_commands;
}

// ---- state for the view ----

const AnimationFrame *EngineCharacter::currentFrame() const {
    const int animation = m_player.shownAnimation();
    if (animation < 0)
        return nullptr;
    // The player's shown animation and frame are used as indexes without a check, so the
    // animations must not change once the player works on them.
    return &m_definition.animations[static_cast<std::size_t>(animation)]
                .frames[static_cast<std::size_t>(m_player.shownFrame())];
}

std::string EngineCharacter::currentAnimation() const {
    const int animation = m_player.shownAnimation();
    return animation < 0 ? std::string() : m_definition.animations[std::size_t(animation)].name;
}

// Gives the overlay of the current mouth on the current frame, the first one if several have the
// same type. It is null when no speech has set a mouth (m_mouth is -1) or the frame has no overlay
// of that type.
const MouthOverlay *EngineCharacter::mouthOverlay() const {
    const AnimationFrame *frame = currentFrame();
    if (m_mouth < 0 || !frame)
        return nullptr;
    for (const MouthOverlay &overlay : frame->overlays)
        if (overlay.type == m_mouth)
            return &overlay;
    return nullptr;
}

// The order is that of the queue, so while m_active is set the first entry is the running request.
// The list is a copy and does not follow later changes.
std::vector<EngineRequestPtr> EngineCharacter::requests() const {
    std::vector<EngineRequestPtr> out;
    out.reserve(m_queue.size());
    for (const QueuedRequest &q : m_queue)
        out.push_back(q.request);
    return out;
}

int EngineCharacter::animationIndex(const std::string &name) const {
    const auto it = m_animationIndex.find(folded(name));
    return it == m_animationIndex.end() ? -1 : it->second;
}

// ---- the queue ----

std::optional<Millis> EngineCharacter::advance(Millis now) {
    // Cleared before the work and not after it, so a change that sets it again during the passes
    // is not lost.
    m_dirty = false;
    // Each pass does what became possible through the previous one (a request ending lets the
    // next start at the same moment); the bound only guards against a mistake looping forever.
    bool changed = true;
    for (int pass = 0; changed && pass < 10000; ++pass) {
        // The player goes first, so that a request waiting for an animation sees its end in the
        // same pass.
        changed = m_player.advance(now, m_engine->m_services.random);
        // The step stands to the left of ||, so it runs even when something has changed before;
        // the other way round it would be skipped.
        changed = stepRequest(now) || changed;
        changed = m_idle.step(now) || changed;
        changed = stepBalloon(now) || changed;
    }
    std::optional<Millis> next = deadline(now);
    // A time that has already passed would make the caller come back at once, over and over. One
    // millisecond ahead keeps time moving.
    if (next && *next <= now)
        next = now + 1;
    return next;
}

// Gives the earliest of four times: the player's next frame, the running request's wake time, the
// balloon's hide time and the next idle round. It is empty when none is set, as for a lone Wait,
// which ends through another request and not by the clock.
std::optional<Millis> EngineCharacter::deadline(Millis) const {
    std::optional<Millis> next;
    const auto consider = [&](Millis at) {
        if (!next || at < *next)
            next = at;
    };
    if (m_player.isPlaying())
        consider(m_player.wakeAt());
    if (m_requestWakeAt)
        consider(*m_requestWakeAt);
    if (const std::optional<Millis> at = m_balloon.hideAt())
        consider(*at);
    if (const std::optional<Millis> round = m_idle.nextRound(m_engine->m_timing.idleRoundMs))
        consider(*round);
    return next;
}

// Starts the front request if none is running, then lets its step go as far as it can at this
// moment. It gives true when something changed, which makes advance run another pass, so the next
// request can start without delay.
bool EngineCharacter::stepRequest(Millis now) {
    bool changed = false;
    if (!m_active) {
        if (m_queue.empty())
            return false;
        m_active = true;
        // A failure reported for an earlier request must not stick to this one, since steps that
        // succeed leave m_outcome untouched.
        m_outcome = {};
        m_queue.front().request->setStatus(Status::Running);
        m_engine->record(*m_queue.front().request, false);
        // This has to be read before the next line, which drops the idle animation and makes
        // isAnimating false. Speak uses it to take its pose at once.
        m_leftIdle = m_idle.isAnimating() && m_player.isPlaying();
        m_idle.end(true);
        changed = true;
    }
    // Cleared before each run, so a step that is still waiting has to set its time again. An old
    // time left here would wake the character for nothing.
    m_requestWakeAt.reset();
    QueuedRequest &q = m_queue.front();
    // The type of the step selects the run overload. The step is passed by reference because its
    // phase lives in the queue entry between passes.
    const Progress progress =
        std::visit([&](auto &step) { return run(step, *q.request, now); }, q.step);
    if (progress == Progress::Finished) {
        Outcome outcome = std::move(m_outcome);
        finishRunning(outcome.status, outcome.number, std::move(outcome.description));
        return true;
    }
    return changed || progress == Progress::Changed;
}

// A step reports failure by storing the outcome and ending like any other; stepRequest then hands
// the outcome to finishRunning.
EngineCharacter::Progress EngineCharacter::fail(std::int32_t number, std::string description) {
    m_outcome = {Status::Failed, number, std::move(description)};
    return Progress::Finished;
}

EngineCharacter::Progress EngineCharacter::fail(const Failure &failure) {
    return fail(failure.number(), failure.description());
}

EngineCharacter::Progress EngineCharacter::failHidden(const std::string &action) {
    return fail(FailureNumber::CharacterHidden,
                "The character \"" + m_id + "\" is hidden and cannot " + action + ".");
}

EngineCharacter::Progress EngineCharacter::failDragged() {
    return fail(FailureNumber::MoveWhileDragging,
                "The character \"" + m_id + "\" cannot move while the user drags it.");
}

void EngineCharacter::finishRunning(Status status, std::int32_t number, std::string description) {
    m_leftIdle = false;
    // The queue entry is destroyed by pop_front, but the status and the record still need the
    // request, so it is taken out first. By the time the engine is told, the request is off the
    // queue and nothing counts as running.
    const std::shared_ptr<EngineRequest> request = std::move(m_queue.front().request);
    m_queue.pop_front();
    m_active = false;
    m_requestWakeAt.reset();
    request->setStatus(status, number, std::move(description));
    m_engine->record(*request, true);
    m_engine->requestOver();
}

// Moves the job through its stages: let the current animation exit, play a return animation still
// owed, play the job's own, and wait for its end. The loop passes through every stage that has
// nothing to wait for in one call. It gives true once the job is done, and also when called again
// after that. changed is only ever set to true, so the caller's earlier value survives.
bool EngineCharacter::runJob(AnimationJob &job, Millis now, bool &changed) {
    for (;;) {
        switch (job.stage) {
        case AnimationJob::Stage::Start:
            // The stage moves on before the test, so exit is asked for once and later calls only
            // wait for the player.
            job.stage = AnimationJob::Stage::Exiting;
            if (m_player.isPlaying() && !m_player.isExiting()) {
                m_player.exit(now);
                changed = true;
            }
            break;
        case AnimationJob::Stage::Exiting:
            if (m_player.isPlaying())
                return false;
            job.stage = AnimationJob::Stage::Returning;
            // Asking for the return animation itself plays it once, not twice.
            if (m_returnOwed >= 0 && m_returnOwed != job.animation) {
                const int owed = m_returnOwed;
                // The return animation is started without owing one itself, so returns cannot form
                // a chain.
                startAnimation(owed, now, false, 0);
                changed = true;
            }
            m_returnOwed = -1;
            break;
        case AnimationJob::Stage::Returning:
            if (m_player.isPlaying())
                return false;
            startAnimation(job.animation, now, true, job.stepCap);
            job.stage = AnimationJob::Stage::Playing;
            changed = true;
            break;
        case AnimationJob::Stage::Playing:
            if (m_player.isPlaying())
                return false;
            job.stage = AnimationJob::Stage::Done;
            return true;
        case AnimationJob::Stage::Done:
            return true;
        }
    }
}

void EngineCharacter::startAnimation(int animation, Millis now, bool owesReturn, int stepCap) {
    const Animation &a = m_definition.animations[static_cast<std::size_t>(animation)];
    // What the previous animation owed is dropped here, so it must have been played before; runJob
    // sees to that.
    m_returnOwed = -1;
    if (owesReturn && a.transition == AnimationTransition::ReturnAnimation) {
        const int back = animationIndex(a.returnAnimation);
        // An animation that names itself as its return owes nothing, or it would play twice. An
        // unknown name gives -1, which also means nothing owed.
        if (back != animation)
            m_returnOwed = back;
    }
    m_player.start(animation, now, stepCap);
}

// Animations the engine plays for a state exit by themselves after this many frames, so a
// character whose Showing or Speaking animation loops cannot hold its queue forever.
int EngineCharacter::stateStepCap(int animation) const {
    // An animation of 12 frames gets 220 steps, and one of a single frame 110.
    return 10 * static_cast<int>(m_definition.animations[std::size_t(animation)].frames.size()) +
           100;
}

// The state must be given in capitals, since the keys were folded and the name is not. It gives -1
// when the state has no animation, and callers then go on without one.
int EngineCharacter::pickState(const std::string &state) {
    const auto it = m_stateAnimations.find(state);
    if (it == m_stateAnimations.end() || it->second.empty())
        return -1;
    const std::vector<int> &choices = it->second;
    // The random source is asked only when there is a real choice, so a single animation uses up
    // no random number.
    if (choices.size() == 1)
        return choices.front();
    return choices[static_cast<std::size_t>(
        m_engine->m_services.random.below(static_cast<int>(choices.size())))];
}

bool EngineCharacter::awaitSound(Millis now) {
    if (m_soundEnd <= now)
        return false;
    // The clock must wake the request when the sound ends, because no animation may be left to do
    // it.
    m_requestWakeAt = m_soundEnd;
    return true;
}

EngineCharacter::Progress EngineCharacter::run(ShowStep &step, const EngineRequest &, Millis now) {
    bool changed = false;
    if (step.phase == ShowStep::Phase::Start) {
        // Showing a character that is visible already succeeds without an event or animation.
        if (m_visible)
            return Progress::Finished;
        // The character becomes visible before its animation starts; soundStarted ignores hidden
        // characters, so the Showing animation would otherwise be silent.
        setVisible(true, step.cause);
        const int animation = pickState("SHOWING");
        if (animation < 0)
            return Progress::Finished;
        step.showing = {animation, stateStepCap(animation)};
        step.phase = ShowStep::Phase::Showing;
        changed = true;
    }
    if (runJob(step.showing, now, changed))
        return Progress::Finished;
    return unfinished(changed);
}

EngineCharacter::Progress EngineCharacter::run(HideStep &step, const EngineRequest &, Millis now) {
    bool changed = false;
    if (step.phase == HideStep::Phase::Start) {
        if (!m_visible)
            return Progress::Finished;
        // The balloon goes before the Hiding animation starts, not after it has played.
        hideBalloon();
        changed = true;
        if (const int animation = pickState("HIDING"); animation >= 0) {
            step.hiding = {animation, stateStepCap(animation)};
            step.phase = HideStep::Phase::Hiding;
        }
    }
    if (step.phase == HideStep::Phase::Hiding && !runJob(step.hiding, now, changed))
        return unfinished(changed);
    // Reached at once when there is no Hiding animation, else when it has ended. Only now is the
    // character hidden, so the animation can be seen and heard.
    setVisible(false, step.cause);
    return Progress::Finished;
}

EngineCharacter::Progress EngineCharacter::run(PlayStep &step, const EngineRequest &request,
                                               Millis now) {
    bool changed = false;
    if (step.phase == PlayStep::Phase::Start) {
        // Visibility is tested when the request starts, not when it was queued, so a Show queued
        // before it is enough.
        if (!m_visible)
            return failHidden("play \"" + request.argument() + "\"");
        step.phase = PlayStep::Phase::Playing;
        changed = true;
    }
    if (step.phase == PlayStep::Phase::Playing) {
        if (!runJob(step.job, now, changed)) {
            // An animation drawn with exit branches hurries to its end when the next request
            // is waiting; other animations play out (a looping one until Stop).
            const Animation &a = m_definition.animations[std::size_t(step.job.animation)];
            // The queue holds this request too, so more than 1 means another is waiting. The exit
            // is asked for only in the Playing stage: before that, the player is still busy with
            // an earlier animation or its return.
            if (step.job.stage == AnimationJob::Stage::Playing &&
                a.transition == AnimationTransition::ExitBranches && m_queue.size() > 1 &&
                !m_player.isExiting()) {
                m_player.exit(now);
                changed = true;
            }
            return unfinished(changed);
        }
        // A phase of its own keeps runJob from being called again while only the sound is awaited.
        step.phase = PlayStep::Phase::SoundTail;
    }
    // The request is over only when the last frame's sound has played too.
    if (awaitSound(now))
        return unfinished(changed);
    return Progress::Finished;
}

EngineCharacter::Progress EngineCharacter::run(GestureStep &step, const EngineRequest &request,
                                               Millis now) {
    if (step.phase == GestureStep::Phase::Aim) {
        if (!m_visible)
            return failHidden("gesture");
        // The direction runs from the character's centre. At left 100 and top 100 with a size of
        // 128 by 128, the centre is 164, 164; the point 300, 200 lies 136 across and 36 down,
        // which gives GESTURINGLEFT.
        const int animation = pickState(directionState("GESTURING", step.x - (m_left + m_width / 2),
                                                       step.y - (m_top + m_height / 2)));
        if (animation < 0)
            return Progress::Finished;
        step.play.job = {animation};
        step.phase = GestureStep::Phase::Play;
    }
    // The rest is an ordinary Play, with its exit branches, sound tail and failure when hidden.
    // The direction is not worked out again if the character changes place meanwhile.
    return run(step.play, request, now);
}

bool EngineCharacter::onSpeakingFrame() const {
    const AnimationFrame *frame = currentFrame();
    return frame && !frame->overlays.empty();
}

// Goes through its phases in order: the current animation exits, a Speaking animation plays if the
// pose has no mouth, a frame's sound runs out, and the speech starts. From then on the step only
// waits until speechEnded sets Spoken or an interruption removes the request.
EngineCharacter::Progress EngineCharacter::run(SpeakStep &step, const EngineRequest &, Millis now) {
    using Phase = SpeakStep::Phase;
    bool changed = false;
    if (step.phase == Phase::Start) {
        if (!m_visible)
            return failHidden("speak");
        step.phase = Phase::Exiting;
        if (m_player.isPlaying() && !m_player.isExiting()) {
            m_player.exit(now);
            changed = true;
        }
    }
    if (step.phase == Phase::Exiting) {
        // The pose can be judged only when the player has stopped, since an exit may pass through
        // several frames.
        if (m_player.isPlaying())
            return unfinished(changed);
        // A character speaks in the pose it is in when that frame has mouths; otherwise it
        // plays its Speaking animation first and speaks on that one's last frame.
        step.phase = Phase::AwaitingSound;
        if (!onSpeakingFrame()) {
            if (const int animation = pickState("SPEAKING"); animation >= 0) {
                const auto &frames = m_definition.animations[std::size_t(animation)].frames;
                if (m_leftIdle && !frames.empty()) {
                    // Called away from its idling, the character is at rest already: it takes
                    // the Speaking animation's last pose at once instead of playing up to it.
                    m_player.showStill(animation, static_cast<int>(frames.size()) - 1);
                } else {
                    step.speaking = {animation, stateStepCap(animation)};
                    step.phase = Phase::PlayingSpeaking;
                }
            }
        }
        changed = true;
    }
    if (step.phase == Phase::PlayingSpeaking) {
        if (!runJob(step.speaking, now, changed))
            return unfinished(changed);
        step.phase = Phase::AwaitingSound;
    }
    switch (step.phase) {
    case Phase::AwaitingSound:
        // Speech is not mixed with a frame's sound effect: it waits for its end.
        if (awaitSound(now))
            return unfinished(changed);
        // The phase is set before the speech starts, so a later pass falls to the default case and
        // does not start it twice.
        step.phase = Phase::Speaking;
        return startSpeech(step, now);
    case Phase::Spoken:
        // speechEnded left the failure here, if there was one, and the request reports it as its
        // own.
        return step.failure ? fail(*step.failure) : Progress::Finished;
    default:
        // While the speech runs no wake time is set: its end is reported by a callback.
        return unfinished(changed);
    }
}

EngineCharacter::Progress EngineCharacter::startSpeech(SpeakStep &step, Millis now) {
    // The text is split again because the step keeps it whole. Choosing here means the pick is
    // made when the speech begins. With one alternative, no random number is used.
    std::vector<std::string> alternatives = SpeechMarkup::alternatives(step.text);
    std::string &text =
        alternatives.size() > 1
            ? alternatives[static_cast<std::size_t>(
                  m_engine->m_services.random.below(static_cast<int>(alternatives.size())))]
            : alternatives.front();
    SpeechScript script;
    // Parsing may still fail here even though speak has checked the text, and such a failure
    // becomes the request's outcome instead of leaving advance.
    try {
        script =
            SpeechMarkup::parse(SpeechStatement{std::move(text), step.soundFile}, m_lastStatement);
    } catch (const Failure &failure) {
        return fail(failure);
    }
    // The speech needs the statement's sound file only; its text is kept here for "\Lst\".
    m_lastStatement = std::move(script.statement);
    // The move above emptied the script's copy, and both the balloon's choice below and the speech
    // need the file name.
    script.statement.soundFile = m_lastStatement.soundFile;

    if (m_definition.balloon.enabled && !script.balloonText.empty()) {
        // A sound file's words are timed by their text, so it stays with the speech; spoken
        // text has its own, and a book-length one is not held twice.
        m_balloon.show(script.statement.soundFile.empty() ? std::move(script.balloonText)
                                                          : script.balloonText,
                       script.balloonWords);
        m_engine->post(AgentEngine::Event::Kind::BalloonChanged, m_id);
    } else {
        // A statement without balloon text must not leave the words of the previous one on the
        // screen.
        hideBalloon();
    }

    // With nothing to say or play, no speech is started and speechEnded will not come, so the
    // balloon's hide time is set here instead.
    if (script.parts.empty() && script.statement.soundFile.empty()) {
        m_balloon.hideLater(now, m_engine->m_timing);
        return Progress::Finished;
    }
    try {
        // The number is kept so that cancelRunning can stop this speech; 0 stands for none.
        m_utterance =
            m_engine->m_services.speech.start(SpeechRequest{std::move(script), m_definition.voice});
    } catch (const Failure &failure) {
        // The balloon was put up before the speech was tried, so it has to be taken down again.
        hideBalloon();
        return fail(failure);
    }
    return Progress::Changed;
}

EngineCharacter::Progress EngineCharacter::run(MoveStep &step, const EngineRequest &, Millis now) {
    using Phase = MoveStep::Phase;
    bool changed = false;
    if (step.phase == Phase::Start) {
        // A drag blocks even a hidden or instant move, as this test comes before those cases.
        if (m_dragging)
            return failDragged();
        // A hidden character has nothing to animate: it is simply put in its new place.
        if (!m_visible || step.speedMs <= 0) {
            setPosition(step.x, step.y);
            return Progress::Finished;
        }
        // A move to the present place ends without touching the balloon or playing anything.
        if (step.x == m_left && step.y == m_top)
            return Progress::Finished;
        hideBalloon();
        step.phase = Phase::Departing;
        if (const int animation =
                pickState(directionState("MOVING", step.x - m_left, step.y - m_top));
            animation >= 0) {
            step.moving = {animation, stateStepCap(animation)};
            step.phase = Phase::PlayingMoving;
        }
        changed = true;
    }
    if (step.phase == Phase::PlayingMoving) {
        // The slide waits for the whole Moving animation, and its time starts only after that.
        if (!runJob(step.moving, now, changed))
            return unfinished(changed);
        step.phase = Phase::Departing;
    }
    if (step.phase == Phase::Departing) {
        // The frame slides with the Moving animation's last frame on it.
        step.fromX = m_left;
        step.fromY = m_top;
        step.start = now;
        // The longer side counts, with at least 10 pixels. The subtraction is done in Millis and
        // not int, because coordinates far apart could overflow an int.
        const Millis distance = std::max(
            {std::abs(Millis(step.x) - m_left), std::abs(Millis(step.y) - m_top), Millis(10)});
        // speedMs is the time for 500 pixels: at 1000, a move of 250 pixels takes 500 ms, and one
        // of 3 pixels counts as 10 and takes 20 ms. At least 1 ms is kept, because the slide
        // divides by the duration.
        step.duration = std::max<Millis>(1, Millis(step.speedMs) * distance / 500);
        step.nextPosition = now + std::max<Millis>(1, m_engine->m_timing.moveStepMs);
        step.phase = Phase::Sliding;
        changed = true;
    }
    // Tested on each pass of the slide, so a drag that begins on the way ends the move with a
    // failure and leaves the character where it is.
    if (m_dragging)
        return failDragged();
    const Millis end = step.start + step.duration;
    if (now >= end) {
        // The last step uses the target itself, so rounding cannot leave the character a pixel
        // away.
        setPosition(step.x, step.y);
        return Progress::Finished;
    }
    if (now >= step.nextPosition) {
        // The place comes from the time gone by, not from the previous place, so late steps add no
        // error. From 100 to 300 in 400 ms, after 100 ms t is 0.25 and x is 150.
        const double t = double(now - step.start) / double(step.duration);
        setPosition(step.fromX + int(std::lround((step.x - step.fromX) * t)),
                    step.fromY + int(std::lround((step.y - step.fromY) * t)));
        // Counted from now and not from the planned time, so after a delay the missed steps are
        // left out instead of being made up in a burst.
        step.nextPosition = now + std::max<Millis>(1, m_engine->m_timing.moveStepMs);
        changed = true;
    }
    // The end may come before the next regular step, and the slide must not run over it.
    m_requestWakeAt = std::min(step.nextPosition, end);
    return unfinished(changed);
}

// The step holds the awaited request itself, so it can be asked even after it has left its own
// character's queue.
EngineCharacter::Progress EngineCharacter::run(WaitStep &step, const EngineRequest &, Millis) {
    return step.target->isOver() ? Progress::Finished : Progress::Waiting;
}

// Ends the queued requests in order, with the given number and description, and keeps the rest in
// their order. includeRunning decides about the running one; keepVisibility spares every Show and
// Hide, even a running one. Because order is kept, a spared running request is still at the front
// and m_active stays true.
void EngineCharacter::interrupt(bool includeRunning, std::int32_t number,
                                const std::string &description, bool keepVisibility) {
    std::deque<QueuedRequest> kept;
    for (std::size_t i = 0; i < m_queue.size(); ++i) {
        QueuedRequest &q = m_queue[i];
        const bool running = m_active && i == 0;
        if ((running && !includeRunning) || (keepVisibility && isVisibilityRequest(*q.request))) {
            kept.push_back(std::move(q));
            continue;
        }
        if (running) {
            // This must come before the queue is replaced and m_active cleared, since it reads the
            // step at the front.
            cancelRunning();
            m_active = false;
            m_leftIdle = false;
            m_requestWakeAt.reset();
        }
        q.request->setStatus(Status::Interrupted, number, description);
        m_engine->record(*q.request, true);
        m_engine->requestOver();
    }
    // The kept entries were moved out one by one, so the old queue is only good to be replaced as
    // a whole.
    m_queue = std::move(kept);
}

// Undoes what the running step set going elsewhere: a Speak's voice, mouth and balloon, or a
// Play's animation. A Move needs nothing undone, as the character stays where the last step put
// it. Status and queue are left to interrupt.
void EngineCharacter::cancelRunning() {
    const RequestStep &step = m_queue.front().step;
    if (std::holds_alternative<SpeakStep>(step)) {
        // There is no speech to stop while the Speak is still in the phases before it, or after
        // speechEnded.
        if (m_utterance != 0) {
            m_engine->m_services.speech.stop(m_utterance);
            m_utterance = 0;
        }
        speechMouth(-1);
        hideBalloon();
    } else if (std::holds_alternative<PlayStep>(step)) {
        m_player.exit(m_engine->m_services.clock.now());
    }
}

// ---- idling and the user ----

void EngineCharacter::userActivity() {
    m_idle.end(true);
    m_dirty = true;
}

void EngineCharacter::userHide(EngineObserver::Cause cause, const std::string &argument) {
    // A character hidden already keeps its queue: neither the idling nor the requests are touched.
    if (!m_visible)
        return;
    userActivity();
    // Show and Hide requests stay, those of the program as well. A running one finishes first, and
    // the user's Hide comes right behind it, before the others that were kept.
    interrupt(true, FailureNumber::InterruptedByHiding,
              "The request was dropped because the user hid the character.", true);
    insertNext(Kind::Hide, argument, HideStep{cause});
}

void EngineCharacter::userShow(const std::string &argument) {
    // This counts as activity even when the character is visible already and no request is added.
    userActivity();
    if (m_visible)
        return;
    insertNext(Kind::Show, argument, ShowStep{EngineObserver::Cause::UserShowed});
}

void EngineCharacter::userInterrupt(std::int32_t number, const std::string &state) {
    userActivity();
    // The rule of stop applies here too: a Show or Hide that has begun finishes, and everything
    // else is dropped.
    interrupt(!isShowingOrHiding(), number,
              "The request was dropped because the user began to speak.", false);
    if (!m_visible)
        return;
    // Only a running Show or Hide can be left in the queue, so the end of it is also the next
    // place. A character without an animation for the state just stays as it is. The advance is
    // asked for through m_dirty, set by userActivity.
    if (const int animation = pickState(state); animation >= 0)
        m_queue.push_back(makeRequest(Kind::Play,
                                      m_definition.animations[std::size_t(animation)].name,
                                      PlayStep{AnimationJob{animation}}));
}

// ---- balloon, position, visibility ----

bool EngineCharacter::stepBalloon(Millis now) {
    // The balloon only keeps the time; this is where it takes effect. hideBalloon clears the time,
    // so the next pass finds nothing due.
    if (!m_balloon.isHideDue(now))
        return false;
    hideBalloon();
    return true;
}

void EngineCharacter::hideBalloon() {
    // The event is posted only if a balloon was up, so callers may ask for this at any time
    // without a needless redraw.
    if (m_balloon.hide())
        m_engine->post(AgentEngine::Event::Kind::BalloonChanged, m_id);
}

void EngineCharacter::setPosition(int x, int y) {
    if (x == m_left && y == m_top)
        return;
    m_left = x;
    m_top = y;
    m_engine->post(AgentEngine::Event::Kind::PositionChanged, m_id);
}

// Both directions post VisibilityChanged first and then Shown or Hidden with the cause. Hiding
// also stops the player, the sounds and the balloon, and forgets a return owed, so the next Show
// begins afresh.
void EngineCharacter::setVisible(bool visible, EngineObserver::Cause cause) {
    m_visible = visible;
    if (!visible) {
        m_player.halt();
        m_returnOwed = -1;
        m_engine->m_services.sounds.stopSounds(m_id);
        hideBalloon();
    }
    m_engine->post(AgentEngine::Event::Kind::VisibilityChanged, m_id);
    AgentEngine::Event event{
        visible ? AgentEngine::Event::Kind::Shown : AgentEngine::Event::Kind::Hidden, m_id, {}};
    // The cause travels in the event's plain number field, so whoever reads the event has to turn
    // it back.
    event.a = static_cast<int>(cause);
    m_engine->post(std::move(event));
}

// ---- animation and speech callbacks ----

void EngineCharacter::frameShown() {
    m_engine->post(AgentEngine::Event::Kind::FrameChanged, m_id);
}

void EngineCharacter::soundStarted(int sound, Millis at) {
    // A hidden character has no sound.
    if (!m_visible)
        return;
    m_engine->m_services.sounds.playSound(m_id, sound);
    // Sounds may overlap, and the one that ends last counts. With 1000 ms begun at 0 and 200 ms
    // begun at 500, the end stays at 1000 and does not drop to 700.
    m_soundEnd = std::max(m_soundEnd, at + m_definition.soundDurationsMs[std::size_t(sound)]);
}

void EngineCharacter::speechWord(int word) {
    // A word that is shown already, or that comes when no balloon is up, changes nothing and posts
    // no event.
    if (m_balloon.reveal(word))
        m_engine->post(AgentEngine::Event::Kind::BalloonChanged, m_id);
}

void EngineCharacter::speechMouth(int mouth) {
    // Repeats are common while one sound is held, and each event would ask for a redraw. -1 means
    // no mouth is drawn over the frame.
    if (mouth == m_mouth)
        return;
    m_mouth = mouth;
    m_engine->post(AgentEngine::Event::Kind::MouthChanged, m_id);
}

// Closes the speech but not the request: it marks the Speak as Spoken, and the next advance ends
// it, with the failure if there was one. Success shows the words not yet reached and starts the
// balloon's hide time; failure takes the balloon down at once.
void EngineCharacter::speechEnded(std::optional<Failure> failure) {
    m_utterance = 0;
    speechMouth(-1);
    if (failure) {
        hideBalloon();
    } else {
        if (m_balloon.revealAll())
            m_engine->post(AgentEngine::Event::Kind::BalloonChanged, m_id);
        m_balloon.hideLater(m_engine->m_services.clock.now(), m_engine->m_timing);
    }
    // Only the running Speak has an utterance.
    if (auto *speak = m_active ? std::get_if<SpeakStep>(&m_queue.front().step) : nullptr) {
        speak->phase = SpeakStep::Phase::Spoken;
        speak->failure = std::move(failure);
    }
    m_dirty = true;
}

// Order matters here: interrupting the requests and stopping the sounds both go through m_engine,
// so it is cleared last. From then on the calls guarded by checkLoaded throw, while those who
// still hold the object can keep it.
void EngineCharacter::detach() {
    interrupt(true, FailureNumber::RemovedFromQueue,
              "The request was dropped because the character \"" + m_id + "\" was unloaded.",
              false);
    m_player.halt();
    m_engine->m_services.sounds.stopSounds(m_id);
    m_engine = nullptr;
}

} // namespace tw
