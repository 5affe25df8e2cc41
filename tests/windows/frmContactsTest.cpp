// SPDX-License-Identifier: GPL-3.0-or-later
// The address book window against a real Contacts table: its browsing and editing states, what
// OK, Cancel and Delete store, choosing contacts by position, and the typing limits.
#include "src/windows/frmContacts.h"
#include "tests/windows/DataWindowsFixture.h"

#include <QCloseEvent>

namespace tw::test {
namespace {

const QStringList Ann{"Ann", "Lee",   "12 Mill Lane", "Brookfield",
                      "WI",  "53005", "555-0100",     "ann@example.org"};
const QStringList Bo{"Bo", "Ng", "1 Elm Row", "Dover", "DE", "19901", "555-0101", "bo@example.org"};
const QStringList OtherAnn{"Ann", "Lee", "9 Quay", "Leeds", "YK", "LS1", "555-0199", "al@ex.org"};

class frmContactsTest : public DataWindowsFixture {
protected:
    frmContacts &window() {
        if (!m_window) {
            m_window = std::make_unique<frmContacts>(context);
            m_window->open();
        }
        return *m_window;
    }

    // Which buttons a user sees and can use, and whether the fields can be typed in.
    struct Controls {
        bool list, add, update, del, ok, cancel, close, fieldsLocked;
        bool operator==(const Controls &) const = default;
    };
    Controls controls() {
        frmContacts &w = window();
        const auto usable = [&](const char *name) {
            QWidget *c = control(w, QString::fromLatin1(name));
            return c->isVisibleTo(&w) && c->isEnabled();
        };
        bool locked = true;
        for (int i = 0; i < 8; ++i)
            locked = locked && field(w, i)->isReadOnly();
        return {usable("List1"), usable("cmdAdd"),    usable("cmdUpdate"), usable("cmdDelete"),
                usable("cmdOK"), usable("cmdCancel"), usable("cmdClose"),  locked};
    }

    static constexpr Controls Browsing{true, true, true, true, false, false, true, true};
    static constexpr Controls Editing{false, false, false, false, true, true, false, false};

