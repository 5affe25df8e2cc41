// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings window's text boxes and check boxes, keyed by their object names: the settings
// the running system reads. Every change is announced, so the settings window's widgets and the
// parts that react at once (Hide when Idle) stay in step with whoever changed it.

#include "src/platform/Settings.h"

#include "src/state/HiddenCells.h"
#include "src/state/NamedSlots.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tw {

// The live text boxes and check boxes, named as their controls are, in the settings table's
// order (checked below).
enum class LiveTextBox { BoxUsrName, BoxStart };
enum class LiveCheckBox {
    ChkIntro,
    ChkSettingsatstart,
    ChkTips,
    chkHideWhenIdle,
    ChkSmall,
    ChkSavePosition,
    ChkBalloon,
    ShowInMsgBox,
    CopyToClipBoard,
};

template <> struct SlotNames<LiveTextBox> {
    static constexpr std::array<std::string_view, 2> names{"BoxUsrName", "BoxStart"};
};
template <> struct SlotNames<LiveCheckBox> {
    static constexpr std::array<std::string_view, 9> names{
        "ChkIntro",        "ChkSettingsatstart", "ChkTips",      "chkHideWhenIdle", "ChkSmall",
        "ChkSavePosition", "ChkBalloon",         "ShowInMsgBox", "CopyToClipBoard"};
};

// Whether the settings of that kind mirror exactly the keys of Key, in the same order.
template <typename Key> constexpr bool mirrorsEveryKeyInOrder(SettingKind kind) {
    std::size_t next = 0;
    for (const SettingDefinition &d : SettingDefinitions) {
        if (d.kind != kind || d.mirrors.empty())
            continue;
        if (next == SlotCount<Key> || d.mirrors != SlotNames<Key>::names[next])
            return false;
        ++next;
    }
    return next == SlotCount<Key>;
}
static_assert(mirrorsEveryKeyInOrder<LiveTextBox>(SettingKind::Text));
static_assert(mirrorsEveryKeyInOrder<LiveCheckBox>(SettingKind::CheckBox));
// Whether every setting of that kind that mirrors something mirrors a key of Key.
template <typename Key> constexpr bool mirrorsOnlyKeys(SettingKind kind) {
    for (const SettingDefinition &d : SettingDefinitions)
        if (d.kind == kind && !d.mirrors.empty() && !slotNamed<Key>(d.mirrors))
            return false;
    return true;
}
static_assert(mirrorsOnlyKeys<Cell>(SettingKind::Path));

// The control or cell a setting mirrors; the checks above make every mirrored setting of the
// matching kind name one.
template <typename Key> Key mirroredSlot(const SettingDefinition &definition) {
    if (const std::optional<Key> key = slotNamed<Key>(definition.mirrors))
        return *key;
    throw std::logic_error("the setting " + std::string(definition.name) +
                           " mirrors no control of this kind");
}

class LiveSettings : public QObject {
    Q_OBJECT

public:
    explicit LiveSettings(QObject *parent = nullptr);

    // The controls' object names, in the settings table's order.
    static QStringList textBoxNames() { return slotNameList<LiveTextBox>(); }
    static QStringList checkBoxNames() { return slotNameList<LiveCheckBox>(); }

    QString text(LiveTextBox box) const { return m_texts.at(box); }
    void setText(LiveTextBox box, const QString &text);

    Qt::CheckState checkState(LiveCheckBox box) const { return m_checkStates.at(box); }
    void setCheckState(LiveCheckBox box, Qt::CheckState state);
    // The state as the store keeps it: 0 unchecked, 1 checked, 2 the third state (note that
    // Qt numbers checked and the third state the other way round).
    int value(LiveCheckBox box) const;
    // Raises a Failure for a number other than 0, 1 or 2 and leaves the box as it was.
    void setValue(LiveCheckBox box, int value);
    // Checked only; the third state is not checked.
    bool isChecked(LiveCheckBox box) const { return checkState(box) == Qt::Checked; }

signals:
    // Emitted only when the value really changes.
    void textChanged(tw::LiveTextBox box, const QString &text);
    void checkStateChanged(tw::LiveCheckBox box, Qt::CheckState state);

private:
    NamedSlots<LiveTextBox, QString> m_texts;
    NamedSlots<LiveCheckBox, Qt::CheckState> m_checkStates{Qt::Unchecked};
};

} // namespace tw
