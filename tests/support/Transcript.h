// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The lines test doubles record, in the order things happened. Several doubles may write into
// one transcript so a test can check the order across them.

#include <QString>
#include <QStringList>
#include <utility>

namespace tw {

class Transcript {
public:
    void add(const QString &line) { m_lines << line; }
    const QStringList &lines() const { return m_lines; }
    // The lines so far, leaving the transcript empty.
    QStringList take() { return std::exchange(m_lines, {}); }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

} // namespace tw
