// SPDX-License-Identifier: GPL-3.0-or-later
// Speak: markup, the last statement, the balloon, mouths, sound files, failures.
#include "src/platform/Failure.h"
#include "tests/engine/EngineHarness.h"
#include "tests/support/SpeechScriptText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tw;
using namespace tw::test;
using ::testing::ElementsAre;
using Status = EngineRequest::Status;

namespace {

// What the synthesizer was asked to say: 'text' and tag=value, in order.
std::string said(const SpeechRequest &request) {
    return speechScriptText(request.script);
}

struct Speaker {
    // Every test starts with a visible character, since a hidden one would fail its speech.
    // Showing takes 300 ms of the 1000. Balloon reports are cleared, but frames from the Show stay
    // recorded.
    explicit Speaker(CharacterDefinition d = makeCharacter()) {
        a = h.load("AgentA", std::move(d));
        a->show();
        h.advance(1000);
        h.observer.balloons.clear();
    }
    EngineHarness h;
    std::shared_ptr<EngineCharacter> a;
};

TEST(EngineSpeech, MarkupIsSaidButNeverShown) {
    struct Case {
        std::string text;
        std::string balloon;
        std::string said;
    };
    // Known tags go to the synthesizer in order and split the text around them, as in 'Flat ' and
    // 'again'. Unknown tags vanish without splitting it. A tag with no closing backslash is
    // dropped to the end of the text: "Cut \pau=5" leaves 'Cut ' to be said, while the balloon
    // also loses the trailing space.
    const std::vector<Case> cases = {
        {"Hello world", "Hello world", "'Hello world'"},
        {"\\pau=100\\Hello", "Hello", "pau=100 'Hello'"},
        {"\\chr=\"Whisper\"\\I am much better than Merlin. Don't you think!",
         "I am much better than Merlin. Don't you think!",
         "chr=Whisper 'I am much better than Merlin. Don't you think!'"},
        {"\\vol=65535\\\\emp\\Hey! I heard that!", "Hey! I heard that!",
         "vol=65535 emp 'Hey! I heard that!'"},
        {"\\Chr=\"Monotone\"\\Flat \\chr=\"Normal\"\\again", "Flat again",
         "chr=Monotone 'Flat ' chr=Normal 'again'"},
        {"Unknown \\Xyz=1\\tags \\Wow\\are dropped", "Unknown tags are dropped",
         "'Unknown tags are dropped'"},
        {"Cut \\pau=5", "Cut", "'Cut '"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A new character for each case, so that exactly one speech request is expected below.
        Speaker s;
        const auto r = s.a->speak(c.text);
        s.h.advance(500);
        // The text is the full statement, whether or not all of its words have been revealed yet.
        EXPECT_EQ(s.a->balloon().text, c.balloon);
        s.h.advance(20'000);
        EXPECT_EQ(r->status(), Status::Done);
        ASSERT_EQ(s.h.speech.requests.size(), 1u);
        EXPECT_EQ(said(s.h.speech.requests[0]), c.said);
    }
}

TEST(EngineSpeech, APauseTakesItsTime) {
    Speaker s;
    const auto r = s.a->speak("\\pau=700\\Hello");
    // Stops one millisecond short, so that together with the next step the exact end is pinned
    // down.
    s.h.advance(100 + 700 + ScriptedSpeech::WordMs - 1); // Speaking animation, pause, word
    EXPECT_EQ(r->status(), Status::Running);
    s.h.advance(1);
    EXPECT_EQ(r->status(), Status::Done);
}

TEST(EngineSpeech, LstRepeatsTheLastStatement) {
    Speaker s;
    // Ends as done without reaching the synthesizer, which is why three calls lead to two speech
    // requests below.
    const auto empty = s.a->speak("\\lst\\");
    s.a->speak("\\chr=\"Whisper\"\\Psst");
    s.a->speak("\\lst\\");
    s.h.advance(10'000);
    EXPECT_EQ(empty->status(), Status::Done) << "nothing said yet: nothing to repeat";
    ASSERT_EQ(s.h.speech.requests.size(), 2u);
    // The repeat brings back the tags of the statement as well as its words.
    EXPECT_EQ(said(s.h.speech.requests[1]), "chr=Whisper 'Psst'");
    EXPECT_EQ(
        std::count(s.h.observer.balloons.begin(), s.h.observer.balloons.end(), "AgentA [Psst]"), 2);
    try {
        // Mixed with other text, the tag is refused in the call itself and nothing is queued.
        s.a->speak("\\lst\\ and more");
        FAIL() << "no failure";
    } catch (const Failure &f) {
        EXPECT_EQ(f.number(), FailureNumber::LastStatementNotAlone);
    }
    EXPECT_TRUE(s.a->requests().empty());
}

TEST(EngineSpeech, TheBalloonFollowsTheWordsAndHidesAfterTheSpeech) {
    Speaker s;
    const auto r = s.a->speak("one two three");
    s.h.advance(100 + 3 * ScriptedSpeech::WordMs);
    EXPECT_EQ(r->status(), Status::Done);
    // The balloon opens empty and is reported once more for each word, four reports for three
    // words.
    EXPECT_THAT(s.h.observer.balloons, ElementsAre("AgentA []", "AgentA [one]", "AgentA [one two]",
                                                   "AgentA [one two three]"));
    // The delay counts from the end of the speech: visible up to its last millisecond, gone on the
    // next.
    s.h.advance(s.h.timing.balloonPacedHideMs - 1);
    EXPECT_TRUE(s.a->balloon().visible);
    s.h.advance(1);
    EXPECT_FALSE(s.a->balloon().visible);
}

TEST(EngineSpeech, BalloonStylesOfTheCharacter) {
    {
        CharacterDefinition d = makeCharacter();
        d.balloon.autoPace = false;
        Speaker s(d);
        s.a->speak("all at once");
        s.h.advance(150);
        EXPECT_EQ(s.a->balloon().revealedText(), "all at once");
        // The speech ends 100 ms plus three words after the call, and the hide delay follows.
        // Starting from 150 ms, this step lands 50 ms past that point. An unpaced balloon uses
        // balloonHideMs, not balloonPacedHideMs.
        s.h.advance(3 * ScriptedSpeech::WordMs + s.h.timing.balloonHideMs);
        EXPECT_FALSE(s.a->balloon().visible);
    }
    {
        CharacterDefinition d = makeCharacter();
        d.balloon.autoHide = false;
        Speaker s(d);
        s.a->speak("stays");
        s.h.advance(60'000);
        EXPECT_TRUE(s.a->balloon().visible);
        s.h.engine->click("AgentA", 1, 0, 5, 5);
        EXPECT_FALSE(s.a->balloon().visible) << "a click puts the balloon away";
    }
    {
        CharacterDefinition d = makeCharacter();
        d.balloon.enabled = false;
        Speaker s(d);
        const auto r = s.a->speak("no balloon");
        s.h.advance(5000);
        // Without a balloon the speech itself still runs to its end.
        EXPECT_EQ(r->status(), Status::Done);
        EXPECT_TRUE(s.h.observer.balloons.empty());
    }
}

TEST(EngineSpeech, TheMouthMovesOnTheSpeakingFrame) {
    Speaker s;
    s.a->play("Explain"); // its last frame has mouths: speech stays in that pose
    s.a->speak("Hello");
    // Explain takes 300 ms and the speech follows directly, with no Speaking animation between, so
    // this is 50 ms into the word.
    s.h.advance(300 + 50);
    EXPECT_EQ(s.a->currentAnimation(), "Explain");
    EXPECT_EQ(s.a->mouth(), 2);
    ASSERT_NE(s.a->mouthOverlay(), nullptr);
    EXPECT_EQ(s.a->mouthOverlay()->image, 102);
    // Now 50 ms past the end of the word: the mouth is back at -1 and there is no overlay to draw.
    s.h.advance(ScriptedSpeech::WordMs);
    EXPECT_EQ(s.a->mouth(), -1);
    EXPECT_EQ(s.a->mouthOverlay(), nullptr);
}

TEST(EngineSpeech, WithoutMouthsTheSpeakingAnimationPlaysFirst) {
    Speaker s;
    // Idle animations would otherwise add frames during the five seconds and spoil the last three
    // checked below.
    s.a->setIdleOn(false);
    s.a->play("Wave");
    s.a->speak("Hello");
    s.h.advance(5000);
    // Needs at least three recorded frames; the Show in the Speaker's setup has already supplied
    // that many.
    std::vector<std::string> tail(s.h.observer.frames.end() - 3, s.h.observer.frames.end());
    EXPECT_THAT(tail, ElementsAre("AgentA Wave 0", "AgentA Wave 1", "AgentA RestPose 0"));
}

TEST(EngineSpeech, ASoundFileIsTheSpeechAndTheTextFillsTheBalloon) {
    Speaker s;
    const auto r = s.a->speak("Now Playing: bell.wav", "/sounds/bell.wav");
    // The length of the file replaces the word timing, after the 100 ms of the Speaking animation.
    s.h.advance(100 + s.h.speech.soundFileMs - 1);
    EXPECT_EQ(r->status(), Status::Running);
    EXPECT_EQ(s.a->balloon().text, "Now Playing: bell.wav");
    s.h.advance(1);
    EXPECT_EQ(r->status(), Status::Done);
    ASSERT_EQ(s.h.speech.requests.size(), 1u);
    EXPECT_EQ(s.h.speech.requests[0].script.statement.soundFile, "/sounds/bell.wav");
    // The sound's words are timed by their length, so the speech gets the text as well.
    EXPECT_EQ(s.h.speech.requests[0].script.balloonText, "Now Playing: bell.wav");
    EXPECT_EQ(s.h.engine->transcriptLines().back(),
              "AgentA Speak Now Playing: bell.wav [sound /sounds/bell.wav] -> done");

    // The last statement includes its sound.
    s.a->speak("\\lst\\");
    s.h.advance(5000);
    ASSERT_EQ(s.h.speech.requests.size(), 2u);
    EXPECT_EQ(s.h.speech.requests[1].script.statement.soundFile, "/sounds/bell.wav");

    s.h.speech.missingFiles.insert("/sounds/none.wav");
    // A missing file is noticed in the call, so the failure is raised there and no request is
    // queued.
    EXPECT_THROW(s.a->speak("Now Playing: none.wav", "/sounds/none.wav"), Failure);
    EXPECT_TRUE(s.a->requests().empty());
}

TEST(EngineSpeech, SpeechFailuresFailTheRequest) {
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "cannot start" : "fails while speaking");
        Speaker s;
        s.h.speech.failStart = atStart;
        s.h.speech.failWhileSpeaking = !atStart;
        const auto r = s.a->speak("Hello there");
        // Queued behind the failing speech to show that a failure ends one request and the queue
        // goes on.
        const auto next = s.a->play("Wave");
        s.h.advance(5000);
        EXPECT_EQ(r->status(), Status::Failed);
        // A speech that cannot start gets the engine's own number; one that breaks off midway
        // carries 77 instead.
        EXPECT_EQ(r->number(), atStart ? FailureNumber::SpeechEngineUnavailable : 77);
        EXPECT_FALSE(s.a->balloon().visible);
        EXPECT_EQ(next->status(), Status::Done);
    }
}

TEST(EngineSpeech, StopCutsTheSpeechShort) {
    Speaker s;
    const auto r = s.a->speak("a long sentence to cut");
    // One word is over and the second has been going for 50 ms, so the stop falls in the middle of
    // the speech.
    s.h.advance(100 + ScriptedSpeech::WordMs + 50);
    ASSERT_TRUE(s.a->balloon().visible);
    s.a->stop();
    s.h.settle();
    EXPECT_EQ(r->status(), Status::Interrupted);
    EXPECT_EQ(s.h.speech.stopped.size(), 1u);
    EXPECT_FALSE(s.a->balloon().visible);
    EXPECT_EQ(s.a->mouth(), -1);
}

TEST(EngineSpeech, AlternativesArePickedAtRandom) {
    Speaker s;
    // Set after the Speaker's setup, so nothing done there can use up the draw. Alternatives count
    // from 0: a draw of 1 among Hello, Goodbye and Farewell picks Goodbye.
    s.h.random.draws = {1};
    s.a->play("Explain");
    s.a->speak("Hello|Goodbye|Farewell");
    s.h.advance(5000);
    ASSERT_EQ(s.h.speech.requests.size(), 1u);
    EXPECT_EQ(said(s.h.speech.requests[0]), "'Goodbye'");
}

} // namespace
