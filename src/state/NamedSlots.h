// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A fixed set of named values, the store behind the hidden cells and the live settings: the
// names are given once, at the start, and a name outside them is a defect in the program, raised
// as std::out_of_range saying what kind of slot was asked for.

#include <QHash>
#include <QString>

#include <stdexcept>
#include <string>

namespace tw {

template <typename Value> class NamedSlots {
public:
    // kind names the slots in the message of a bad name ("hidden cell").
    explicit NamedSlots(const char *kind) : m_kind(kind) {}

    void add(const QString &name, const Value &value) { m_values.insert(name, value); }

    const Value &at(const QString &name) const {
        const auto it = m_values.constFind(name);
        if (it == m_values.cend())
            unknown(name);
        return *it;
    }

    // Stores the value; gives whether it differs from what the slot held.
    bool set(const QString &name, const Value &value) {
        const auto it = m_values.find(name);
        if (it == m_values.end())
            unknown(name);
        if (*it == value)
            return false;
        *it = value;
        return true;
    }

private:
    [[noreturn]] void unknown(const QString &name) const {
        throw std::out_of_range(std::string("no ") + m_kind + " is named " + name.toStdString());
    }

    const char *m_kind;
    QHash<QString, Value> m_values;
};

} // namespace tw