    std::unique_ptr<frmContacts> m_window;
};

TEST_F(frmContactsTest, OpensBrowsingWithEveryContactListedOnceAndNoneCurrent) {
    setContacts({Ann, {"", ""}, Bo});
    EXPECT_EQ(window().windowTitle(), "Address Book");
    EXPECT_EQ(controls(), Browsing);
    window().hide();
    window().open();
    EXPECT_EQ(listEntries(window()), (QStringList{"Ann Lee", " ", "Bo Ng"}));
    EXPECT_EQ(fieldTexts(window(), 8), QStringList(8, QString()));
    EXPECT_TRUE(state.contactsCursor().eof());
}

TEST_F(frmContactsTest, EntriesChooseTheirOwnRowByPositionAmongEqualNames) {
    setContacts({Ann, Bo, OtherAnn});
    chooseEntry(window(), 2);
    EXPECT_EQ(fieldTexts(window(), 8), OtherAnn);
    chooseEntry(window(), 0);
    EXPECT_EQ(fieldTexts(window(), 8), Ann);
}

TEST_F(frmContactsTest, AddNewThenOkStoresTheContactLastAndRebuildsTheList) {
    setContacts({Ann});
    click(window(), "cmdAdd");
    EXPECT_EQ(controls(), Editing);
    EXPECT_EQ(fieldTexts(window(), 8), QStringList(8, QString()));
    type(window(), 0, "Cy");
    type(window(), 1, "Oh");
    type(window(), 7, "cy@example.org");
    click(window(), "cmdOK");
    EXPECT_EQ(controls(), Browsing);
    EXPECT_EQ(storedContacts(),
              (QList<QStringList>{Ann, {"Cy", "Oh", "", "", "", "", "", "cy@example.org"}}));
    EXPECT_EQ(listEntries(window()), (QStringList{"Ann Lee", "Cy Oh"}));
    EXPECT_EQ(fieldTexts(window(), 8), QStringList(8, QString()));
    EXPECT_TRUE(desktop.messageBoxes().empty());
}

TEST_F(frmContactsTest, EditCurrentChangesOnlyTheChosenRowAndCancelStoresNothing) {
    setContacts({Ann, Bo, OtherAnn});
    click(window(), "cmdUpdate"); // nothing is current after opening
    EXPECT_EQ(controls(), Browsing);

    chooseEntry(window(), 2);
    click(window(), "cmdUpdate");
    EXPECT_EQ(controls(), Editing);
    type(window(), 3, "York");
    click(window(), "cmdCancel");
    EXPECT_EQ(controls(), Browsing);
    EXPECT_EQ(storedContacts(), (QList<QStringList>{Ann, Bo, OtherAnn}));

    chooseEntry(window(), 2);
    click(window(), "cmdUpdate");
    type(window(), 3, "York");
    click(window(), "cmdOK");
    QStringList changed = OtherAnn;
    changed[3] = "York";
    EXPECT_EQ(storedContacts(), (QList<QStringList>{Ann, Bo, changed}));
    EXPECT_EQ(listEntries(window()), (QStringList{"Ann Lee", "Bo Ng", "Ann Lee"}));
}

TEST_F(frmContactsTest, DeleteAsksFirstAndRemovesOnlyTheChosenRowOnYes) {
    setContacts({Ann, Bo, OtherAnn});
    chooseEntry(window(), 2);
    desktop.answerMessageBox(MessageAnswer::No);
    click(window(), "cmdDelete");
    EXPECT_EQ(storedContacts(), (QList<QStringList>{Ann, Bo, OtherAnn}));
    ASSERT_EQ(desktop.messageBoxes().size(), 1u);
    EXPECT_EQ(desktop.messageBoxes().front(),
              (MessageBoxRequest{"Are you sure you want to delete the current contact?",
                                 MessageButtons::YesNo, MessageIcon::None, "Delete Confermation"}));

    desktop.answerMessageBox(MessageAnswer::Yes);
    click(window(), "cmdDelete");
    EXPECT_EQ(storedContacts(), (QList<QStringList>{Ann, Bo}));
    EXPECT_EQ(listEntries(window()), (QStringList{"Ann Lee", "Bo Ng"}));
    EXPECT_EQ(controls(), Browsing);

    // With no contact current, Yes removes nothing.
    desktop.answerMessageBox(MessageAnswer::Yes);
    click(window(), "cmdDelete");
    EXPECT_EQ(storedContacts(), (QList<QStringList>{Ann, Bo}));
}

TEST_F(frmContactsTest, StateAndZipCodeLimitTypingButKeepLongerStoredValues) {
    QStringList longer = Ann;
    longer[4] = "Wisconsin";
    longer[5] = "53005-1234";
    setContacts({longer});
    chooseEntry(window(), 0);
    EXPECT_EQ(fieldTexts(window(), 8), longer);

    // Changing another field stores the long values unchanged.
    click(window(), "cmdUpdate");
    type(window(), 6, "555-0111");
    click(window(), "cmdOK");
    QStringList expected = longer;
    expected[6] = "555-0111";
    EXPECT_EQ(storedContacts(), QList<QStringList>{expected});

    // Typed anew, they are cut at two and five characters.
    chooseEntry(window(), 0);
    click(window(), "cmdUpdate");
    type(window(), 4, "Ontario");
    type(window(), 5, "K1A 0B1");
    EXPECT_EQ(field(window(), 4)->text(), "On");
    EXPECT_EQ(field(window(), 5)->text(), "K1A 0");
    click(window(), "cmdOK");
    expected[4] = "On";
    expected[5] = "K1A 0";
    EXPECT_EQ(storedContacts(), QList<QStringList>{expected});
}

TEST_F(frmContactsTest, OpeningAgainWhileEditingKeepsTheContactBeingTyped) {
    setContacts({Ann});
    click(window(), "cmdAdd");
    type(window(), 0, "Cy");
    window().open(); // the Contacts command while the window is up
    EXPECT_EQ(controls(), Editing);
    EXPECT_EQ(field(window(), 0)->text(), "Cy");
    click(window(), "cmdOK");
    EXPECT_EQ(storedContacts(), (QList<QStringList>{Ann, {"Cy", "", "", "", "", "", "", ""}}));
}

TEST_F(frmContactsTest, CloseHidesAndKeepsTheWindowButNotWhileEditing) {
    setContacts({Ann});
    click(window(), "cmdAdd");
    EXPECT_FALSE(window().close());
    EXPECT_TRUE(window().isVisible());
    click(window(), "cmdCancel");
    click(window(), "cmdClose");
    EXPECT_FALSE(window().isVisible());
    window().open();
    EXPECT_EQ(listEntries(window()), QStringList{"Ann Lee"});
    EXPECT_EQ(storedContacts(), QList<QStringList>{Ann});
}

} // namespace
} // namespace tw::test
