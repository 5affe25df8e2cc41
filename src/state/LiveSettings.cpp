// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/state/LiveSettings.h"

#include "src/platform/Failure.h"
#include "src/platform/Settings.h"

#include <stdexcept>

namespace tw {

namespace {

// The number a check box gives for a value outside its three states.
constexpr std::int32_t InvalidPropertyValue = 380;

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The live controls are exactly the controls the settings table says a setting mirrors.
QStringList mirroringControls(SettingKind kind) {
    QStringList names;
    for (const auto &definition : SettingDefinitions)
        if (definition.kind == kind && !definition.mirrors.empty())
            names << toQString(definition.mirrors);
    return names;
}

[[noreturn]] void unknownControl(const QString &objectName) {
    throw std::out_of_range("no live setting is named " + objectName.toStdString());
}

} // namespace

LiveSettings::LiveSettings(QObject *parent) : QObject(parent) {
    for (const auto &name : textBoxNames())
        m_texts.insert(name, QString());
    // As the settings window was designed; the start-up run replaces it with the stored text.
    m_texts[LiveControl::BoxStart] = QStringLiteral("Welcome To Tumblewick!");
    for (const auto &name : checkBoxNames())
        m_checkStates.insert(name, Qt::Unchecked);
}

QStringList LiveSettings::textBoxNames() {
    return mirroringControls(SettingKind::Text);
}

QStringList LiveSettings::checkBoxNames() {
    return mirroringControls(SettingKind::CheckBox);
}

QString LiveSettings::text(const QString &objectName) const {
    const auto it = m_texts.constFind(objectName);
    if (it == m_texts.cend())
        unknownControl(objectName);
    return *it;
}

void LiveSettings::setText(const QString &objectName, const QString &text) {
    const auto it = m_texts.find(objectName);
    if (it == m_texts.end())
        unknownControl(objectName);
    if (*it == text)
        return;
    *it = text;
    emit textChanged(objectName, text);
}

Qt::CheckState LiveSettings::checkState(const QString &objectName) const {
    const auto it = m_checkStates.constFind(objectName);
    if (it == m_checkStates.cend())
        unknownControl(objectName);
    return *it;
}

void LiveSettings::setCheckState(const QString &objectName, Qt::CheckState state) {
    const auto it = m_checkStates.find(objectName);
    if (it == m_checkStates.end())
        unknownControl(objectName);
    if (*it == state)
        return;
    *it = state;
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
        throw Failure(InvalidPropertyValue, "Invalid property value");
    setCheckState(objectName, states[value]);
}

} // namespace tw
