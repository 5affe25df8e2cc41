// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/state/LiveSettings.h"

#include "src/platform/Failure.h"

namespace tw {

LiveSettings::LiveSettings(QObject *parent) : QObject(parent) {
    // As the settings window was designed; the start-up run replaces it with the stored text.
    m_texts.set(LiveTextBox::BoxStart, QStringLiteral("Welcome To Tumblewick!"));
}

void LiveSettings::setText(LiveTextBox box, const QString &text) {
    if (m_texts.set(box, text))
        emit textChanged(box, text);
}

void LiveSettings::setCheckState(LiveCheckBox box, Qt::CheckState state) {
    if (m_checkStates.set(box, state))
        emit checkStateChanged(box, state);
}

int LiveSettings::value(LiveCheckBox box) const {
    switch (checkState(box)) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    }
    return 0;
}

void LiveSettings::setValue(LiveCheckBox box, int value) {
    static constexpr Qt::CheckState states[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
    if (value < 0 || value > 2)
        throw Failure(FailureNumber::InvalidPropertyValue, "Invalid property value");
    setCheckState(box, states[value]);
}

} // namespace tw
