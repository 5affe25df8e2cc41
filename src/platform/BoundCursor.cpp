// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/BoundCursor.h"

#include "src/platform/Failure.h"

#include <QVariant>

namespace tw {

BoundCursor::BoundCursor(QObject *parent) : QObject(parent) {}

BoundCursor::~BoundCursor() = default;

void BoundCursor::bindField(const QString &dataField, QObject *control,
                            const QByteArray &property) {
    if (!control)
        return;
    unbindField(control);
    m_bindings.append({dataField, control, property});
}

void BoundCursor::unbindField(QObject *control) {
    m_bindings.removeIf([control](const Binding &b) { return b.control == control; });
}

QStringList BoundCursor::boundFields() const {
    QStringList fields;
    for (const Binding &b : m_bindings)
        if (b.control)
            fields.append(b.dataField);
    return fields;
}

void BoundCursor::showCurrentRow() {
    for (const Binding &b : std::as_const(m_bindings)) {
        if (!b.control)
            continue;
        QString text;
        try {
            text = fieldValue(b.dataField);
        } catch (const Failure &) {
            // No current row: the field shows nothing.
        }
        b.control->setProperty(b.property.constData(), text);
    }
}

QHash<QString, QString> BoundCursor::boundTexts() const {
    QHash<QString, QString> texts;
    for (const Binding &b : m_bindings)
        if (b.control)
            texts.insert(b.dataField, b.control->property(b.property.constData()).toString());
    return texts;
}

} // namespace tw
