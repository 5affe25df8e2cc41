// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/commands/ContactReadOut.h"

#include "src/platform/DataTables.h"
#include "src/platform/FailureHandling.h"
#include "src/platform/PlayQuietly.h"

namespace tw {

namespace {

const QString CrLf = QStringLiteral("\r\n");
// Made once: the search reads these fields on every row.
const QString FirstNameField = DataTables::FirstName;
const QString LastNameField = DataTables::LastName;

QString fullName(const Recordset &row) {
    return row.fieldValue(FirstNameField) + u' ' + row.fieldValue(LastNameField);
}

// Whether name is the row's First Name + " " + Last Name, without joining them: the search
// tests every row of the address book. Both fields are read, as joining them would, so a field
// that cannot be read fails on the same row.
bool isFullNameOf(const QString &name, const Recordset &row) {
    const QString first = row.fieldValue(FirstNameField);
    const QString last = row.fieldValue(LastNameField);
    return name.size() == first.size() + 1 + last.size() && name.startsWith(first) &&
           name.at(first.size()) == u' ' && name.endsWith(last);
}

QString addressLine(const Recordset &row) {
    return row.fieldValue(DataTables::Address) + u' ' + row.fieldValue(DataTables::City) +
           QStringLiteral(", ") + row.fieldValue(DataTables::StateProvince) + u' ' +
           row.fieldValue(DataTables::ZipCode);
}

// Speaks a field's value; a field without a value is not spoken.
void speakValue(const CharacterRef &helper, const Recordset &row, QLatin1StringView field) {
    ignoreFailure([&] {
        const QString value = row.fieldValue(field);
        if (!value.isEmpty())
            helper.speak(value);
    });
}

void readOut(SystemContext &context, const Recordset &row, const CharacterRef &helper) {
    PlayQuietly(helper, QStringLiteral("Read"));
    ignoreFailure([&] { helper.speak(QStringLiteral("Information for: ") + fullName(row)); });
    PlayQuietly(helper, QStringLiteral("ReadContinued"));
    ignoreFailure([&] { helper.speak(QStringLiteral("Address: ")); });
    ignoreFailure([&] { helper.speak(addressLine(row)); });
    ignoreFailure([&] { helper.speak(QStringLiteral("Phone Number: ")); });
    speakValue(helper, row, DataTables::PhoneNumber);
    ignoreFailure([&] { helper.speak(QStringLiteral("E-Mail Address:")); });
    speakValue(helper, row, DataTables::EmailAddress);
    PlayQuietly(helper, QStringLiteral("ReadReturn"));

    const LiveSettings &live = context.state.liveSettings();
    if (live.isChecked(LiveCheckBox::CopyToClipBoard)) {
        // The text passes through the hidden cell Label11 on its way to the clipboard.
        ignoreFailure([&] {
            HiddenCells &cells = context.state.hiddenCells();
            cells.setText(Cell::Label11, BuildContactText(row));
            context.desktop.setClipboardText(cells.text(Cell::Label11));
        });
        PlayQuietly(helper, QStringLiteral("Write"));
        ignoreFailure([&] {
            helper.speak(QStringLiteral("The information on ") +
                         row.fieldValue(DataTables::FirstName) +
                         QStringLiteral(" has been placed in the clipboard."));
        });
        PlayQuietly(helper, QStringLiteral("WriteReturn"));
    }
    if (live.isChecked(LiveCheckBox::ShowInMsgBox))
        ignoreFailure([&] { context.desktop.messageBox(BuildContactText(row)); });
}

} // namespace

QString BuildContactText(const Recordset &row) {
    return fullName(row) + CrLf + addressLine(row) + CrLf +
           row.fieldValue(DataTables::PhoneNumber) + CrLf +
           row.fieldValue(DataTables::EmailAddress);
}

bool ReadOutContact(SystemContext &context, const QString &name, const CharacterRef &helper) {
    BoundCursor *contacts = nullptr;
    bool found = false;
    // A cursor that fails during the search ends it without a match: skipping a failed move
    // and going on would walk the same row for ever.
    ignoreFailure([&] {
        contacts = &context.state.contactsCursor();
        if (contacts->recordCount() == 0)
            return;
        contacts->moveFirst();
        while (!contacts->eof()) {
            if (isFullNameOf(name, *contacts)) {
                found = true;
                return;
            }
            contacts->moveNext();
        }
    });
    if (found)
        readOut(context, *contacts, helper);
    return found;
}

} // namespace tw
