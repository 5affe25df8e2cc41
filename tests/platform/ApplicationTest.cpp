// SPDX-License-Identifier: GPL-3.0-or-later
// The application's catch-all: whatever a handler lets escape into the event loop is met as an
// unguarded failure, and the loop is not torn down by it.
#include "src/Application.h"

#include "src/platform/Failure.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDesktop.h"

#include <QEvent>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tw {
namespace {

Application &application() {
    return *static_cast<Application *>(QCoreApplication::instance());
}

// An object whose own event handler throws, as a widget's paint or key handler might.
class ThrowingReceiver : public QObject {
public:
    ThrowingReceiver() : QObject(qApp) {}
    bool event(QEvent *event) override {
        if (event->type() == QEvent::User)
            throw Failure(FailureNumber::FieldNotFound, "Item not found in this collection.");
        return QObject::event(event);
    }
};

struct EscapeCase {
    const char *name;               // how the handler runs
    std::function<void()> schedule; // arranges a throw in a handler the loop runs
    QString message;
};

void PrintTo(const EscapeCase &c, std::ostream *out) {
    *out << c.name;
}

class EscapedFailure : public testing::TestWithParam<EscapeCase> {
protected:
    // Runs the loop until a later handler ends it; gives whether that later handler ran.
    static bool runLoop() {
        bool later = false;
        QTimer::singleShot(50, qApp, [&later] {
            later = true;
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        return later;
    }
};

TEST_P(EscapedFailure, IsShownAndEndsTheSystemThroughTheDesktopWhileTheLoopRunsOn) {
    Transcript transcript;
    ScriptedDesktop desktop(&transcript);
    application().setDesktop(&desktop);
    GetParam().schedule();
    const bool loopRanOn = runLoop();
    application().setDesktop(nullptr);

    EXPECT_TRUE(loopRanOn) << "the throw took the event loop down";
    ASSERT_EQ(desktop.messageBoxes().size(), 1u);
    EXPECT_EQ(desktop.messageBoxes()[0], (MessageBoxRequest{GetParam().message, MessageButtons::OK,
                                                            MessageIcon::Critical, "Tumblewick"}));
    EXPECT_EQ(transcript.lines().last(), "EndSystem");
    EXPECT_EQ(desktop.endCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Application, EscapedFailure,
    testing::Values(EscapeCase{"TimerSlot",
                               [] {
                                   QTimer::singleShot(0, qApp, [] {
                                       throw Failure(FailureNumber::FileNotFound, "File not found");
                                   });
                               },
                               "Run-time error '53':\n\nFile not found"},
                    EscapeCase{
                        "QueuedCall",
                        [] {
                            QMetaObject::invokeMethod(
                                qApp, [] { throw std::out_of_range("no hidden cell is named Zz"); },
                                Qt::QueuedConnection);
                        },
                        "Run-time error '5':\n\nno hidden cell is named Zz"},
                    EscapeCase{"EventHandler",
                               [] {
                                   QCoreApplication::postEvent(new ThrowingReceiver,
                                                               new QEvent(QEvent::User));
                               },
                               "Run-time error '3265':\n\nItem not found in this collection."}),
    [](const testing::TestParamInfo<EscapeCase> &param) { return std::string(param.param.name); });

// Before the desktop services exist there is no box to show: the failure is logged and the
// program goes on.
TEST(Application, AFailureBeforeTheDesktopIsReadyIsLoggedAndTheLoopRunsOn) {
    bool later = false;
    QTimer::singleShot(0, qApp, [] { throw Failure(FailureNumber::General, "early"); });
    QTimer::singleShot(50, qApp, [&later] {
        later = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_TRUE(later);
}

} // namespace
} // namespace tw

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tw::Application app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
