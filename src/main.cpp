// SPDX-License-Identifier: GPL-3.0-or-later
// The composition root: builds the host services, hands them to the system and runs it.
#include "host/agent/bus/AgentBus.h"
#include "host/agent/bus/AgentBusClient.h"
#include "host/agent/view/AgentService.h"
#include "host/desktop/Autostart.h"
#include "host/desktop/LinuxDesktop.h"
#include "host/desktop/ProgramOptions.h"
#include "host/desktop/TerminationSignals.h"
#include "host/records/ProgramFolder.h"
#include "host/records/SqliteRecordStore.h"
#include "host/registry/RegistryStore.h"
#include "src/Application.h"
#include "src/SystemWindows.h"
#include "src/commands/CommandDispatcher.h"
#include "src/contacts/ContactsTransfer.h"
#include "src/events/AgentEvents.h"
#include "src/platform/App.h"
#include "src/platform/Failure.h"
#include "src/platform/FailureHandling.h"
#include "src/platform/RecordStore.h"
#include "src/platform/Registry.h"
#include "src/startup/StartupRun.h"
#include "src/state/SharedState.h"
#include "src/state/SystemContext.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScopeGuard>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Qt aborts when it cannot reach a display; say so plainly instead.
bool haveDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "xcb" && platform != "wayland")
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

// `tumblewick --command NAME` hands the command to the running program and ends.
int sendCommand(int argc, char **argv, const QString &name) {
    QCoreApplication app(argc, argv);
    QString error;
    if (tw::sendCommandToRunningProgram(name, &error))
        return 0;
    std::fprintf(stderr, "tumblewick: %s\n", qPrintable(error));
    return 1;
}

// `tumblewick --autostart on|off` writes or removes the login entry and ends.
int setAutostart(int argc, char **argv, bool on) {
    const QCoreApplication app(argc, argv);
    try {
        if (on)
            tw::Autostart::enable(QCoreApplication::applicationFilePath());
        else
            tw::Autostart::disable();
    } catch (const tw::Failure &failure) {
        std::fprintf(stderr, "tumblewick: %s\n", failure.description().c_str());
        return 1;
    }
    std::printf(on ? "Tumblewick will start when you log in (%s).\n"
                   : "Tumblewick will no longer start when you log in (%s).\n",
                qPrintable(tw::Autostart::userEntryPath()));
    return 0;
}

// `--import-contacts FILE` and `--export-contacts FILE` work on the address book's table file
// and end, without the characters; a running program shares the file.
int transferContacts(int argc, char **argv, bool import, const QString &file) {
    const QCoreApplication app(argc, argv);
    tw::SqliteRecordStore records;
    tw::setRecordStore(&records);
    tw::TransferResult result;
    try {
        tw::App::setPath(tw::ProgramFolder::prepare());
        result = import ? tw::importContacts(file) : tw::exportContacts(file);
    } catch (const tw::Failure &failure) {
        result = {1, QString::fromStdString(failure.description())};
    }
    tw::setRecordStore(nullptr);
    std::fprintf(result.exitCode == 0 ? stdout : stderr, "%s\n",
                 qPrintable(result.exitCode == 0
                                ? result.message
                                : QStringLiteral("tumblewick: ") + result.message));
    return result.exitCode;
}

// The font database and the glyph machinery take tens of milliseconds to set up; the balloons,
// menus and windows need them soon after the start. A second thread sets them up meanwhile (Qt
// guards the fonts for both). The thread ends before the application object does.
static std::jthread warmUpFonts() {
    return std::jthread([] { QFontDatabase::families(); });
}

