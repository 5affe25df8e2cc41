// SPDX-License-Identifier: GPL-3.0-or-later
// `tumblewick --command NAME` against a running program, and the switches main reads.
#include "host/agent/bus/AgentBusClient.h"
#include "tests/bus/BusFixture.h"

#include <gmock/gmock.h>

#include <future>

namespace tw::test {
namespace {

using ::testing::HasSubstr;

struct Sent {
    bool reached = false;
    QString error;
};

// Sent from another thread and its own connection, as the second program would, while this
// thread's event loop serves the call.
Sent send(const QDBusConnection &connection, const QString &name) {
    auto sending = std::async(std::launch::async, [connection, name] {
        Sent s;
        s.reached = sendCommandToRunningProgram(connection, name, &s.error);
        return s;
    });
    BusTest::waitForFuture(sending);
    return sending.get();
}

TEST_F(BusTest, CommandReachesTheRunningProgramsMainCharacter) {
    QDBusConnection second = connect();
    const auto send = [&](const QString &name) { return test::send(second, name); };
    Sent sent = send(QStringLiteral("TellJoke"));
    EXPECT_TRUE(sent.reached) << sent.error;
    ASSERT_TRUE(waitFor([&] { return !h.observer.matching("Command").empty(); }));
    EXPECT_EQ(h.observer.matching("Command"), std::vector<std::string>{"Command AgentA TellJoke"});

    // Any name reaches the program, listed in the menu or not (a note's name, say).
    sent = send(QStringLiteral("NOTEShopping"));
    EXPECT_TRUE(sent.reached) << sent.error;
    ASSERT_TRUE(waitFor([&] { return h.observer.matching("Command").size() == 2; }));
    EXPECT_EQ(h.observer.matching("Command")[1], "Command AgentA NOTEShopping");
    sent = send(QString());
    EXPECT_FALSE(sent.reached);
    EXPECT_THAT(sent.error.toStdString(), HasSubstr("needs the name"));

    bus.reset();
    sent = send(QStringLiteral("TellJoke"));
    EXPECT_FALSE(sent.reached);
    EXPECT_EQ(sent.error, "Tumblewick is not running.");
    EXPECT_EQ(h.observer.matching("Command").size(), 2u);
    disconnect(second);

    EXPECT_FALSE(sendCommandToRunningProgram(QDBusConnection(QString()), "TellJoke", &sent.error));
    EXPECT_THAT(sent.error.toStdString(), HasSubstr("no session bus"));
}

} // namespace
} // namespace tw::test
