// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/Autostart.h"

#include "src/platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>

namespace tw {

namespace {

// Turns login start on and off by writing, removing or overriding one desktop entry, and answers
// whether it is on by reading the same files back. Queries look at the user's entry first and
// consult the system folders only when there is none. Enabling builds the text, with the program's
// path escaped, before the write touches the disk. No state is kept between calls, so each answer
// reflects the environment variables and files at that moment.
const QString EntryName = QStringLiteral("tumblewick.desktop");

QString configHome() {
    // The base directory rules: a relative XDG_CONFIG_HOME is ignored.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!config.isEmpty() && QDir::isAbsolutePath(config))
        return QDir::cleanPath(config);
    return QDir::homePath() + QStringLiteral("/.config");
}

// The first system-wide entry of our name, as the session manager would find it.
QString systemEntryPath() {
    // The folders are tried in the order listed and the first that holds the entry wins; an empty
    // result means there is no system-wide entry.
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(dir))
            continue;
        const QString path = QDir::cleanPath(dir) + QStringLiteral("/autostart/") + EntryName;
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

// A desktop entry is hidden for this user by Hidden=true in its main group.
bool hides(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Hidden counts only between [Desktop Entry] and the next group header; the same key in
        // another group is skipped. The first match decides.
        if (line.startsWith(u'['))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.section(u'=', 0, 0).trimmed() == QLatin1String("Hidden"))
            return line.section(u'=', 1).trimmed() == QLatin1String("true");
    }
    return false;
}

void write(const QString &path, const QString &text) {
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw Failure(FailureNumber::PathNotFound,
                      QStringLiteral("The folder %1 cannot be created.")
                          .arg(QFileInfo(path).path())
                          .toStdString());
    // Written beside its place and renamed over it, so a session never reads half an entry.
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // Until commit() succeeds the old entry stays as it was. A short write counts as a failure
    // too, so a full disk cannot swap in a cut-off entry.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Failure(FailureNumber::PathNotFound, QStringLiteral("%1 cannot be written: %2.")
                                                       .arg(path, file.errorString())
                                                       .toStdString());
}

} // namespace

QString Autostart::userEntryPath() {
    return configHome() + QStringLiteral("/autostart/") + EntryName;
}

bool Autostart::enabled() {
    const QString user = userEntryPath();
    // A user entry settles the question alone: with Hidden=true in it the answer is false even if
    // /etc/xdg holds a visible entry.
    if (QFileInfo::exists(user))
        return !hides(user);
    const QString system = systemEntryPath();
    return !system.isEmpty() && !hides(system);
}

QString Autostart::execArgument(const QString &executable) {
    // A line break in the path would end the Exec line and start another, so control characters
    // are refused rather than escaped.
    for (const QChar c : executable)
        if (c.category() == QChar::Other_Control)
            throw Failure(FailureNumber::General,
                          QStringLiteral("The program's path %1 holds a control character, which "
                                         "a login entry cannot name.")
                              .arg(executable)
                              .toStdString());
    // Reserved characters need the argument in double quotes, inside which " ` $ and \ take a
    // backslash; % is the key's field code marker. Then the value's own escaping doubles every
    // backslash.
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    const bool quote =
        executable.isEmpty() || std::any_of(executable.cbegin(), executable.cend(),
                                            [](QChar c) { return reserved.contains(c); });
    QString argument;
    // Example: /opt/a$b 5% leaves this part as "/opt/a\$b 5%%", quotes included, and the final
    // replace makes it "/opt/a\\$b 5%%".
    for (const QChar c : executable) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            argument += u'\\';
        argument += c;
        if (c == u'%')
            argument += u'%';
    }
    if (quote)
        argument = u'"' + argument + u'"';
    // Runs last so that the backslashes added above are doubled along with those from the path:
    // one backslash in the path ends up as four.
    return argument.replace(u'\\', QStringLiteral("\\\\"));
}

QString Autostart::entryText(const QString &executable) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tumblewick\n"
                          "Comment=Wick and Tumble, your desktop assistants\n"
                          "Exec=%1\n"
                          "Icon=tumblewick\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(executable));
}

// Also undoes an earlier disable(), since an entry with Hidden=true is replaced whole.
void Autostart::enable(const QString &executable) {
    write(userEntryPath(), entryText(executable));
}

void Autostart::disable() {
    const QString user = userEntryPath();
    // Deleting the user's entry would let the system-wide one take effect again, so it is
    // overridden instead, even when the user had none.
    if (!systemEntryPath().isEmpty()) {
        write(user, QStringLiteral("[Desktop Entry]\nType=Application\nName=Tumblewick\n"
                                   "Hidden=true\n"));
        return;
    }
    if (QFileInfo::exists(user) && !QFile::remove(user))
        throw Failure(FailureNumber::PathNotFound,
                      QStringLiteral("%1 cannot be removed.").arg(user).toStdString());
}

} // namespace tw
