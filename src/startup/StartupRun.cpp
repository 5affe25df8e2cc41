// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/startup/StartupRun.h"

#include "src/platform/App.h"
#include "src/platform/DataTables.h"
#include "src/platform/FailureHandling.h"
#include "src/platform/PlayQuietly.h"
#include "src/platform/Registry.h"
#include "src/platform/Settings.h"
#include "src/startup/OtherImportaintStuff.h"
#include "src/startup/frmChrErr.h"
#include "src/startup/frmLoad.h"
#include "src/startup/frmNewUser.h"

#include <QFile>
#include <QFileInfo>

namespace tw {

namespace {

const QString SecondInstanceText =
    QStringLiteral("You cannot run multiple copies of Tumblewick at once.") + u'\r' +
    QStringLiteral("Please close down the old copy and try again.") + u'\r' +
    QStringLiteral("If you cannot close the old version down please press CTRL+ALT+DELETE and "
                   "select Tumblewick from the menu, then click on 'End Task'.");

const QString SameCharacterText =
    QStringLiteral("You have selected the same character for both agents. Please choose a "
                   "diffrent character now.");

QString readText(std::string_view valueName) {
    return readSetting(valueName).value_or(QString());
}

// A check box takes the stored text as a whole number; missing or empty counts as unchecked. A
// value that is no check box state (a hand-edited "yes please", a 3) would end every start until
// the user mended the file by hand, so it reads as unchecked and is logged.
void fillCheckBox(LiveSettings &live, LiveCheckBox control, std::string_view valueName) {
    const QString text = readText(valueName).trimmed();
    int state = 0;
    if (!text.isEmpty()) {
        bool ok = false;
        state = text.toInt(&ok);
        if (!ok || state < 0 || state > 2) {
            qWarning("tumblewick: the setting %s holds \"%s\", which is not a check box state; "
                     "it counts as unchecked",
                     std::string(valueName).c_str(), qUtf8Printable(text));
            state = 0;
        }
    }
    live.setValue(control, state);
}

// Opens the file for reading and closes it again: proves it exists and can be read.
void checkCharacterFile(const QString &path, const std::string &agent) {
    if (path.isEmpty())
        throw Failure(FailureNumber::PathFileAccessError,
                      "No character file is set for the " + agent + ".");
    // A pipe or a device under the file's name would hold the open for ever.
    if (const QFileInfo info(path); info.exists() && !info.isFile() && !info.isDir())
        throw Failure(FailureNumber::PathFileAccessError,
                      "The " + agent + "'s character file \"" + path.toStdString() +
                          "\" is not a regular file (it is a pipe, a socket "
                          "or a device).");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(file.exists() ? FailureNumber::PathFileAccessError
                                    : FailureNumber::FileNotFound,
                      "The " + agent + "'s character file \"" + path.toStdString() +
                          "\" cannot be opened: " + file.errorString().toStdString() + ".");
}

} // namespace

StartupRun::StartupRun(SystemContext &context, QObject *parent)
    : QObject(parent), m_context(context) {
    // "Disable Idle Animation" acts at once whenever it changes, not only at the next start.
    connect(&context.state.liveSettings(), &LiveSettings::checkStateChanged, this,
            [this](LiveCheckBox control) {
                if (control == LiveCheckBox::ChkBalloon)
                    applyIdleAnimationChoice(m_context);
            });
}

StartupRun::~StartupRun() = default;

StartupRun::Outcome StartupRun::run() {
    Outcome outcome = Outcome::Failed;
    runUnguarded(m_context.desktop, [&] {
        try {
            outcome = perform();
        } catch (...) {
            showSplash(); // the failure's message comes over it
            throw;
        }
    });
    return outcome;
}

// The splash stands for the whole run, but it is made and shown only when the run stops for the
// user: the wizard, a message, the character error dialog. A run that goes straight through
// ends before the event loop could ever draw it, so there it is not made at all and the
// characters reach the screen that much sooner.
void StartupRun::showSplash() {
    if (!m_frmLoad)
        m_frmLoad = std::make_unique<frmLoad>();
    m_frmLoad->showCentred();
}

StartupRun::Outcome StartupRun::perform() {
    readSettings();
    bindTables();

    if (isNewUser())
        return showWizard();
    if (m_context.desktop.otherInstanceRunning())
        return refuseSecondInstance();

    SetCharacterFolder(m_context);
    SetHelpFile(m_context);

    try {
        checkCharacterFile(m_mainPath, "main agent");
        checkCharacterFile(m_helperPath, "helper agent");
    } catch (const Failure &failure) {
        return characterFailure(failure);
    }

    if (readText(Setting::Pth1Agent) == readText(Setting::Pth2Agent)) {
        showSplash();
        m_context.desktop.messageBox(SameCharacterText);
        return showCharacterError();
    }

    try {
        loadCharacters();
    } catch (const Failure &failure) {
        return characterFailure(failure);
    }

    BuildMainCommands(m_context);
    placeCharacters();

    AnnounceOtherClients(m_context);
    RestorePositions(m_context);
    ApplyStartOptions(m_context);
    GreetUser(m_context);

    if (m_frmLoad)
        m_frmLoad->hide();
    return Outcome::Started;
}

void StartupRun::readSettings() {
    LiveSettings &live = m_context.state.liveSettings();
    m_mainPath = readText(Setting::Pth1Agent);
    m_helperPath = readText(Setting::Pth2Agent);
    for (const SettingDefinition &text : mirroredSettings(SettingKind::Text))
        live.setText(mirroredSlot<LiveTextBox>(text), readText(text.name));
    // ChkNoIntro is the "Give Introduction" box: 1 gives the introduction.
    for (const SettingDefinition &box : mirroredSettings(SettingKind::CheckBox))
        fillCheckBox(live, mirroredSlot<LiveCheckBox>(box), box.name);
}

void StartupRun::bindTables() {
    BoundCursor &contacts = m_context.state.contactsCursor();
    contacts.setDatabaseName(App::filePath(DataTables::ContactsFile));
    contacts.refresh();
    BoundCursor &applications = m_context.state.applicationsCursor();
    applications.setDatabaseName(App::filePath(DataTables::ApplicationsFile));
    applications.refresh();
}

bool StartupRun::isNewUser() const {
    // A fresh installation has no settings key at all; it needs the wizard as much as a user
    // marked new, or its first start would end at the character file check.
    // A key with neither character paths nor NewUser holds no answers of the wizard (another
    // program, or a hand, made it): that user has not been through the wizard either.
    if (!settingsKeyExists())
        return true;
    const std::optional<QString> newUser = readSetting(Setting::NewUser);
    if (newUser == QStringLiteral("1"))
        return true;
    return !newUser && readText(Setting::Pth1Agent).isEmpty() &&
           readText(Setting::Pth2Agent).isEmpty();
}

StartupRun::Outcome StartupRun::refuseSecondInstance() {
    showSplash();
    m_context.desktop.messageBox(SecondInstanceText, MessageButtons::OK, MessageIcon::Exclamation);
    m_context.desktop.endSystem();
    return Outcome::SecondInstance;
}

StartupRun::Outcome StartupRun::showWizard() {
    showSplash();
    if (!m_frmNewUser)
        m_frmNewUser = std::make_unique<frmNewUser>(m_context, [this] { run(); });
    m_frmNewUser->showCentred();
    return Outcome::Wizard;
}

StartupRun::Outcome StartupRun::showCharacterError() {
    showSplash();
    if (!m_frmChrErr)
        m_frmChrErr = std::make_unique<frmChrErr>(m_context);
    m_frmChrErr->showCentred();
    return Outcome::CharacterError;
}

StartupRun::Outcome StartupRun::characterFailure(const Failure &failure) {
    showSplash();
    m_context.desktop.messageBox(unguardedFailureText(failure), MessageButtons::OK,
                                 MessageIcon::Critical);
    return showCharacterError();
}

void StartupRun::loadCharacters() {
    m_context.agent.load(CharacterId::Main, m_mainPath);
    m_context.agent.load(CharacterId::Helper, m_helperPath);
}

void StartupRun::placeCharacters() {
    const CharacterRef main = m_context.agent.item(CharacterId::Main);
    const CharacterRef helper = m_context.agent.item(CharacterId::Helper);
    PlayQuietly(main, QStringLiteral("RestPose"));
    PlayQuietly(helper, QStringLiteral("RestPose"));

    // The full sizes, before a small start shrinks them: idle-complete restores these.
    HiddenCells &cells = m_context.state.hiddenCells();
    cells.setText(Cell::AgentAHeight, QString::number(main.height()));
    cells.setText(Cell::AgentAWidth, QString::number(main.width()));
    cells.setText(Cell::AgentBHeight, QString::number(helper.height()));
    cells.setText(Cell::AgentBWidth, QString::number(helper.width()));

    // The helper starts below the main agent, and hidden.
    main.moveTo(0, 0);
    helper.moveTo(0, 150);
    main.show();
}

} // namespace tw
