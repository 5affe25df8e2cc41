// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/state/LiveSettings.h"

#include "src/platform/Failure.h"
#include "tests/support/QtPrinters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tw {
namespace {

const QStringList CheckBoxes{
    LiveControl::ChkIntro,        LiveControl::ChkSettingsatstart, LiveControl::ChkTips,
    LiveControl::chkHideWhenIdle, LiveControl::ChkSmall,           LiveControl::ChkSavePosition,
    LiveControl::ChkBalloon,      LiveControl::ShowInMsgBox,       LiveControl::CopyToClipBoard};

TEST(LiveSettings, ControlsAreTheOnesTheSettingsTableMirrors) {
    EXPECT_EQ(LiveSettings::textBoxNames(),
              (QStringList{LiveControl::BoxUsrName, LiveControl::BoxStart}));
    EXPECT_EQ(LiveSettings::checkBoxNames(), CheckBoxes);
}

TEST(LiveSettings, StartAsTheSettingsWindowWasDesigned) {
    const LiveSettings live;
    EXPECT_EQ(live.text(LiveControl::BoxUsrName), "");
    EXPECT_EQ(live.text(LiveControl::BoxStart), "Welcome To Tumblewick!");
    for (const auto &name : CheckBoxes)
        EXPECT_EQ(live.checkState(name), Qt::Unchecked) << name;
}

TEST(LiveSettings, ChangedTextIsAnnouncedOnce) {
    LiveSettings live;
    QSignalSpy spy(&live, &LiveSettings::textChanged);
    live.setText(LiveControl::BoxUsrName, "Ann");
    live.setText(LiveControl::BoxUsrName, "Ann");

    EXPECT_EQ(live.text(LiveControl::BoxUsrName), "Ann");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toString(), "BoxUsrName");
    EXPECT_EQ(spy[0][1].toString(), "Ann");
}

TEST(LiveSettings, StoredNumbersMapToTheThreeCheckStates) {
    const struct {
        int value;
        Qt::CheckState state;
        bool checked;
    } cases[] = {
        {1, Qt::Checked, true}, {2, Qt::PartiallyChecked, false}, {0, Qt::Unchecked, false}};
    LiveSettings live;
    QSignalSpy spy(&live, &LiveSettings::checkStateChanged);
    for (const auto &c : cases) {
        live.setValue(LiveControl::chkHideWhenIdle, c.value);
        EXPECT_EQ(live.checkState(LiveControl::chkHideWhenIdle), c.state) << c.value;
        EXPECT_EQ(live.value(LiveControl::chkHideWhenIdle), c.value);
        EXPECT_EQ(live.isChecked(LiveControl::chkHideWhenIdle), c.checked) << c.value;
    }
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[1][0].toString(), "chkHideWhenIdle");
    EXPECT_EQ(spy[1][1].value<Qt::CheckState>(), Qt::PartiallyChecked);
}

TEST(LiveSettings, NumberThatIsNoCheckStateRaisesAndChangesNothing) {
    LiveSettings live;
    live.setValue(LiveControl::ChkTips, 1);
    QSignalSpy spy(&live, &LiveSettings::checkStateChanged);
    for (const int bad : {3, -1}) {
        try {
            live.setValue(LiveControl::ChkTips, bad);
            ADD_FAILURE() << bad << " was taken";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.description(), "Invalid property value");
        }
    }
    EXPECT_EQ(live.checkState(LiveControl::ChkTips), Qt::Checked);
    EXPECT_EQ(spy.count(), 0);
}

TEST(LiveSettings, NameThatIsNoLiveControlIsADefect) {
    LiveSettings live;
    EXPECT_THROW(live.text("chkhidewhenidle"), std::out_of_range);
    EXPECT_THROW(live.setText(LiveControl::ChkTips, "1"), std::out_of_range);
    EXPECT_THROW(live.checkState(LiveControl::BoxStart), std::out_of_range);
    EXPECT_THROW(live.setValue("ChkNoIntro", 1), std::out_of_range);
}

} // namespace
} // namespace tw
