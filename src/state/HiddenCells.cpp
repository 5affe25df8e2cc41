// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/state/HiddenCells.h"

namespace tw {

HiddenCells::HiddenCells(QObject *parent) : QObject(parent) {
    for (const Cell cell : allSlots<Cell>())
        m_texts.set(cell, startingText(cell));
}

QStringList HiddenCells::names() {
    return slotNameList<Cell>();
}

QString HiddenCells::startingText(Cell cell) {
    // A label starts with the caption it was designed with, which for most cells is its name.
    switch (cell) {
    case Cell::AA:
        return QStringLiteral("AgentA");
    case Cell::AB:
        return QStringLiteral("AgentB");
    default:
        return slotLatin1(cell);
    }
}

void HiddenCells::setText(Cell cell, const QString &text) {
    if (m_texts.set(cell, text))
        emit textChanged(cell, text);
}

} // namespace tw
