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

bool RegKey::sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

const RegKey *RegKey::child(QStringView name) const {
    for (const auto &c : m_children)
        if (sameName(c->m_name, name))
            return c.get();
    return nullptr;
}

RegKey *RegKey::child(QStringView name) {
    return const_cast<RegKey *>(std::as_const(*this).child(name));
}

RegKey &RegKey::ensureChild(const QString &name) {
    if (RegKey *existing = child(name))
        return *existing;
    m_children.push_back(std::make_unique<RegKey>(name));
    return *m_children.back();
}

bool RegKey::removeChild(QStringView name) {
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [&](const auto &c) { return sameName(c->m_name, name); });
    if (it == m_children.end())
        return false;
    m_children.erase(it);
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
    for (const RegValue &v : m_values)
        if (sameName(v.name, name))
            return &v;
    return nullptr;
}

void RegKey::setValue(const QString &name, std::uint32_t type, QByteArray data) {
    for (RegValue &v : m_values) {
        if (sameName(v.name, name)) {
            v.type = type;
            v.data = std::move(data);
            return;
        }
    }
    m_values.push_back(RegValue{name, type, std::move(data)});
}

bool RegKey::removeValue(QStringView name) {
    const auto it = std::find_if(m_values.begin(), m_values.end(),
                                 [&](const RegValue &v) { return sameName(v.name, name); });
    if (it == m_values.end())
        return false;
    m_values.erase(it);
    return true;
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
    for (QStringView name : path.split(u'\\')) {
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
