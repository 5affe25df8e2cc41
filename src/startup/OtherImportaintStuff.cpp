// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/startup/OtherImportaintStuff.h"

#include "src/platform/App.h"
#include "src/platform/FailureHandling.h"
#include "src/platform/PlayQuietly.h"
#include "src/platform/Registry.h"
#include "src/platform/Settings.h"

namespace tw {

namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const QString MainSharedNotice = QStringLiteral(
    "You have other applications using me as a character. The 'Hide when idle' setting may not "
    "function properly. If you start getting errors with Tumblewick then close the application "
    "or disable 'Hide When Idle'. Thank you.");

QString helperSharedNotice(const QString &helperName) {
    return QStringLiteral("You have other applications using ") + helperName +
           QStringLiteral(" as a character. The 'Hide when idle' setting may not function "
                          "properly. If you start getting errors with ") +
           QStringLiteral("Tumblewick") +
           QStringLiteral(" then close the application or disable 'Hide When Idle'. Thank you.");
}

constexpr int SmallSize = 80;

} // namespace

void ShowRunDialog(SystemContext &context, QWidget *owner, const QString &title,
                   const QString &prompt) {
    // The desktop's prompt is modal to the whole program, so it needs no owner of its own.
    Q_UNUSED(owner);
    context.desktop.openRunDialog(
        title.isEmpty() ? QStringLiteral("Run") : title,
        prompt.isEmpty() ? QStringLiteral("Type the name of a program to open, then click OK "
                                          "when finished.")
                         : prompt);
}

void SaveSettings(SystemContext &context) {
    const HiddenCells &cells = context.state.hiddenCells();
    const LiveSettings &live = context.state.liveSettings();
    // In the settings table's order: the chosen character paths, the text boxes, the check boxes.
    for (const SettingDefinition &path : mirroredSettings(SettingKind::Path))
        writeSetting(path.name, cells.text(mirroredSlot<Cell>(path)));
    for (const SettingDefinition &text : mirroredSettings(SettingKind::Text))
        writeSetting(text.name, live.text(mirroredSlot<LiveTextBox>(text)));
    for (const SettingDefinition &box : mirroredSettings(SettingKind::CheckBox))
        writeSetting(box.name, QString::number(live.value(mirroredSlot<LiveCheckBox>(box))));
}

void ApplyStartOptions(SystemContext &context) {
    const LiveSettings &live = context.state.liveSettings();
    if (live.value(LiveCheckBox::ChkSmall) == 1) {
        const CharacterRef &main = context.state.mainCharacter();
        const CharacterRef &helper = context.state.helperCharacter();
        main.setHeight(SmallSize);
        main.setWidth(SmallSize);
        helper.setHeight(SmallSize);
        helper.setWidth(SmallSize);
    }
    if (live.value(LiveCheckBox::ChkSettingsatstart) == 1)
        context.windows.showOptions();
}

void RestorePositions(SystemContext &context) {
    const LiveSettings &live = context.state.liveSettings();
    const CharacterRef &main = context.state.mainCharacter();
    const CharacterRef &helper = context.state.helperCharacter();
    if (live.value(LiveCheckBox::ChkSavePosition) == 1) {
        const int mainTop = readNumber(Setting::AgentATop);
        const int mainLeft = readNumber(Setting::AgentALeft);
        const int helperTop = readNumber(Setting::AgentBTop);
        const int helperLeft = readNumber(Setting::AgentBLeft);
        main.moveTo(mainLeft, mainTop);
        helper.moveTo(helperLeft, helperTop);
    }
    // A character starts with idle animation on; "Disable Idle Animation" turns it off.
    if (live.value(LiveCheckBox::ChkBalloon) == 1) {
        main.setIdleOn(false);
        helper.setIdleOn(false);
    }
}

void AnnounceOtherClients(SystemContext &context) {
    const CharacterRef &main = context.state.mainCharacter();
    const CharacterRef &helper = context.state.helperCharacter();
    if (main.hasOtherClients()) {
        PlayQuietly(main, QStringLiteral("Announce"));
        main.speak(MainSharedNotice);
    }
    // The main agent speaks for the helper too: the helper is not shown at start.
    if (helper.hasOtherClients()) {
        PlayQuietly(main, QStringLiteral("Announce"));
        main.speak(helperSharedNotice(helper.name()));
    }
}

void ReloadCharacters(SystemContext &context) {
    SharedState &state = context.state;
    {
        const CharacterRef main = state.mainCharacter();
        main.stop();
        main.hide();
        context.agent.unload(CharacterId::Main);
        state.setMainCharacter({});
    }
    SaveSettings(context);
    {
        const CharacterRef helper = state.helperCharacter();
        helper.stop();
        helper.hide();
        context.agent.unload(CharacterId::Helper);
        state.setHelperCharacter({});
    }
    const QString mainPath = state.hiddenCells().text(Cell::AA);
    const QString helperPath = state.hiddenCells().text(Cell::AB);
    context.agent.load(CharacterId::Main, mainPath);
    context.agent.load(CharacterId::Helper, helperPath);
    context.agent.item(CharacterId::Main).show();
    BuildMainCommands(context);
    state.label9().text = context.agent.item(CharacterId::Main).name();
    state.label10().text = context.agent.item(CharacterId::Helper).name();
    // Freshly loaded characters idle again; keep the user's choice.
    applyIdleAnimationChoice(context);
}

QString characterFolder() {
    const QString helpFolder =
        ReadSetting(HKEY_CLASSES_ROOT, fromView(AgentHelpFolderKeyPath), QString())
            .value_or(QString());
    return helpFolder + QStringLiteral("Chars");
}

void SetCharacterFolder(SystemContext &context) {
    context.state.Common().setStartFolder(characterFolder());
}

void SetHelpFile(SystemContext &context) {
    context.state.setHelpFile(App::filePath(QStringLiteral("Help.chm")));
}

void applyIdleAnimationChoice(SystemContext &context) {
    const bool idleOn = context.state.liveSettings().value(LiveCheckBox::ChkBalloon) != 1;
    for (const QLatin1StringView id : {CharacterId::Main, CharacterId::Helper})
        ignoreFailure([&] { context.agent.item(id).setIdleOn(idleOn); });
}

QString productWebSite() {
    const QString stored = readSetting(Setting::WebSite).value_or(QString());
    return stored.isEmpty() ? fromView(DefaultWebSite) : stored;
}

} // namespace tw