int main(int argc, char **argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const tw::ProgramOptions options = tw::ProgramOptions::parse(arguments);
    switch (options.action) {
    case tw::ProgramOptions::Action::ShowHelp:
    case tw::ProgramOptions::Action::ShowVersion:
        std::fputs(options.text.toLocal8Bit().constData(), stdout);
        return 0;
    case tw::ProgramOptions::Action::Error:
        std::fputs(options.text.toLocal8Bit().constData(), stderr);
        return 2;
    case tw::ProgramOptions::Action::SendCommand:
        return sendCommand(argc, argv, options.command);
    case tw::ProgramOptions::Action::SetAutostart:
        return setAutostart(argc, argv, options.autostart);
    case tw::ProgramOptions::Action::ImportContacts:
    case tw::ProgramOptions::Action::ExportContacts:
        return transferContacts(
            argc, argv, options.action == tw::ProgramOptions::Action::ImportContacts, options.file);
    case tw::ProgramOptions::Action::Run:
        break;
    }

    if (!haveDisplay()) {
        std::fprintf(stderr, "tumblewick: no display to show the characters on (DISPLAY is not "
                             "set); start it from a desktop session.\n");
        return 2;
    }
    // Characters need absolute window positions, which Wayland does not give clients.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    tw::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tumblewick"));
    QApplication::setOrganizationName(QStringLiteral("Farrowby"));
    QApplication::setQuitOnLastWindowClosed(false);
    const std::jthread fonts = warmUpFonts();

    // One copy per settings folder: the lock lies beside the settings, so two copies that disagree
    // about the runtime folder (or have none) still find each other.
    tw::LinuxDesktop desktop({.documentOpener = {},
                              .instanceLockPath = tw::RegistryStore::defaultFolder() +
                                                  QStringLiteral("/instance.lock")});
    // From here on a failure that escapes its handler is met like any unguarded failure.
    app.setDesktop(&desktop);
    const auto forgetDesktop = qScopeGuard([&app] { app.setDesktop(nullptr); });
    tw::RegistryStore registry;
    tw::setRegistryApi(&registry);
    // Settings that cannot be saved (a read-only file or folder, a full disk) are told once, after
    // the handler that wrote them has finished, instead of being lost without a word.
    tw::setSettingsWriteFailureHandler([&desktop](const QString &reason) {
        qWarning("tumblewick: settings not saved: %s", qPrintable(reason));
        QMetaObject::invokeMethod(
            qApp,
            [&desktop, reason] {
                desktop.messageBox(QStringLiteral("Tumblewick cannot save its settings, so changes "
                                                  "made now will be lost when it ends.\n\n") +
                                       reason,
                                   tw::MessageButtons::OK, tw::MessageIcon::Exclamation);
            },
            Qt::QueuedConnection);
    });
    tw::SqliteRecordStore records;
    tw::setRecordStore(&records);
    try {
        tw::App::setPath(tw::ProgramFolder::prepare());
    } catch (const tw::Failure &failure) {
        desktop.messageBox(QString::fromStdString(failure.description()), tw::MessageButtons::OK,
                           tw::MessageIcon::Critical);
        return 1;
    }
    // Registering the help folder may write its file and wait for the disk, so it goes on while
    // the services are made (the registry guards its files for both threads). The start-up run
    // reads it for the file chooser's start folder, so the run waits for it.
    std::future<bool> helpFolder = std::async(
        std::launch::async, [&registry] { return registry.registerHelpFolder(tw::App::path()); });

    tw::AgentService agent;
    tw::SharedState state(desktop);
    tw::SystemWindows windows;
    tw::SystemContext context{agent, desktop, state, windows};
    windows.setContext(context);

    // The Command event belongs to the dispatcher; the platform delivers events one at a time.
    tw::CommandDispatcher dispatcher(context);
    QObject::connect(&agent, &tw::AgentControl::command, &app,
                     [&desktop, &dispatcher](const QString &, const QString &name) {
                         tw::runUnguarded(desktop, [&] { dispatcher.DispatchCommand(name); });
                     });

    // Other programs and the end-to-end tests see and drive the characters on the session bus;
    // without a session bus the program runs on alone. Connecting waits until the characters
    // are drawn: it would hold up the start, and clients then find them loaded.
    const tw::AgentBus::Mode busMode =
        options.testMode ? tw::AgentBus::Mode::Test : tw::AgentBus::Mode::Normal;
    std::unique_ptr<tw::AgentBus> bus;
    QObject::connect(&agent, &tw::AgentService::settled, &app, [&agent, &bus, busMode] {
        bus =
            std::make_unique<tw::AgentBus>(agent.engine(), QDBusConnection::sessionBus(), busMode);
        if (!bus->start())
            qInfo("tumblewick: not on the session bus: %s", qPrintable(bus->errorString()));
    });

    // The platform's other events belong to the character event handlers.
    tw::AgentEvents events(context);
    events.connectTo(agent);

    // A session manager's SIGTERM, a closed terminal's SIGHUP and Ctrl+C end the program as the
    // character service's shutdown does, positions stored; should that not end it, it quits.
    tw::TerminationSignals termination;
    QObject::connect(&termination, &tw::TerminationSignals::terminationRequested, &app, [&agent] {
        agent.shutDown();
        QCoreApplication::quit();
    });

    helpFolder.wait();
    tw::StartupRun startup(context);
    startup.run();
    const int result = QApplication::exec();
    tw::setSettingsWriteFailureHandler({});
    return result;
}
