// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/startup/OtherImportaintStuff.h"

#include "src/platform/App.h"
#include "src/platform/DataTables.h"
#include "src/platform/PlayQuietly.h"
#include "src/platform/RecordStore.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace tw {

namespace {

// Sunday first, as the weekday count of the greeting goes.
const char *const DayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
const char *const MonthNames[] = {"January",   "Febuary", "March",    "April",
                                  "May",       "June",    "July",     "August",
                                  "September", "October", "November", "December"};

// Rows 2 to 36 of the tips table; the first row is never chosen.
constexpr int TipCount = 35;

struct PartOfDay {
    const char *name;
    const char *meridiem;
};

PartOfDay partOfDay(int hour) {
    if (hour < 12)
        return {"Morning", "AM"};
    if (hour < 18)
        return {"Afternoon", "PM"};
    return {"Evening", "PM"};
}

QString timeText(const QTime &time) {
    const int hour = time.hour();
    const int clockHour = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
    return QString::number(clockHour) + u':' +
           QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0')) + u' ' +
           QLatin1StringView(partOfDay(hour).meridiem);
}

QString dateText(const QDate &date) {
    // dayOfWeek() counts Monday as 1 and Sunday as 7.
    const int weekday = date.dayOfWeek() % 7;
    return QLatin1StringView(DayNames[weekday]) + QStringLiteral(", ") +
           QLatin1StringView(MonthNames[date.month() - 1]) + u' ' + QString::number(date.day()) +
           QStringLiteral(", ") + QString::number(date.year());
}

// The tip n rows after the first; raises when the table has no row there.
QString readTip(int n) {
    const auto tips =
        recordStore().openRecordset(App::filePath(DataTables::TipsFile), DataTables::TipsTable);
    tips->move(n);
    return tips->fieldValue(DataTables::Tip);
}

void welcome(const CharacterRef &main) {
    main.speak(QStringLiteral("Hello! Welcome to Tumblewick!"));
    main.speak(QStringLiteral("My name is ") + main.name() + u'.');
    main.speak(QStringLiteral("If you need any help using Tumblewick right-click on me and press "
                              "'Help' or just say 'Help'"));
}

} // namespace

void GreetUser(SystemContext &context) {
    const SharedState &state = context.state;
    const CharacterRef &main = state.mainCharacter();
    if (state.hiddenCells().text(Cell::NewUsr) == QLatin1StringView("1")) {
        welcome(main);
        return;
    }
    const LiveSettings &live = state.liveSettings();
    if (live.value(LiveCheckBox::ChkIntro) == 0)
        return;

    const int n = static_cast<int>(std::floor(context.random() * TipCount + 1));
    // Read whether or not it will be said, so a broken tips file shows at every start.
    const QString tip = readTip(n);
    const QString name = live.text(LiveTextBox::BoxUsrName);
    const QDateTime now = context.now();

    PlayQuietly(main, QStringLiteral("Explain"));
    main.speak(QStringLiteral("Good ") + QLatin1StringView(partOfDay(now.time().hour()).name) +
               u' ' + name + u'.');
    PlayQuietly(main, QStringLiteral("Explain"));
    main.speak(QStringLiteral("Right Now, it is ") + timeText(now.time()) + QStringLiteral(" on ") +
               dateText(now.date()));
    PlayQuietly(main, QStringLiteral("ExplainReturn"));

    if (live.value(LiveCheckBox::ChkTips) == 1) {
        PlayQuietly(main, QStringLiteral("suggest"));
        main.speak(QStringLiteral("Tip Of The Day:"));
        main.speak(tip);
        PlayQuietly(main, QStringLiteral("suggestreturn"));
    }
}

} // namespace tw
