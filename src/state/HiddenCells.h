// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings window's hidden text cells: labels that are never shown and carry state from one
// handler to another. Each starts with its designed text.
//   AA, AB             the main and helper character file paths chosen in the settings window
//   AgentAHeight ...   the characters' full sizes recorded at start, decimal text
//   NewUsr             "1" marks a first run for the greeting
//   Label11            the contact text between two steps of the address-book read-out
//   z                  the reload flag of the settings window's OK

#include "src/state/NamedSlots.h"

#include <QLatin1StringView>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tw {

// Object names of the hidden cells.
namespace Cell {
inline constexpr QLatin1StringView AA{"AA"};
inline constexpr QLatin1StringView AB{"AB"};
inline constexpr QLatin1StringView AgentAHeight{"AgentAHeight"};
inline constexpr QLatin1StringView AgentAWidth{"AgentAWidth"};
inline constexpr QLatin1StringView AgentBHeight{"AgentBHeight"};
inline constexpr QLatin1StringView AgentBWidth{"AgentBWidth"};
inline constexpr QLatin1StringView NewUsr{"NewUsr"};
inline constexpr QLatin1StringView Label11{"Label11"};
inline constexpr QLatin1StringView z{"z"};
} // namespace Cell

class HiddenCells : public QObject {
    Q_OBJECT

public:
    explicit HiddenCells(QObject *parent = nullptr);

    static QStringList names();
    // The text a cell holds before anything writes it.
    static QString startingText(const QString &name);

    // A name that is no cell is a defect in the program: these raise std::out_of_range for it.
    QString text(const QString &name) const;
    void setText(const QString &name, const QString &text);

signals:
    // Emitted only when the text really changes.
    void textChanged(const QString &name, const QString &text);

private:
    NamedSlots<QString> m_texts{"hidden cell"};
};

} // namespace tw
