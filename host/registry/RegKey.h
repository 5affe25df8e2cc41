// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One registry key in memory: its name, its typed values and its sub-keys, both kept in the
// order they were first written. Names compare without regard to case, as the desktop
// registry does, and keep the spelling they were first written with; an index by case-folded
// name keeps look-ups constant-time in large keys.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tw {

struct RegValue {
    QString name;           // empty: the key's unnamed default value
    std::uint32_t type = 0; // REG_SZ, REG_DWORD, ... or any other number read from a file
    QByteArray data;        // as stored: the string types hold UTF-16LE text

    bool operator==(const RegValue &other) const = default;
};

class RegKey {
public:
    explicit RegKey(QString name = QString());
    RegKey(RegKey &&) noexcept = default;
    RegKey &operator=(RegKey &&) noexcept = default;

    const QString &name() const { return m_name; }

    const std::vector<std::unique_ptr<RegKey>> &children() const { return m_children; }
    const RegKey *child(QStringView name) const;
    RegKey *child(QStringView name);
    RegKey &ensureChild(const QString &name);
    bool removeChild(QStringView name);

    // The key at path below this one (an empty path is this key), or null.
    const RegKey *find(const QStringList &path) const;
    RegKey *find(const QStringList &path);
    // The key at path, creating each missing key on the way.
    RegKey &ensurePath(const QStringList &path);

    const std::vector<RegValue> &values() const { return m_values; }
    const RegValue *value(QStringView name) const;
    // Creates or replaces a value; a replaced value keeps its place and its first spelling.
    void setValue(const QString &name, std::uint32_t type, QByteArray data);
    bool removeValue(QStringView name);

    // Same names (exact spelling), values and sub-keys, in the same order.
    bool operator==(const RegKey &other) const;

    // The desktop registry's limit on nesting; deeper paths are refused, so no walk over a tree
    // can run out of stack.
    static constexpr qsizetype MaxDepth = 512;

    // Splits a key path at '\' into key names; an empty path gives no names. A path with an
    // empty name (doubled, leading or trailing '\'), a name longer than 255 characters or one
    // holding a NUL or a line break, or one of more than MaxDepth names, gives nothing.
    static std::optional<QStringList> splitPath(QStringView path);

    // Whether name can be a value name: no NUL, no line break, at most 16383 characters.
    static bool isValidValueName(QStringView name);

private:
    static QString folded(QStringView name) { return name.toString().toCaseFolded(); }
    void reindex();

    QString m_name;
    std::vector<RegValue> m_values;
    std::vector<std::unique_ptr<RegKey>> m_children;
    QHash<QString, std::size_t> m_valueIndex; // case-folded name -> position in m_values
    QHash<QString, std::size_t> m_childIndex; // case-folded name -> position in m_children
};

} // namespace tw
