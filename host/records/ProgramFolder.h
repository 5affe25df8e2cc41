// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's folder (App.Path): where the table files, the note file, the help file and the
// characters live for this user. $TUMBLEWICK_HOME when set, else $XDG_DATA_HOME/tumblewick, else
// ~/.local/share/tumblewick.
//
// At each start, prepare() copies every file of the installed data folder that the program's
// folder lacks, sub-folders included; a file the user already has is never replaced. So the
// first start gets everything, and a delivered file the user removed comes back fresh. A copy
// appears whole or not at all: it is written beside its place, flushed, and renamed into place
// only where no file of that name has appeared meanwhile.

#include <QString>
#include <QStringList>

namespace tw {

class ProgramFolder {
public:
    // The program's folder's path, absolute and without a separator at its end.
    static QString path();

    // The installed data folder: <executable's folder>/../share/tumblewick (the build tree and an
    // installation have the same layout), else the folder the build was configured to install
    // into; empty when neither exists.
    static QString installedDataFolder();

    // Creates folder (mode 0700) when missing and copies into it every file of source that it
    // lacks, keeping the relative paths; returns those relative paths. A missing or empty source
    // copies nothing. Raises FailureNumber::PathNotFound naming the folder or file that could not
    // be made.
    static QStringList seed(const QString &folder, const QString &source);

    // path(), created and seeded from installedDataFolder().
    static QString prepare();
};

} // namespace tw
