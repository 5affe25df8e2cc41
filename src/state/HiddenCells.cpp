// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/state/HiddenCells.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace tw {

namespace {

// A label starts with the caption it was designed with, which for most cells is its own name.
constexpr std::array<std::pair<QLatin1StringView, QLatin1StringView>, 9> StartingTexts{{
    {Cell::AA, QLatin1StringView("AgentA")},
    {Cell::AB, QLatin1StringView("AgentB")},
    {Cell::AgentAHeight, Cell::AgentAHeight},
    {Cell::AgentAWidth, Cell::AgentAWidth},
    {Cell::AgentBHeight, Cell::AgentBHeight},
    {Cell::AgentBWidth, Cell::AgentBWidth},
    {Cell::NewUsr, Cell::NewUsr},
    {Cell::Label11, Cell::Label11},
    {Cell::z, Cell::z},
}};

} // namespace

HiddenCells::HiddenCells(QObject *parent) : QObject(parent) {
    for (const auto &[name, text] : StartingTexts)
        m_texts.add(name, text);
}

QStringList HiddenCells::names() {
    QStringList result;
    for (const auto &entry : StartingTexts)
        result << entry.first;
    return result;
}

QString HiddenCells::startingText(const QString &name) {
    for (const auto &[cell, text] : StartingTexts)
        if (cell == name)
            return text;
    throw std::out_of_range("no hidden cell is named " + name.toStdString());
}

QString HiddenCells::text(const QString &name) const {
    return m_texts.at(name);
}

void HiddenCells::setText(const QString &name, const QString &text) {
    if (m_texts.set(name, text))
        emit textChanged(name, text);
}

} // namespace tw
