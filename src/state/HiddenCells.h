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

#include <QObject>
#include <QString>
#include <QStringList>

namespace tw {

// The hidden cells, named as their labels are.
enum class Cell {
    AA,
    AB,
    AgentAHeight,
    AgentAWidth,
    AgentBHeight,
    AgentBWidth,
    NewUsr,
    Label11,
    z
};

template <> struct SlotNames<Cell> {
    static constexpr std::array<std::string_view, 9> names{
        "AA",      "AB", "AgentAHeight", "AgentAWidth", "AgentBHeight", "AgentBWidth", "NewUsr",
        "Label11", "z"};
};

class HiddenCells : public QObject {
    Q_OBJECT

public:
    explicit HiddenCells(QObject *parent = nullptr);

    static QStringList names();
    // The text a cell holds before anything writes it.
    static QString startingText(Cell cell);

    QString text(Cell cell) const { return m_texts.at(cell); }
    void setText(Cell cell, const QString &text);

signals:
    // Emitted only when the text really changes.
    void textChanged(tw::Cell cell, const QString &text);

private:
    NamedSlots<Cell, QString> m_texts;
};

} // namespace tw
