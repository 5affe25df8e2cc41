// SPDX-License-Identifier: GPL-3.0-or-later
// The Agent object over a real bus: reading the characters, client requests and their ends,
// choosing commands, holding characters, and refusing bad calls.
#include "tests/bus/BusFixture.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <gmock/gmock.h>

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Reads one argument of a reply as a string list. value() gives an invalid variant when the index
// lies past the last argument, and that turns into an empty list, so a reply shorter than expected
// fails the comparison instead of crashing the test.
QStringList strings(const QDBusMessage &reply, int index = 0) {
    return reply.arguments().value(index).toStringList();
}

// A map travels over the bus as a QDBusArgument inside the variant, so it needs qdbus_cast to
// unpack it; toMap() would give an empty map.
QVariantMap state(const QDBusMessage &reply) {
    return qdbus_cast<QVariantMap>(reply.arguments().value(0));
}

// Turns the engine's own lines into the type that strings() returns, so that a Transcript reply
// can be compared with its source in one step.
QStringList engineLines(const AgentEngine &engine) {
    QStringList out;
    for (const std::string &line : engine.transcriptLines())
        out.append(QString::fromStdString(line));
    return out;
}

TEST_F(BusTest, PublishesTheServiceAndListsTheCharacters) {
    EXPECT_TRUE(
        client.interface()->isServiceRegistered(QString::fromLatin1(AgentBusName::Service)));
    EXPECT_EQ(strings(call("Characters")), (QStringList{"AgentA", "AgentB"}));

    // A second program cannot take the name over.
    QDBusConnection other = connect();
    // The second service shares the engine but has its own connection. Bus names belong to
    // connections, so only a separate one can compete for the name.
    AgentBus second(*h.engine, other);
    EXPECT_FALSE(second.start());
    EXPECT_THAT(second.errorString().toStdString(), HasSubstr("org.farrowby.Tumblewick"));
    disconnect(other);
    // The first service must still answer after the failed start and the closed connection, which
    // shows that neither step disturbed its registration.
    EXPECT_EQ(outcome(call("Characters")), "ok");
}

