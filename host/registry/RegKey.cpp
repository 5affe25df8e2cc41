// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/registry/RegKey.h"

#include <algorithm>

namespace tw {

namespace {

constexpr qsizetype MaxKeyNameLength = 255;
constexpr qsizetype MaxValueNameLength = 16383;

bool holdsLineBreakOrNul(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == QChar(u'\0') || c == QChar(u'\r') || c == QChar(u'\n');
    });
}

} // namespace

RegKey::RegKey(QString name) : m_name(std::move(name)) {}

const RegKey *RegKey::child(QStringView name) const {
    const auto it = m_childIndex.constFind(folded(name));
    return it == m_childIndex.cend() ? nullptr : m_children[*it].get();
}

RegKey *RegKey::child(QStringView name) {
    return const_cast<RegKey *>(std::as_const(*this).child(name));
}

RegKey &RegKey::ensureChild(const QString &name) {
    if (RegKey *existing = child(name))
        return *existing;
    m_childIndex.insert(folded(name), m_children.size());
    m_children.push_back(std::make_unique<RegKey>(name));
    return *m_children.back();
}

bool RegKey::removeChild(QStringView name) {
    const auto it = m_childIndex.constFind(folded(name));
    if (it == m_childIndex.cend())
        return false;
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(*it));
    reindex();
    return true;
}

const RegKey *RegKey::find(const QStringList &path) const {
    const RegKey *key = this;
    for (const QString &name : path) {
        key = key->child(name);
        if (!key)
            return nullptr;
    }
    return key;
}

RegKey *RegKey::find(const QStringList &path) {
    return const_cast<RegKey *>(std::as_const(*this).find(path));
}

RegKey &RegKey::ensurePath(const QStringList &path) {
    RegKey *key = this;
    for (const QString &name : path)
        key = &key->ensureChild(name);
    return *key;
}

const RegValue *RegKey::value(QStringView name) const {
    const auto it = m_valueIndex.constFind(folded(name));
    return it == m_valueIndex.cend() ? nullptr : &m_values[*it];
}

void RegKey::setValue(const QString &name, std::uint32_t type, QByteArray data) {
    const QString key = folded(name);
    if (const auto it = m_valueIndex.constFind(key); it != m_valueIndex.cend()) {
        m_values[*it].type = type;
        m_values[*it].data = std::move(data);
        return;
    }
    m_valueIndex.insert(key, m_values.size());
    m_values.push_back(RegValue{name, type, std::move(data)});
}

bool RegKey::removeValue(QStringView name) {
    const auto it = m_valueIndex.constFind(folded(name));
    if (it == m_valueIndex.cend())
        return false;
    m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(*it));
    reindex();
    return true;
}

void RegKey::reindex() {
    m_valueIndex.clear();
    for (std::size_t i = 0; i < m_values.size(); ++i)
        m_valueIndex.insert(folded(m_values[i].name), i);
    m_childIndex.clear();
    for (std::size_t i = 0; i < m_children.size(); ++i)
        m_childIndex.insert(folded(m_children[i]->m_name), i);
}

bool RegKey::operator==(const RegKey &other) const {
    return m_name == other.m_name && m_values == other.m_values &&
           std::equal(m_children.begin(), m_children.end(), other.m_children.begin(),
                      other.m_children.end(),
                      [](const auto &a, const auto &b) { return *a == *b; });
}

std::optional<QStringList> RegKey::splitPath(QStringView path) {
    QStringList names;
    if (path.isEmpty())
        return names;
    const auto parts = path.split(u'\\');
    if (parts.size() > MaxDepth)
        return std::nullopt;
    for (QStringView name : parts) {
        if (name.isEmpty() || name.size() > MaxKeyNameLength || holdsLineBreakOrNul(name))
            return std::nullopt;
        names.append(name.toString());
    }
    return names;
}

bool RegKey::isValidValueName(QStringView name) {
    return name.size() <= MaxValueNameLength && !holdsLineBreakOrNul(name);
}

} // namespace tw
