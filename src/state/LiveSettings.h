// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings window's text boxes and check boxes, keyed by their object names: the settings
// the running system reads. Every change is announced, so the settings window's widgets and the
// parts that react at once (Hide when Idle) stay in step with whoever changed it.

#include "src/platform/Settings.h"

#include "src/state/NamedSlots.h"

#include <QLatin1StringView>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tw {

// Object names of the live controls.
namespace LiveControl {
inline constexpr QLatin1StringView BoxUsrName{"BoxUsrName"};
inline constexpr QLatin1StringView BoxStart{"BoxStart"};
inline constexpr QLatin1StringView ChkIntro{"ChkIntro"};
inline constexpr QLatin1StringView ChkSettingsatstart{"ChkSettingsatstart"};
inline constexpr QLatin1StringView ChkTips{"ChkTips"};
inline constexpr QLatin1StringView chkHideWhenIdle{"chkHideWhenIdle"};
inline constexpr QLatin1StringView ChkSmall{"ChkSmall"};
inline constexpr QLatin1StringView ChkSavePosition{"ChkSavePosition"};
inline constexpr QLatin1StringView ChkBalloon{"ChkBalloon"};
inline constexpr QLatin1StringView ShowInMsgBox{"ShowInMsgBox"};
inline constexpr QLatin1StringView CopyToClipBoard{"CopyToClipBoard"};
} // namespace LiveControl

// The object name of the control or cell a setting mirrors.
inline QLatin1StringView mirroredControl(const SettingDefinition &definition) {
    return QLatin1StringView(definition.mirrors.data(),
                             static_cast<qsizetype>(definition.mirrors.size()));
}

class LiveSettings : public QObject {
    Q_OBJECT

public:
    explicit LiveSettings(QObject *parent = nullptr);

    // The controls, in the settings table's order: every text box and check box that mirrors a
    // stored setting.
    static QStringList textBoxNames();
    static QStringList checkBoxNames();

    // A name that is no live control is a defect in the program: these raise
    // std::out_of_range for it.
    QString text(const QString &objectName) const;
    void setText(const QString &objectName, const QString &text);

    Qt::CheckState checkState(const QString &objectName) const;
    void setCheckState(const QString &objectName, Qt::CheckState state);
    // The state as the store keeps it: 0 unchecked, 1 checked, 2 the third state (note that
    // Qt numbers checked and the third state the other way round).
    int value(const QString &objectName) const;
    // Raises a Failure for a number other than 0, 1 or 2 and leaves the box as it was.
    void setValue(const QString &objectName, int value);
    // Checked only; the third state is not checked.
    bool isChecked(const QString &objectName) const {
        return checkState(objectName) == Qt::Checked;
    }

signals:
    // Emitted only when the value really changes.
    void textChanged(const QString &objectName, const QString &text);
    void checkStateChanged(const QString &objectName, Qt::CheckState state);

private:
    NamedSlots<QString> m_texts{"live setting"};
    NamedSlots<Qt::CheckState> m_checkStates{"live setting"};
};

} // namespace tw
