// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/ProgramOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <utility>

#ifndef TUMBLEWICK_VERSION
#define TUMBLEWICK_VERSION "0"
#endif

namespace tw {

namespace {

ProgramOptions failed(const QString &why) {
    ProgramOptions options;
    options.action = ProgramOptions::Action::Error;
    options.text = QStringLiteral("tumblewick: %1\nTry 'tumblewick --help' for more "
                                  "information.\n")
                       .arg(why);
    return options;
}

} // namespace

bool ProgramOptions::testModeAvailable() {
#ifdef TUMBLEWICK_TEST_MODE
    return true;
#else
    return false;
#endif
}

ProgramOptions ProgramOptions::parse(const QStringList &arguments) {
    // Our own --help and --version: Qt's would want an application object, and its --help-all
    // lists Qt's options, which this program does not take.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and end."));
    const QCommandLineOption command(
        QStringLiteral("command"),
        QStringLiteral("Have the running Tumblewick carry out the command NAME, as if chosen "
                       "from its menu (TellJoke, Options, NOTE followed by a note's name, ...)."),
        QStringLiteral("NAME"));
    const QCommandLineOption autostart(
        QStringLiteral("autostart"),
        QStringLiteral("Start Tumblewick when you log in (on), or no longer (off)."),
        QStringLiteral("on|off"));
    const QCommandLineOption importContacts(
        QStringLiteral("import-contacts"),
        QStringLiteral("Add the contacts of FILE (vCard or CSV with a header row) to the address "
                       "book."),
        QStringLiteral("FILE"));
    const QCommandLineOption exportContacts(
        QStringLiteral("export-contacts"),
        QStringLiteral("Write the address book to FILE as vCard."), QStringLiteral("FILE"));
    const QCommandLineOption testMode(
        QStringLiteral("test-mode"),
        QStringLiteral("Publish the test interface on the session bus (for automated tests)."));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tumblewick: Wick and Tumble, two animated characters who talk on your\n"
                       "desktop and take your commands."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({help, version, command, autostart, importContacts, exportContacts});
    if (testModeAvailable())
        parser.addOption(testMode);

    if (!parser.parse(arguments))
        return failed(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return failed(QStringLiteral("Unexpected argument '%1'.")
                          .arg(parser.positionalArguments().constFirst()));

    ProgramOptions options;
    if (parser.isSet(help)) {
        options.action = Action::ShowHelp;
        // Without an application object the parser cannot know the program's name.
        const QString name =
            arguments.isEmpty() ? QStringLiteral("tumblewick") : QFileInfo(arguments[0]).fileName();
        options.text = parser.helpText().replace(QLatin1String("<executable_name>"), name);
        return options;
    }
    if (parser.isSet(version)) {
        options.action = Action::ShowVersion;
        options.text = QStringLiteral("Tumblewick " TUMBLEWICK_VERSION "\n");
        return options;
    }

    // Each option that ends the program after its job excludes the others.
    int jobs = 0;
    if (parser.isSet(command)) {
        ++jobs;
        options.action = Action::SendCommand;
        options.command = parser.value(command);
        if (options.command.trimmed().isEmpty())
            return failed(QStringLiteral("--command needs the name of a command."));
    }
    if (parser.isSet(autostart)) {
        ++jobs;
        options.action = Action::SetAutostart;
        const QString value = parser.value(autostart).toLower();
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            return failed(QStringLiteral("--autostart takes on or off, not '%1'.")
                              .arg(parser.value(autostart)));
        options.autostart = value == QLatin1String("on");
    }
    for (const auto &[option, action] : {std::pair{&importContacts, Action::ImportContacts},
                                         std::pair{&exportContacts, Action::ExportContacts}}) {
        if (!parser.isSet(*option))
            continue;
        ++jobs;
        options.action = action;
        options.file = parser.value(*option);
        if (options.file.isEmpty())
            return failed(QStringLiteral("--%1 needs the name of a file.").arg(option->names()[0]));
    }
    if (jobs > 1)
        return failed(QStringLiteral("--command, --autostart, --import-contacts and "
                                     "--export-contacts cannot be given together."));
    for (const QCommandLineOption *option :
         {&command, &autostart, &importContacts, &exportContacts})
        if (parser.values(*option).size() > 1)
            return failed(QStringLiteral("Each option can be given only once."));

    options.testMode =
        testModeAvailable() && (parser.isSet(testMode) || qgetenv("TUMBLEWICK_TEST_MODE") == "1");
    return options;
}

} // namespace tw
