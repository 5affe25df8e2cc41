// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What `tumblewick` was asked to do on its command line, read with QCommandLineParser before
// any application object exists. main.cpp acts on the result: it prints the help or version,
// hands a command to the running program, switches starting at login, or starts the program.
//
// An option is one QCommandLineOption in ProgramOptions.cpp's table plus one field here and the
// line that fills it; an option that does its own job and ends (like --autostart) also names an
// Action.

#include <QString>
#include <QStringList>

namespace tw {

struct ProgramOptions {
    enum class Action {
        Run,            // start the program (the usual case)
        ShowHelp,       // print text to standard output and end successfully
        ShowVersion,    // likewise
        SendCommand,    // hand command to the running program
        SetAutostart,   // write or remove the login entry, as autostart says
        ImportContacts, // add the contacts of file to the address book
        ExportContacts, // write the address book to file
        Error,          // print text to standard error and end with status 2
    };

    Action action = Action::Run;
    // --command NAME
    QString command;
    // --autostart on|off
    bool autostart = false;
    // --import-contacts FILE, --export-contacts FILE
    QString file;
    // --test-mode (or TUMBLEWICK_TEST_MODE=1); builds without the test interface never set it.
    bool testMode = false;
    // The help or version text, or what is wrong with the arguments.
    QString text;

    // arguments as main() received them, the program's own path first.
    static ProgramOptions parse(const QStringList &arguments);
    // True when this build carries the session-bus test interface.
    static bool testModeAvailable();
};

} // namespace tw
