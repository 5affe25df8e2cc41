// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/state/LiveSettings.h"

#include "src/platform/Failure.h"
#include "tests/support/QtPrinters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tw {
namespace {

// The object names of the settings window's controls, which the stored settings mirror.
const QStringList CheckBoxes{"ChkIntro",        "ChkSettingsatstart", "ChkTips",
                             "chkHideWhenIdle", "ChkSmall",           "ChkSavePosition",
                             "ChkBalloon",      "ShowInMsgBox",       "CopyToClipBoard"};

// Ties three lists together: the control names here, those of LiveSettings and those in the
// settings table. Order counts, since whole lists are compared.
TEST(LiveSettings, ControlsAreTheOnesTheSettingsTableMirrors) {
    EXPECT_EQ(LiveSettings::textBoxNames(), (QStringList{"BoxUsrName", "BoxStart"}));
    EXPECT_EQ(LiveSettings::checkBoxNames(), CheckBoxes);
    // Goes from a table row to its slot and back to the slot's name. A row that mirrors the wrong
    // check box comes back with another name and fails.
    for (const SettingDefinition &box : mirroredSettings(SettingKind::CheckBox))
        EXPECT_EQ(slotName(mirroredSlot<LiveCheckBox>(box)), box.mirrors) << box.name;
}

TEST(LiveSettings, StartAsTheSettingsWindowWasDesigned) {
    const LiveSettings live;
    EXPECT_EQ(live.text(LiveTextBox::BoxUsrName), "");
    EXPECT_EQ(live.text(LiveTextBox::BoxStart), "Welcome To Tumblewick!");
    // Walks over all slots instead of a written list, so a check box added later is covered as
    // well.
    for (const LiveCheckBox box : allSlots<LiveCheckBox>())
        EXPECT_EQ(live.checkState(box), Qt::Unchecked) << slotName(box);
}

// Setting the same text twice gives one signal, so listeners are not called when nothing has
// changed.
TEST(LiveSettings, ChangedTextIsAnnouncedOnce) {
    LiveSettings live;
    QSignalSpy spy(&live, &LiveSettings::textChanged);
    live.setText(LiveTextBox::BoxUsrName, "Ann");
    live.setText(LiveTextBox::BoxUsrName, "Ann");

    EXPECT_EQ(live.text(LiveTextBox::BoxUsrName), "Ann");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].value<LiveTextBox>(), LiveTextBox::BoxUsrName);
    EXPECT_EQ(spy[0][1].toString(), "Ann");
}

// The stored numbers are not Qt's own: Qt::PartiallyChecked is 1 and Qt::Checked is 2, while here
// 1 means checked and 2 partially checked. A plain cast would swap the two.
TEST(LiveSettings, StoredNumbersMapToTheThreeCheckStates) {
    const struct {
        int value;
        Qt::CheckState state;
        bool checked;
    } cases[] = {
        {1, Qt::Checked, true}, {2, Qt::PartiallyChecked, false}, {0, Qt::Unchecked, false}};
    LiveSettings live;
    QSignalSpy spy(&live, &LiveSettings::checkStateChanged);
    // The box starts unchecked, so taking 1, 2 and 0 in this order changes the state each time and
    // gives the three signals expected below. Only the full check counts as checked.
    for (const auto &c : cases) {
        live.setValue(LiveCheckBox::chkHideWhenIdle, c.value);
        EXPECT_EQ(live.checkState(LiveCheckBox::chkHideWhenIdle), c.state) << c.value;
        EXPECT_EQ(live.value(LiveCheckBox::chkHideWhenIdle), c.value);
        EXPECT_EQ(live.isChecked(LiveCheckBox::chkHideWhenIdle), c.checked) << c.value;
    }
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[1][0].value<LiveCheckBox>(), LiveCheckBox::chkHideWhenIdle);
    EXPECT_EQ(spy[1][1].value<Qt::CheckState>(), Qt::PartiallyChecked);
}

TEST(LiveSettings, NumberThatIsNoCheckStateRaisesAndChangesNothing) {
    LiveSettings live;
    // Done before the spy is attached, so the signal of this valid change is not counted. A state
    // other than the starting one also shows that a refused number does not reset the box.
    live.setValue(LiveCheckBox::ChkTips, 1);
    QSignalSpy spy(&live, &LiveSettings::checkStateChanged);
    // One number just above the valid range of 0 to 2 and one just below it.
    for (const int bad : {3, -1}) {
        try {
            live.setValue(LiveCheckBox::ChkTips, bad);
            // Reached only when setValue() did not throw.
            ADD_FAILURE() << bad << " was taken";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.description(), "Invalid property value");
        }
    }
    EXPECT_EQ(live.checkState(LiveCheckBox::ChkTips), Qt::Checked);
    EXPECT_EQ(spy.count(), 0);
}

// A misspelt control, or a check box asked for text, does not compile; a name from outside is
// looked up exactly, letter case included, and only among the controls of its kind.
TEST(LiveSettings, NameThatIsNoLiveControlFindsNone) {
    // The real name begins with a small "chk" and has capitals further on, so an all-lower-case
    // spelling must not match.
    EXPECT_EQ(slotNamed<LiveCheckBox>(u"chkhidewhenidle"), std::nullopt);
    EXPECT_EQ(slotNamed<LiveCheckBox>(u"chkHideWhenIdle"), LiveCheckBox::chkHideWhenIdle);
    EXPECT_EQ(slotNamed<LiveTextBox>(u"ChkTips"), std::nullopt);
    EXPECT_EQ(slotNamed<LiveCheckBox>(u"ChkNoIntro"), std::nullopt) << "a setting, not a control";
}

} // namespace
} // namespace tw
