// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/commands/NoteReader.h"

#include "src/commands/frmPrompt.h"
#include "src/platform/App.h"
#include "src/platform/FailureHandling.h"
#include "src/platform/PlayQuietly.h"

namespace tw {

namespace {

const QString NoteEndLine = QStringLiteral("\u00B6");
const QString NotePrefix = QStringLiteral("NOTE");

// Whether the line upper-cased equals title, without making the upper-cased copy for the lines
// that can only be compared letter by letter: in Latin-1 every letter but "ß" has a capital of
// one letter, and a mismatch in that part already decides.
bool upperCasedEquals(const QString &line, QStringView title) {
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line.at(i).unicode();
        if (c >= 0x100 || c == u'\u00DF')
            return line.toUpper() == title;
        if (i >= title.size() || QChar::toUpper(char32_t(c)) != title.at(i).unicode())
            return false;
    }
    return line.size() == title.size();
}

// The title line that names the note, or nothing when the file ends first.
std::optional<QString> findTitle(NoteFile &file, const QString &name) {
    const QString wanted = name.toUpper();
    // "NOTE" + any line, upper-cased, starts with "NOTE": no other name can match a line.
    if (!wanted.startsWith(NotePrefix))
        return std::nullopt;
    const QStringView wantedTitle = QStringView(wanted).mid(NotePrefix.size());
    while (const auto line = file.readLine()) {
        if (upperCasedEquals(*line, wantedTitle))
            return line;
    }
    return std::nullopt;
}

} // namespace

bool passesNoteNameTest(const QString &name) {
    return name.indexOf(QLatin1String("OTE")) >= 1;
}

bool ReadOutNote(NoteFile &file, const QString &name, const CharacterRef &main,
                 const CharacterRef &helper, frmPrompt *prompt) {
    if (!passesNoteNameTest(name))
        return false;
    if (!file.open(App::filePath(NoteFileName)))
        return false;
    const auto title = findTitle(file, name);
    if (!title)
        return false;

    ignoreFailure([&] {
        if (!helper.isVisible())
            helper.show();
    });
    PlayQuietly(helper, QStringLiteral("Read"));
    ignoreFailure([&] {
        helper.speak(QStringLiteral("The contents of note \\pau=100\\ '") + *title +
                     QStringLiteral("'."));
    });
    ignoreFailure([&] {
        PlayQuietly(main, helper.left() > main.left() ? QStringLiteral("GlanceLeft")
                                                      : QStringLiteral("GlanceRight"));
    });
    if (prompt)
        prompt->clearText();

    while (const auto line = file.readLine()) {
        if (*line == NoteEndLine)
            break;
        if (line->isEmpty())
            continue;
        ignoreFailure([&] { helper.speak(*line); });
        if (prompt)
            prompt->appendText(QStringLiteral("\r\n") + *line);
    }
    PlayQuietly(helper, QStringLiteral("ReadReturn"));
    file.close();
    return true;
}

} // namespace tw
