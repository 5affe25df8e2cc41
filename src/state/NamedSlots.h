// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A fixed set of named values, the store behind the hidden cells and the live settings. Its keys
// are the enumerators of an enum class, numbered from 0, each with its name in SlotNames<Key>:
// a misspelt key does not compile. The names are the object names of the settings window's
// controls and cells and the names the settings table mirrors, so they never change.

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tw {

// Specialised for each key type: static constexpr std::array<std::string_view, N> names, in
// the order of the enumerators.
template <typename Key> struct SlotNames;

template <typename Key> inline constexpr std::size_t SlotCount = SlotNames<Key>::names.size();

template <typename Key> constexpr std::string_view slotName(Key key) {
    return SlotNames<Key>::names[static_cast<std::size_t>(key)];
}

template <typename Key> QLatin1StringView slotLatin1(Key key) {
    const std::string_view name = slotName(key);
    return QLatin1StringView(name.data(), static_cast<qsizetype>(name.size()));
}

// The key of that name, for names that come from outside (a widget's object name, a table).
template <typename Key> constexpr std::optional<Key> slotNamed(std::string_view name) {
    for (std::size_t i = 0; i < SlotCount<Key>; ++i)
        if (SlotNames<Key>::names[i] == name)
            return static_cast<Key>(i);
    return std::nullopt;
}

template <typename Key> std::optional<Key> slotNamed(QStringView name) {
    for (std::size_t i = 0; i < SlotCount<Key>; ++i)
        if (name == slotLatin1(static_cast<Key>(i)))
            return static_cast<Key>(i);
    return std::nullopt;
}

// Every key, in order.
template <typename Key> constexpr std::array<Key, SlotCount<Key>> allSlots() {
    std::array<Key, SlotCount<Key>> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = static_cast<Key>(i);
    return keys;
}

template <typename Key> QStringList slotNameList() {
    QStringList names;
    for (const Key key : allSlots<Key>())
        names << slotLatin1(key);
    return names;
}

template <typename Key, typename Value> class NamedSlots {
public:
    explicit NamedSlots(const Value &initial = Value()) { m_values.fill(initial); }

    const Value &at(Key key) const { return m_values[static_cast<std::size_t>(key)]; }

    // Stores the value; gives whether it differs from what the slot held.
    bool set(Key key, const Value &value) {
        Value &slot = m_values[static_cast<std::size_t>(key)];
        if (slot == value)
            return false;
        slot = value;
        return true;
    }

private:
    std::array<Value, SlotCount<Key>> m_values;
};

} // namespace tw
