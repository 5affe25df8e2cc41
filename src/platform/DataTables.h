// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system's three table files, their tables and their fields, declared once. Every field
// holds text. Nothing else in the program spells these names; use the constants below.

#include <QLatin1StringView>
#include <QStringList>
#include <array>
#include <span>

namespace tw::DataTables {

// The address book: one row per person, known by First Name + " " + Last Name.
inline constexpr QLatin1StringView ContactsFile{"Contacts.mdb"};
inline constexpr QLatin1StringView ContactsTable{"Contacts"};
inline constexpr QLatin1StringView FirstName{"First Name"};
inline constexpr QLatin1StringView LastName{"Last Name"};
inline constexpr QLatin1StringView Address{"Address"};
inline constexpr QLatin1StringView City{"City"};
inline constexpr QLatin1StringView StateProvince{"State/Province"};
inline constexpr QLatin1StringView ZipCode{"Zip Code"};
inline constexpr QLatin1StringView PhoneNumber{"Phone Number"};
inline constexpr QLatin1StringView EmailAddress{"E-mail Address"};
// In the order of the address book window's fields txtFields(0) to txtFields(7).
inline constexpr std::array<QLatin1StringView, 8> ContactsFields{
    FirstName, LastName, Address, City, StateProvince, ZipCode, PhoneNumber, EmailAddress};

// The programs the main agent starts by voice; all three fields are required by the window.
inline constexpr QLatin1StringView ApplicationsFile{"Applications.mdb"};
inline constexpr QLatin1StringView ApplicationsTable{"Applications"};
inline constexpr QLatin1StringView ApplicationName{"Application Name"};
inline constexpr QLatin1StringView Path{"Path"};   // the command line to start
inline constexpr QLatin1StringView Voice{"Voice"}; // the voice grammar
// In the order of the applications window's fields txtFields(0) to txtFields(2).
inline constexpr std::array<QLatin1StringView, 3> ApplicationsFields{ApplicationName, Path, Voice};

// The tips of the day, read by position only: row 1 is never read, rows 2 to 36 are.
inline constexpr QLatin1StringView TipsFile{"tips.mdb"};
inline constexpr QLatin1StringView TipsTable{"Tip Of The Day"};
inline constexpr QLatin1StringView Tip{"Tip"};
inline constexpr std::array<QLatin1StringView, 1> TipsFields{Tip};

struct TableDefinition {
    QLatin1StringView file;
    QLatin1StringView table;
    std::span<const QLatin1StringView> fields;
};

inline constexpr std::array<TableDefinition, 3> Tables{{
    {ContactsFile, ContactsTable, ContactsFields},
    {ApplicationsFile, ApplicationsTable, ApplicationsFields},
    {TipsFile, TipsTable, TipsFields},
}};

// The names as a list, for the calls that take the fields of a whole row.
inline QStringList fieldNames(std::span<const QLatin1StringView> fields) {
    QStringList names;
    for (const QLatin1StringView field : fields)
        names.append(field);
    return names;
}

} // namespace tw::DataTables
