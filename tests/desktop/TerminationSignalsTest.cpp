// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that ask the program to end arrive as a Qt signal in the event loop.
#include "host/desktop/TerminationSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(TerminationSignals, EachSignalThatAsksTheProgramToEndArrivesInTheEventLoop) {
    TerminationSignals termination;
    ASSERT_TRUE(termination.isActive());
    QList<int> received;
    QObject::connect(&termination, &TerminationSignals::terminationRequested,
                     [&](int number) { received.append(number); });
    for (const int number : {SIGTERM, SIGHUP, SIGINT})
        ASSERT_EQ(::raise(number), 0);
    QElapsedTimer waited;
    waited.start();
    while (received.size() < 3 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGHUP, SIGINT}));
}

} // namespace
} // namespace tw
