// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/state/LiveSettings.h"

#include "src/platform/Failure.h"
#include "src/platform/Settings.h"

#include <stdexcept>

namespace tw {

namespace {

// The live controls are exactly the controls the settings table says a setting mirrors.
QStringList mirroringControls(SettingKind kind) {
    QStringList names;
    for (const SettingDefinition &definition : mirroredSettings(kind))
        names << mirroredControl(definition);
    return names;
}

} // namespace

LiveSettings::LiveSettings(QObject *parent) : QObject(parent) {
    for (const auto &name : textBoxNames())
        m_texts.add(name, QString());
    // As the settings window was designed; the start-up run replaces it with the stored text.
    m_texts.set(LiveControl::BoxStart, QStringLiteral("Welcome To Tumblewick!"));
    for (const auto &name : checkBoxNames())
        m_checkStates.add(name, Qt::Unchecked);
}

QStringList LiveSettings::textBoxNames() {
    return mirroringControls(SettingKind::Text);
}

QStringList LiveSettings::checkBoxNames() {
    return mirroringControls(SettingKind::CheckBox);
}

QString LiveSettings::text(const QString &objectName) const {
    return m_texts.at(objectName);
}

void LiveSettings::setText(const QString &objectName, const QString &text) {
    if (m_texts.set(objectName, text))
        emit textChanged(objectName, text);
}

Qt::CheckState LiveSettings::checkState(const QString &objectName) const {
    return m_checkStates.at(objectName);
}

void LiveSettings::setCheckState(const QString &objectName, Qt::CheckState state) {
    if (m_checkStates.set(objectName, state))
        emit checkStateChanged(objectName, state);
}

int LiveSettings::value(const QString &objectName) const {
    switch (checkState(objectName)) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    }
    return 0;
}

void LiveSettings::setValue(const QString &objectName, int value) {
    static constexpr Qt::CheckState states[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
    checkState(objectName); // an unknown name is the bigger fault
    if (value < 0 || value > 2)
        throw Failure(FailureNumber::InvalidPropertyValue, "Invalid property value");
    setCheckState(objectName, states[value]);
}

} // namespace tw