TEST_F(BusTest, StateShowsWhatTheCharacterIsDoing) {
    agentA->show();
    agentA->moveTo(40, 60);
    // Long enough for Show and MoveTo to finish, so that the queue checked below holds only the
    // three requests made after this point.
    h.advance(2000);
    agentA->speak("Hello there");
    // A short step: Speak has begun and its balloon is up, but it has not ended. It therefore
    // still stands first in the queue, with both Play requests waiting behind it.
    h.advance(150);
    agentA->play("Wave");
    agentA->play("Greet");

    QVariantMap s = state(call("State", {"AgentA"}));
    EXPECT_EQ(s["visible"].toBool(), true);
    EXPECT_EQ(s["left"].toInt(), 40);
    EXPECT_EQ(s["top"].toInt(), 60);
    EXPECT_EQ(s["width"].toInt(), 128);
    EXPECT_EQ(s["height"].toInt(), 160);
    EXPECT_EQ(s["name"].toString(), "Wick");
    EXPECT_EQ(s["description"].toString(), "Wick the test character");
    // Compared with the engine's own answer rather than a fixed name, because the test does not
    // fix which animation accompanies the speech at this moment.
    EXPECT_EQ(s["animation"].toString(), QString::fromStdString(agentA->currentAnimation()));
    EXPECT_EQ(s["balloonVisible"].toBool(), true);
    EXPECT_EQ(s["balloonText"].toString(), "Hello there");
    // The running request counts as part of the queue, and the lines have the same form as the
    // transcript's: character ID, request, argument.
    EXPECT_EQ(s["queue"].toStringList(),
              (QStringList{"AgentA Speak Hello there", "AgentA Play Wave", "AgentA Play Greet"}));
    EXPECT_EQ(s["hasOtherClients"].toBool(), false);

    // Enough time for the speech and both animations to end and for AgentA, left with nothing to
    // do, to reach an idle level above 0. AgentB was never shown, so it stays hidden throughout.
    h.advance(30'000);
    s = state(call("State", {"AgentB"}));
    EXPECT_EQ(s["visible"].toBool(), false);
    EXPECT_EQ(s["name"].toString(), "Tumble");
    s = state(call("State", {"AgentA"}));
    EXPECT_TRUE(s["queue"].toStringList().isEmpty());
    EXPECT_EQ(s["balloonVisible"].toBool(), false);
    EXPECT_EQ(s["idleLevel"].toInt(), agentA->idleLevel());
    EXPECT_GT(s["idleLevel"].toInt(), 0);
}

TEST_F(BusTest, TranscriptIsTheEnginesAndCanBeReadOnFromWhereTheReaderLeftOff) {
    agentA->show();
    h.advance(1000);
    const QStringList all = strings(call("Transcript"));
    EXPECT_EQ(all, (QStringList{"AgentA Show", "AgentA Show -> done"}));

    // Reading from 0 gives the whole transcript. The second value in the reply is the position to
    // pass next time, and it is kept as the mark.
    QDBusMessage since = call("TranscriptSince", {qulonglong(0)});
    EXPECT_EQ(strings(since), all);
    const qulonglong mark = since.arguments().value(1).toULongLong();
    // AgentB is hidden, so its Play fails. That still adds two lines, the request and its outcome,
    // which moves the position from mark to mark + 2.
    agentB->play("Wave");
    h.advance(1000);
    since = call("TranscriptSince", {mark});
    EXPECT_EQ(strings(since), (QStringList{"AgentB Play Wave", "AgentB Play Wave -> failed"}));
    EXPECT_EQ(since.arguments().value(1).toULongLong(), mark + 2);
    EXPECT_EQ(strings(call("Transcript")), engineLines(*h.engine));
    // A reader that is already up to date gets an empty list, not an error.
    EXPECT_TRUE(strings(call("TranscriptSince", {mark + 2})).isEmpty());
}

TEST_F(BusTest, CommandsAndAnimationNamesAreListed) {
    const QDBusMessage reply = call("Commands", {"AgentA"});
    ASSERT_EQ(outcome(reply), "ok");
    // The entries are structures, so they need qdbus_cast and the type's registration with the
    // D-Bus type system.
    const auto entries = qdbus_cast<QList<BusCommandEntry>>(reply.arguments().value(0));
    // The list includes entries that cannot be chosen. The fourth field tells them apart: it is
    // false for Later, which Choose refuses as disabled, and true for Secret, which has no caption
    // but is accepted.
    EXPECT_EQ(entries, (QList<BusCommandEntry>{
                           {"TellJoke", "Tell a &Joke", "(Tell [a] Joke|Joke)", true, true},
                           {"Secret", "", "Secret", true, false},
                           {"Later", "&Later", "", false, true}}));
    EXPECT_TRUE(
        qdbus_cast<QList<BusCommandEntry>>(call("Commands", {"AgentB"}).arguments().value(0))
            .isEmpty());
    const QStringList names = strings(call("AnimationNames", {"AgentB"}));
    // This must be an ASSERT: names.first() below may not be called on an empty list, and a failed
    // call could leave one.
    ASSERT_EQ(names.size(), qsizetype(agentB->animationNames().size()));
    EXPECT_EQ(names.first(), "Show");
}

TEST_F(BusTest, ChooseRaisesTheCommandEventAsTheUserWouldAfterReplying) {
    const QDBusMessage reply = call("Choose", {"AgentA", "TellJoke"});
    ASSERT_EQ(outcome(reply), "ok");
    // The event comes after the reply, so an "ok" does not mean that it has been raised yet.
    // Waiting here, before the next Choose, also keeps the order of the two events certain.
    ASSERT_TRUE(waitFor([&] { return !h.observer.matching("Command").empty(); }));
    // A voice-only entry can be spoken, so it can be chosen too.
    ASSERT_EQ(outcome(call("Choose", {"AgentA", "Secret"})), "ok");
    ASSERT_TRUE(waitFor([&] { return h.observer.matching("Command").size() == 2; }));
    EXPECT_THAT(h.observer.matching("Command"),
                ElementsAre("Command AgentA TellJoke", "Command AgentA Secret"));
    // The signals take their own way over the bus to the client and can arrive later than the
    // observer's calls, so they need a wait of their own.
    ASSERT_TRUE(waitFor([&] { return signalLog.lines.size() >= 2; }));
    EXPECT_EQ(signalLog.lines, (QStringList{"Command AgentA TellJoke", "Command AgentA Secret"}));
}

TEST_F(BusTest, ClientRequestsQueueAndTellTheirEnd) {
    const QDBusMessage shown = call("Show", {"AgentB"});
    ASSERT_EQ(outcome(shown), "ok");
    // The reply carries only the request's ID and comes back at once. The engine's clock has not
    // moved since, so the status is still pending.
    const qulonglong showId = shown.arguments().value(0).toULongLong();
    EXPECT_EQ(call("RequestStatus", {showId}).arguments().value(0).toString(), "pending");
    const qulonglong moveId =
        call("MoveTo", {"AgentB", 300, 200}).arguments().value(0).toULongLong();
    const qulonglong speakId =
        call("Speak", {"AgentB", "Good \\emp\\ morning"}).arguments().value(0).toULongLong();
    // Show, MoveTo and Speak run one after another, and this step is long enough for all three.
    h.advance(5000);
    EXPECT_EQ(agentB->left(), 300);
    EXPECT_EQ(agentB->top(), 200);
    for (const qulonglong id : {showId, moveId, speakId}) {
        const QDBusMessage status = call("RequestStatus", {id});
        // The status has three parts: the state, a failure number that is 0 on success, and a
        // failure text that is then empty.
        EXPECT_EQ(status.arguments(), (QVariantList{"done", 0, ""})) << id;
    }
    // Shown on behalf of another program; the program is told so by the cause.
    EXPECT_THAT(h.observer.matching("Show"), ElementsAre("Show AgentB 6"));

    const qulonglong playId =
        call("Play", {"AgentB", "Processing"}).arguments().value(0).toULongLong();
    // Animation names match whatever their case, so "wave" is accepted and waits behind
    // Processing. Character IDs do not: "agenta" is refused in the bad calls below.
    const qulonglong waveId = call("Play", {"AgentB", "wave"}).arguments().value(0).toULongLong();
    h.advance(250);
    // Stop ends the animation that is playing and the one still waiting, so both requests finish
    // as interrupted.
    ASSERT_EQ(outcome(call("Stop", {"AgentB"})), "ok");
    h.settle();
    const QDBusMessage stopped = call("RequestStatus", {playId});
    EXPECT_EQ(stopped.arguments().value(0).toString(), "interrupted");
    EXPECT_EQ(stopped.arguments().value(1).toInt(), FailureNumber::StoppedByApplication);
    EXPECT_THAT(stopped.arguments().value(2).toString().toStdString(), HasSubstr("stopped"));
    EXPECT_EQ(call("RequestStatus", {waveId}).arguments().value(0).toString(), "interrupted");

    const qulonglong hideId = call("Hide", {"AgentB"}).arguments().value(0).toULongLong();
    h.advance(1000);
    EXPECT_FALSE(agentB->isVisible());
    EXPECT_THAT(h.observer.matching("Hide"), ElementsAre("Hide AgentB 5"));

    // The character appears twice in such a line, first as the signal's own argument and then at
    // the start of the request's text: "RequestFinished 7 AgentB AgentB Hide done" for an ID of 7.
    const auto finished = [&](qulonglong id, const QString &rest) {
        return QStringLiteral("RequestFinished %1 AgentB %2").arg(id).arg(rest);
    };
    // Hide was the last request, and signals from one sender arrive in order, so once its line is
    // here the earlier ones are too.
    ASSERT_TRUE(
        waitFor([&] { return signalLog.lines.contains(finished(hideId, "AgentB Hide done")); }));
    // A superset match, because the log also holds lines not listed here, such as the end of
    // MoveTo.
    EXPECT_THAT(signalLog.lines, ::testing::IsSupersetOf(
                                     {QString("Shown AgentB 6"), QString("Hidden AgentB 5"),
                                      finished(showId, "AgentB Show done"),
                                      finished(speakId, "AgentB Speak Good \\emp\\ morning done"),
                                      finished(playId, "AgentB Play Processing interrupted"),
                                      finished(waveId, "AgentB Play wave interrupted")}));
}

TEST_F(BusTest, IdleSignalsLetAClientWaitWithoutPolling) {
    agentA->show();
    // With no requests for this long AgentA starts to idle. The Play that follows ends the idling,
    // and that is what raises IdleComplete.
    h.advance(15'000);
    agentA->play("Wave");
    h.advance(100);
    ASSERT_TRUE(waitFor([&] { return signalLog.lines.contains("IdleComplete AgentA"); }));
    // Exact equality after filtering: each signal must come once, in this order, and none for
    // AgentB.
    EXPECT_EQ(signalLog.lines.filter("Idle"),
              (QStringList{"IdleStart AgentA", "IdleComplete AgentA"}));
}

TEST_F(BusTest, BadCallsGetClearErrorsAndChangeNothing) {
    struct Case {
        const char *method;
        QVariantList args;
        std::string error;
        // A part of the error text that must appear, usually the refused value in quotes, so that
        // the caller can see what was wrong.
        std::string message;
    };
    // Several rows sit close to a rule. 1025 characters is one more than the 1024 that SendCommand
    // allows, and 2,000,000,000 still fits a 32-bit integer, so it passes the bus's type check and
    // is refused by the range check instead.
    const std::vector<Case> cases = {
        {"State", {"Nobody"}, AgentBusError::UnknownCharacter, "\"Nobody\""},
        {"Commands", {""}, AgentBusError::UnknownCharacter, "\"\""},
        {"Speak", {"agenta", "Hi"}, AgentBusError::UnknownCharacter, "\"agenta\""},
        {"Play", {"AgentA", "Dance"}, AgentBusError::UnknownAnimation, "\"Dance\""},
        {"Play", {"AgentA", ""}, AgentBusError::UnknownAnimation, "name of an animation"},
        {"Choose", {"AgentA", "Quit"}, AgentBusError::UnknownCommand, "no command named \"Quit\""},
        {"Choose", {"AgentA", "telljoke"}, AgentBusError::UnknownCommand, "\"telljoke\""},
        {"Choose", {"AgentA", "Later"}, AgentBusError::CommandDisabled, "\"Later\""},
        {"Choose", {"AgentB", "TellJoke"}, AgentBusError::UnknownCommand, "\"AgentB\""},
        {"SendCommand", {"AgentA", ""}, AgentBusError::InvalidArgument, "1 to 1024"},
        {"SendCommand", {"AgentA", QString(1025, u'x')}, AgentBusError::InvalidArgument, ""},
        {"SendCommand", {"AgentC", "Quit"}, AgentBusError::UnknownCharacter, "\"AgentC\""},
        {"MoveTo", {"AgentA", 2'000'000'000, 0}, AgentBusError::InvalidArgument, "outside"},
        {"MoveTo", {"AgentA", 0, -40000}, AgentBusError::InvalidArgument, "outside"},
        {"Speak", {"AgentA", "\\lst\\ and more"}, AgentBusError::Failed, ""},
        {"RequestStatus", {qulonglong(987654)}, AgentBusError::UnknownRequest, "987654"},
        {"Detach", {"AgentA"}, AgentBusError::NotHeld, "not held"},
        {"Attach", {"AgentC"}, AgentBusError::UnknownCharacter, "\"AgentC\""},
        // Wrong types and test-mode methods never reach the service's code.
        {"State", {42}, "org.freedesktop.DBus.Error.UnknownMethod", ""},
        {"MoveTo", {"AgentA", "x", "y"}, "org.freedesktop.DBus.Error.UnknownMethod", ""},
        {"DblClick", {"AgentA", 1, 1}, "org.freedesktop.DBus.Error.UnknownMethod", ""},
    };
    for (const Case &c : cases) {
        const QDBusMessage reply = call(QString::fromLatin1(c.method), c.args);
        // The colon and space after the name make sure that the whole error name matched and not
        // just the beginning of a longer one.
        EXPECT_THAT(outcome(reply), StartsWith(c.error + ": ")) << c.method;
        EXPECT_THAT(reply.errorMessage().toStdString(), HasSubstr(c.message)) << c.method;
    }
    // Gives anything that a refused call might have queued the chance to run, so that the empty
    // transcript and event list below mean something.
    h.settle();
    EXPECT_TRUE(h.engine->transcript().empty());
    EXPECT_TRUE(h.observer.events.empty());
    EXPECT_FALSE(agentA->hasOtherClients());
    EXPECT_EQ(strings(call("Characters")), (QStringList{"AgentA", "AgentB"}));
}

TEST_F(BusTest, HoldingACharacterMakesItSharedUntilEveryHolderLetsGo) {
    // Holds are counted per connection, so two holders need two connections.
    QDBusConnection first = connect();
    QDBusConnection second = connect();
    const auto shared = [&](const char *id) {
        return state(call("State", {id}))["hasOtherClients"].toBool();
    };

    ASSERT_EQ(outcome(callFrom(first, "Attach", {"AgentA"})), "ok");
    EXPECT_TRUE(agentA->hasOtherClients());
    EXPECT_TRUE(shared("AgentA"));
    EXPECT_FALSE(shared("AgentB"));
    ASSERT_EQ(outcome(callFrom(second, "Attach", {"AgentA"})), "ok");
    ASSERT_EQ(outcome(callFrom(second, "Attach", {"AgentB"})), "ok");
    // Holding twice is holding once.
    ASSERT_EQ(outcome(callFrom(first, "Attach", {"AgentA"})), "ok");

    // One Detach undoes both of this connection's Attach calls. AgentA stays shared because the
    // second connection still holds it, and another Detach from the first is refused.
    ASSERT_EQ(outcome(callFrom(first, "Detach", {"AgentA"})), "ok");
    EXPECT_TRUE(agentA->hasOtherClients());
    EXPECT_THAT(outcome(callFrom(first, "Detach", {"AgentA"})),
                StartsWith(std::string(AgentBusError::NotHeld)));

    // A character loaded again under a held ID is shared again.
    h.engine->unload("AgentA");
    h.loader.files["/chars/again.acs"] = makeCharacter("Wick");
    h.engine->load("AgentA", "/chars/again.acs");
    h.settle();
    // The pointer must be fetched again, since unload ended the character it referred to. The
    // second connection's hold belongs to the ID, so it applies to the newly loaded character.
    agentA = h.engine->item("AgentA");
    EXPECT_TRUE(agentA->hasOtherClients());

    // The last holder leaves the bus without letting go.
    disconnect(second);
    // The service learns of the departure from the bus a little later, hence the wait. AgentB was
    // held by the same connection and is released along with AgentA, so it needs none.
    ASSERT_TRUE(waitFor([&] { return !agentA->hasOtherClients(); }));
    EXPECT_FALSE(agentB->hasOtherClients());
    EXPECT_FALSE(shared("AgentA"));
    disconnect(first);
}

TEST_F(BusTest, HoldsEndWithTheService) {
    ASSERT_EQ(outcome(call("Attach", {"AgentB"})), "ok");
    EXPECT_TRUE(agentB->hasOtherClients());
    // Destroying the service must clear the shared mark in the engine before the destructor
    // returns; the next line checks it without running the event loop.
    bus.reset();
    EXPECT_FALSE(agentB->hasOtherClients());
    EXPECT_FALSE(
        client.interface()->isServiceRegistered(QString::fromLatin1(AgentBusName::Service)));
}

} // namespace
} // namespace tw::test
