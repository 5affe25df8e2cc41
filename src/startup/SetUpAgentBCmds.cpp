// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/startup/SetUpAgentBCmds.h"

#include "src/platform/DataTables.h"
#include "src/platform/PlayQuietly.h"

namespace tw {

void BuildHelperCommands(SystemContext &context) {
    const CharacterRef helper = context.agent.item(CharacterId::Helper);
    const CommandsRef commands = helper.commands();
    commands.setCaption(QStringLiteral("Address Book"));
    commands.setVisible(true);
    if (!helper.isVisible())
        helper.show();
    commands.add(QStringLiteral("ChangeBook"), QStringLiteral("Edit Address Book"),
                 QStringLiteral("(Change|Add|Remove)"), true, true);

    BoundCursor &contacts = context.state.contactsCursor();
    if (contacts.recordCount() == 0) {
        helper.speak(QStringLiteral("The Address Book is empty."));
        return;
    }
    commands.add(QStringLiteral("Space111"), QStringLiteral(" "), QString(), false, true);
    PlayQuietly(helper, QStringLiteral("Explain"));
    helper.speak(QStringLiteral("Address Book now ready for use"));

    contacts.moveFirst();
    while (!contacts.eof()) {
        const QString first = contacts.fieldValue(DataTables::FirstName);
        const QString last = contacts.fieldValue(DataTables::LastName);
        const QString fullName = first + u' ' + last;
        commands.add(fullName, fullName, u'(' + first + u'[' + last + QStringLiteral("])"), true,
                     true);
        contacts.moveNext();
    }
}

} // namespace tw
