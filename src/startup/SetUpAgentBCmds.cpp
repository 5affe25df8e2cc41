// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/startup/SetUpAgentBCmds.h"

#include "src/platform/CommandNames.h"
#include "src/platform/DataTables.h"
#include "src/platform/Failure.h"
#include "src/platform/PlayQuietly.h"

#include <QSet>

namespace tw {

namespace {

// Brackets, parentheses and bars build a voice grammar's structure; in a name they would make
// the grammar malformed or mean something else, so the voice leaves them out (the caption keeps
// them).
QString spokenPart(QString name) {
    for (QChar &c : name)
        if (c == u'[' || c == u']' || c == u'(' || c == u')' || c == u'|')
            c = u' ';
    return name;
}

} // namespace

void BuildHelperCommands(SystemContext &context) {
    const CharacterRef helper = context.agent.item(CharacterId::Helper);
    const CommandsRef commands = helper.commands();
    commands.setCaption(QStringLiteral("Address Book"));
    commands.setVisible(true);
    if (!helper.isVisible())
        helper.show();
    commands.add(CommandNames::ChangeBook, QStringLiteral("Edit Address Book"),
                 QStringLiteral("(Change|Add|Remove)"), true, true);

    BoundCursor &contacts = context.state.contactsCursor();
    if (contacts.recordCount() == 0) {
        helper.speak(QStringLiteral("The Address Book is empty."));
        return;
    }
    commands.add(CommandNames::Space111, QStringLiteral(" "), QString(), false, true);
    PlayQuietly(helper, QStringLiteral("Explain"));
    helper.speak(QStringLiteral("Address Book now ready for use"));

    // One entry per name: choosing it reads out every contact of that name, so a second
    // contact of the same name needs no entry of its own. An entry the platform refuses all the
    // same costs only that contact its entry, not every contact after it.
    QSet<QString> added;
    contacts.moveFirst();
    while (!contacts.eof()) {
        const QString first = contacts.fieldValue(DataTables::FirstName);
        const QString last = contacts.fieldValue(DataTables::LastName);
        const QString fullName = first + u' ' + last;
        if (!added.contains(fullName)) {
            added.insert(fullName);
            try {
                commands.add(fullName, fullName,
                             u'(' + spokenPart(first) + u'[' + spokenPart(last) +
                                 QStringLiteral("])"),
                             true, true);
            } catch (const Failure &failure) {
                qWarning("tumblewick: the address book entry \"%s\" was refused: %s",
                         qUtf8Printable(fullName), failure.description().c_str());
            }
        }
        contacts.moveNext();
    }
}

} // namespace tw
