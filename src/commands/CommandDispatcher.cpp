// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/commands/CommandDispatcher.h"

#include "src/commands/ApplicationLaunch.h"
#include "src/commands/ContactReadOut.h"
#include "src/commands/DesktopCommands.h"
#include "src/commands/NoteReader.h"
#include "src/commands/ThankYouAndJoke.h"
#include "src/commands/frmPrompt.h"
#include "src/platform/App.h"
#include "src/platform/CommandNames.h"
#include "src/platform/FailureHandling.h"
#include "src/platform/PlayQuietly.h"
#include "src/startup/OtherImportaintStuff.h"
#include "src/startup/SetUpAgentBCmds.h"

#include <QFileInfo>
#include <array>

namespace tw {

namespace {

// Whether a row's action ends the command or lets the name lookups follow.
enum class Then { Ends, Continues };

// What one command's actions work on.
struct Command {
    SystemContext &context;
    CommandDispatcher &dispatcher;
    const CharacterRef &main;
    const CharacterRef &helper;
};

using Action = Then (*)(Command &);

struct Row {
    QLatin1StringView name;
    Action action;
};

template <typename Step> void step(Step &&fn) {
    ignoreFailure(std::forward<Step>(fn));
}

Then sendKeys(Command &c, const QString &keys) {
    step([&] { c.context.desktop.sendKeys(keys); });
    return Then::Ends;
}

Then quit(Command &c) {
    const QString question = QStringLiteral("Are you sure you want to quit Tumblewick?");
    PlayQuietly(c.main, QStringLiteral("Think"));
    step([&] { c.main.speak(question); });
    // A box that cannot be shown counts as No.
    MessageAnswer answer = MessageAnswer::No;
    step([&] {
        answer =
            c.context.desktop.messageBox(question, MessageButtons::YesNo, MessageIcon::Question,
                                         QStringLiteral("Tumblewick - Quit"));
    });
    if (answer == MessageAnswer::Yes)
        c.context.desktop.endSystem();
    return Then::Ends;
}

// The names are compared exactly, in this order; the first equal one runs.
const std::array<Row, 26> DispatchTable{{
    {CommandNames::Help,
     [](Command &c) {
         // The document opener gets the help file's path as one argument: no command line is
         // made of it, so no shell ever reads the path. Few desktops have a viewer for the
         // compiled help; the same pages lie beside it as HTML for the web browser.
         step([&] {
             const QString compiled = App::filePath(QStringLiteral("Help.chm"));
             const QString pages = App::filePath(QStringLiteral("help/index.html"));
             c.context.desktop.openDocument(!c.context.desktop.canOpenDocument(compiled) &&
                                                    QFileInfo::exists(pages)
                                                ? pages
                                                : compiled);
         });
         return Then::Continues;
     }},
    {CommandNames::ChangeBook,
     [](Command &c) {
         step([&] { c.context.windows.showContacts(); });
         return Then::Continues;
     }},
    {CommandNames::Animate,
     [](Command &c) {
         step([&] { c.context.windows.showAnimate(); });
         return Then::Continues;
     }},
    {CommandNames::InfoA,
     [](Command &c) {
         QString description;
         step([&] { description = c.main.description(); });
         step([&] { c.main.speak(description); });
         step([&] { c.context.desktop.messageBox(description); });
         return Then::Continues;
     }},
    {CommandNames::AppsWindow,
     [](Command &c) {
         step([&] { c.context.windows.showApplications(); });
         return Then::Continues;
     }},
    {CommandNames::AddressBook,
     [](Command &c) {
         step([&] { BuildHelperCommands(c.context); });
         return Then::Continues;
     }},
    {CommandNames::About,
     [](Command &c) {
         step([&] { c.context.windows.showAbout(); });
         return Then::Continues;
     }},
    {CommandNames::Contacts,
     [](Command &c) {
         step([&] { c.context.windows.showContacts(); });
         return Then::Continues;
     }},
    {CommandNames::Settings,
     [](Command &c) {
         step([&] { c.context.windows.showOptions(); });
         return Then::Continues;
     }},
    {CommandNames::ShowPrompt,
     [](Command &c) {
         step([&] { c.dispatcher.showPrompt(); });
         return Then::Ends;
     }},
    {CommandNames::Advanced,
     [](Command &c) {
         step([&] { c.context.agent.setPropertySheetVisible(true); });
         return Then::Continues;
     }},
    {CommandNames::Yes, [](Command &c) { return sendKeys(c, QStringLiteral("y")); }},
    {CommandNames::No, [](Command &c) { return sendKeys(c, QStringLiteral("n")); }},
    {CommandNames::Cancel, [](Command &c) { return sendKeys(c, QStringLiteral("{ESCAPE}")); }},
    {CommandNames::Close, [](Command &c) { return sendKeys(c, QStringLiteral("%{F4}")); }},
    {CommandNames::Repeat,
     [](Command &c) {
         step([&] { c.main.speak(QStringLiteral("\\lst\\")); });
         return Then::Ends;
     }},
    {CommandNames::RunCmd,
     [](Command &c) {
         step([&] { ShowRunDialog(c.context, nullptr, QString(), QString()); });
         return Then::Continues;
     }},
    {CommandNames::RemindersW,
     [](Command &c) {
         step([&] { c.context.desktop.messageBox(QStringLiteral("Feature Missing")); });
         return Then::Ends;
     }},
    {CommandNames::ShutDown,
     [](Command &c) {
         ConfirmShutDown(c.context);
         return Then::Continues;
     }},
    {CommandNames::Clip,
     [](Command &c) {
         return ReadClipboardAloud(c.context, c.main) ? Then::Ends : Then::Continues;
     }},
    {CommandNames::AgentAShow,
     [](Command &c) {
         step([&] { c.helper.show(); });
         return Then::Ends;
     }},
    {CommandNames::ThanksA,
     [](Command &c) {
         ThankUser(c.context, c.main, c.helper);
         return Then::Ends;
     }},
    {CommandNames::PlayWave,
     [](Command &c) {
         return PlayWaveFile(c.context, c.main, c.helper) ? Then::Continues : Then::Ends;
     }},
    {CommandNames::Stop,
     [](Command &c) {
         step([&] { c.main.stop(); });
         step([&] { c.helper.stop(); });
         return Then::Continues;
     }},
    {CommandNames::TellJoke,
     [](Command &c) {
         TellChickenJoke(c.main, c.helper);
         return Then::Ends;
     }},
    {CommandNames::Quit, quit},
}};

} // namespace

CommandDispatcher::CommandDispatcher(SystemContext &context) : m_context(context) {}

CommandDispatcher::~CommandDispatcher() = default;

void CommandDispatcher::DispatchCommand(const QString &name) {
    // A character that is not loaded leaves its reference empty; every use of it then fails and
    // is skipped.
    CharacterRef main;
    CharacterRef helper;
    step([&] { main = m_context.agent.item(CharacterId::Main); });
    step([&] { helper = m_context.agent.item(CharacterId::Helper); });
    m_noteFile.close();

    Command command{m_context, *this, main, helper};
    for (const Row &row : DispatchTable) {
        if (name == row.name) {
            if (row.action(command) == Then::Ends)
                return;
            break;
        }
    }
    runLookups(name, main, helper);
}

QStringList CommandDispatcher::tableNames() {
    QStringList names;
    for (const Row &row : DispatchTable)
        names << row.name;
    return names;
}

void CommandDispatcher::runLookups(const QString &name, const CharacterRef &main,
                                   const CharacterRef &helper) {
    if (LaunchApplication(m_context, name, main))
        return;
    if (ReadOutContact(m_context, name, helper))
        return;
    ReadOutNote(m_noteFile, name, main, helper, m_prompt.get());
}

void CommandDispatcher::showPrompt() {
    if (!m_prompt)
        m_prompt = std::make_unique<frmPrompt>();
    m_prompt->show();
    m_prompt->raise();
}

} // namespace tw
