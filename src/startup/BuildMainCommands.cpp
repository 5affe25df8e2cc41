// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/startup/OtherImportaintStuff.h"

#include "src/platform/CommandNames.h"
#include "src/platform/DataTables.h"
#include "src/platform/FailureHandling.h"

#include <functional>

namespace tw {

namespace {

struct FixedEntry {
    QLatin1StringView name;
    const char *caption;
    const char *voice; // empty: no voice
    bool enabled;
    bool visible;
};

// The menu shows About, Help, a blank line, the three windows, a blank line and Quit; the rest
// is spoken only. The blank entries keep unique names because the platform refuses duplicates.
constexpr FixedEntry LeadingEntries[] = {
    {CommandNames::About, "About Tumblewick", "About [Tumblewick]", true, true},
    {CommandNames::Help, "Tumblewick Help", "[I need] Help", true, true},
    {CommandNames::Space, " ", "", false, true},
    {CommandNames::Settings, "Tumblewick &Options...",
     "(Options [Window] |Tumblewick Options|Settings)", true, true},
    {CommandNames::Contacts, "Edit &Address Book...", "(Contacts [Window])", true, true},
    {CommandNames::AppsWindow, "Edit &Applications...", "(Applications|Apps [Window])", true, true},
    {CommandNames::Yes, "Yes", "(Yes|Yup)", true, false},
    {CommandNames::No, "No", "(No|Nope)", true, false},
    {CommandNames::Cancel, "Cancel", "Cancel", true, false},
    {CommandNames::Close, "Close", "Close [Window]", true, false},
    {CommandNames::Space1, " ", "", false, false},
    {CommandNames::RunCmd, "Run...", "(Run|Run Command)", true, false},
    {CommandNames::Clip, "&Read Clipboard", "Read [the] Clipboard", true, false},
    {CommandNames::ShutDown, "Shut &Down Windows...", "Shut Down Windows", true, false},
    {CommandNames::Space2, " ", "", false, false},
    {CommandNames::AddressBook, "&Address Book", "(Address Book|Database|Addresses)", true, false},
    {CommandNames::PlayWave, "Play Wave File", "(Play wave file|Play sound|Play sound file|Sing)",
     true, false},
    {CommandNames::Space3, " ", "", false, false},
    {CommandNames::TellJoke, "Tell a Joke", "(Tell [a] Joke|Joke)", true, false},
    {CommandNames::Advanced, "Advanced Character Properties...",
     "([Show] Advanced Character Properties|[Show] Agent Properties)", true, false},
    {CommandNames::Repeat, "Repeat Last Phrase", "[Agent] Repeat", true, false},
    {CommandNames::ThanksA, "Thank You", "(Thanks|Thank you)", true, false},
    {CommandNames::Stop, "STOP", "(Stop|Halt|Shut up)", true, false},
    {CommandNames::InfoA, "Character Information", "Character Information", true, false},
    {CommandNames::Animate, "Animate Agent", "Animate [agent]", true, false},
};

constexpr FixedEntry TrailingEntries[] = {
    {CommandNames::SpaceBeforeQuit, " ", "", false, true},
    {CommandNames::Quit, "&Quit Tumblewick", "Quit Tumblewick", true, true},
};

void add(const CommandsRef &commands, const FixedEntry &entry) {
    commands.add(entry.name, QString::fromLatin1(entry.caption), QString::fromLatin1(entry.voice),
                 entry.enabled, entry.visible);
}

// Adds the entry; a refusal by the platform is kept in refusals instead of raised, any other
// failure passes on.
void addOrNoteRefusal(QStringList &refusals, const std::function<void()> &adding) {
    try {
        adding();
    } catch (const Failure &failure) {
        if (failure.number() != FailureNumber::CommandRejected)
            throw;
        refusals.append(QString::fromStdString(failure.description()));
    }
}

// One voice-only entry per application, in the table's order; the walk leaves the shared cursor
// after its last row. A row the platform refuses (a name already in use, a voice that is no
// grammar) costs only its own entry.
void addApplicationEntries(SystemContext &context, const CommandsRef &commands,
                           QStringList &refusals) {
    BoundCursor &applications = context.state.applicationsCursor();
    if (applications.recordCount() == 0)
        return;
    applications.moveFirst();
    while (!applications.eof()) {
        const QString name = applications.fieldValue(DataTables::ApplicationName);
        const QString voice = applications.fieldValue(DataTables::Voice);
        addOrNoteRefusal(refusals, [&] { commands.add(name, name, voice, true, false); });
        applications.moveNext();
    }
}

} // namespace

void BuildMainCommands(SystemContext &context) {
    SharedState &state = context.state;
    state.setMainCharacter(context.agent.item(CharacterId::Main));
    state.setHelperCharacter(context.agent.item(CharacterId::Helper));

    const CommandsRef commands = state.mainCharacter().commands();
    commands.setCaption(QStringLiteral("Tumblewick"));
    commands.setVoice(QStringLiteral("Tumblewick"));
    commands.setVisible(true);

    // The fixed entries are not guarded: a failure here passes to the caller.
    for (const FixedEntry &entry : LeadingEntries)
        add(commands, entry);

    // Past the fixed entries nothing is raised: one bad application row must not take Quit out
    // of the menu. Of the failures only the platform's refusals are worth telling the user
    // about, in one message, with the window where the rows can be mended.
    QStringList refusals;
    guarded([&] { addApplicationEntries(context, commands, refusals); });
    for (const FixedEntry &entry : TrailingEntries)
        guarded([&] { addOrNoteRefusal(refusals, [&] { add(commands, entry); }); });
    if (!refusals.isEmpty()) {
        context.desktop.messageBox(refusals.join(QStringLiteral("\n\n")));
        context.windows.showApplications();
    }
}

} // namespace tw
