// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// App.Path: the program's folder, where the table files, the note file, the help file and the
// shipped characters live. The composition root sets it once at start, after preparing the
// folder; the system only reads it.

#include <QString>

namespace tw {

class App {
public:
    // The program's folder, without a separator at its end; empty until setPath().
    static QString path();
    static void setPath(const QString &folder);
    // A file in the program's folder: path() + "/" + fileName.
    static QString filePath(const QString &fileName);
};

} // namespace tw
