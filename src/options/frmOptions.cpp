// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/options/frmOptions.h"

#include "src/events/AgentEvents.h"
#include "src/platform/FailureHandling.h"
#include "src/platform/PlayQuietly.h"
#include "src/platform/Registry.h"
#include "src/platform/Settings.h"
#include "src/startup/Centring.h"
#include "src/startup/OtherImportaintStuff.h"
#include "ui_frmOptions.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <optional>

namespace tw {

namespace {

QString storedText(std::string_view valueName) {
    return readSetting(valueName).value_or(QString());
}

// A stored check-box value as a number: missing or empty is 0; nullopt when it is no number.
std::optional<int> storedNumber(const std::optional<QString> &stored) {
    const QString text = stored.value_or(QString()).trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// The check boxes Cancel restores, in the order it has always restored them (each change is
// announced, and the Hide when Idle box acts at once); each box is found through the table.
constexpr std::string_view CancelRestoreOrder[] = {
    Setting::ChkHideWhenIdle, Setting::ChkTips,      Setting::ChkBalloon,
    Setting::ChkSavePosition, Setting::ShowSettings, Setting::ChkNoIntro,
    Setting::ChkSmall,        Setting::ShowInMsgBox, Setting::CopyToClipBoard,
};
// Compares names and kinds only: a sanitizer build cannot evaluate pointer tests at compile time.
static_assert([] {
    for (const std::string_view name : CancelRestoreOrder) {
        bool checkBox = false;
        for (const SettingDefinition &d : SettingDefinitions)
            checkBox = checkBox || (d.name == name && d.kind == SettingKind::CheckBox);
        if (!checkBox)
            return false;
    }
    return true;
}());

// Checked becomes unchecked, unchecked checked, the third state unchecked.
Qt::CheckState opposite(Qt::CheckState state) {
    return state == Qt::Unchecked ? Qt::Checked : Qt::Unchecked;
}

} // namespace

frmOptions::frmOptions(SystemContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_ui(new Ui::frmOptions), m_context(context) {
    m_ui->setupUi(this);
    bindLiveSettings();
    showNameLabels();
    setFixedSize(sizeHint());

    for (QCheckBox *box : {m_ui->chkHideWhenIdle, m_ui->ChkSavePosition, m_ui->ChkTips})
        box->installEventFilter(this);

    connect(m_ui->Command5, &QPushButton::clicked, this,
            [this] { select(m_ui->Label9, m_context.state.label9(), Cell::AA); });
    connect(m_ui->Command6, &QPushButton::clicked, this,
            [this] { select(m_ui->Label10, m_context.state.label10(), Cell::AB); });
    connect(m_ui->Command3, &QPushButton::clicked, this, [this] {
        runUnguarded(m_context.desktop, [this] { m_context.agent.setPropertySheetVisible(true); });
    });
    connect(m_ui->Command1, &QPushButton::clicked, this, &frmOptions::ok);
    connect(m_ui->Command2, &QPushButton::clicked, this, &frmOptions::cancel);
    // As in any settings dialog, Escape cancels.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated,
            m_ui->Command2, &QPushButton::click);
}

frmOptions::~frmOptions() = default;

// The widgets show the live settings and write the user's changes into them; a change from
// elsewhere (Cancel, the start-up run) shows in the widgets at once.
void frmOptions::bindLiveSettings() {
    LiveSettings &live = m_context.state.liveSettings();
    for (const LiveTextBox key : allSlots<LiveTextBox>()) {
        auto *box = findChild<QLineEdit *>(slotLatin1(key));
        Q_ASSERT(box);
        box->setText(live.text(key));
        connect(box, &QLineEdit::textChanged, this,
                [&live, key](const QString &text) { live.setText(key, text); });
    }
    for (const LiveCheckBox key : allSlots<LiveCheckBox>()) {
        auto *box = findChild<QCheckBox *>(slotLatin1(key));
        Q_ASSERT(box);
        box->setCheckState(live.checkState(key));
        connect(box, &QCheckBox::stateChanged, this, [&live, box, key](int state) {
            // A stored third state shows as such, but the user only ever checks and unchecks.
            if (state != Qt::PartiallyChecked)
                box->setTristate(false);
            live.setCheckState(key, static_cast<Qt::CheckState>(state));
        });
    }
    connect(&live, &LiveSettings::textChanged, this, [this](LiveTextBox key, const QString &text) {
        if (auto *box = findChild<QLineEdit *>(slotLatin1(key)); box && box->text() != text)
            box->setText(text);
    });
    connect(&live, &LiveSettings::checkStateChanged, this,
            [this, &live](LiveCheckBox key, Qt::CheckState state) {
                if (auto *box = findChild<QCheckBox *>(slotLatin1(key));
                    box && box->checkState() != state)
                    box->setCheckState(state);
                // Hiding when idle and idling with animation exclude each other, whoever checks
                // the box: the user, Cancel or the start-up run.
                if (key == LiveCheckBox::chkHideWhenIdle && state == Qt::Checked)
                    live.setCheckState(LiveCheckBox::ChkBalloon, Qt::Unchecked);
            });
}

void frmOptions::showNameLabels() {
    const DisplayLabel &main = m_context.state.label9();
    const DisplayLabel &helper = m_context.state.label10();
    // Until the first activation the labels keep their designed placeholders.
    if (!main.text.isEmpty())
        m_ui->Label9->setText(main.text);
    m_ui->Label9->setToolTip(main.toolTip);
    if (!helper.text.isEmpty())
        m_ui->Label10->setText(helper.text);
    m_ui->Label10->setToolTip(helper.toolTip);
}

void frmOptions::showWindow() {
    if (!m_placed) {
        centreOnScreen(*this);
        m_placed = true;
    }
    const bool wasActive = isVisible() && isActiveWindow();
    show();
    raise();
    activateWindow();
    // Showing makes the window active at once, as far as the system is concerned; the desktop's
    // own word on it may come later and must not run the handling twice.
    if (!wasActive) {
        m_activationHandled = true;
        activated();
    }
}

QString frmOptions::explanation(LiveCheckBox checkBox) {
    if (checkBox == LiveCheckBox::chkHideWhenIdle)
        return QStringLiteral("This is the real clever part of Tumblewick. It allows you to have "
                              "your agents hide when they are not in use. Then re-appear when "
                              "you press your hot key.");
    if (checkBox == LiveCheckBox::ChkSavePosition)
        return QStringLiteral("This makes it so our positions are saved so when you start-up "
                              "Tumblewick we appear in the same positions as the last time you "
                              "used Tumblewick.");
    if (checkBox == LiveCheckBox::ChkTips)
        return QStringLiteral("When this option is selected, your main agent will read a tip "
                              "when Tumblewick starts. This is recommended for new users to the "
                              "Windows system.");
    return {};
}

bool frmOptions::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::WindowActivate:
        if (!m_activationHandled) {
            m_activationHandled = true;
            activated();
        }
        break;
    case QEvent::WindowDeactivate:
        // The file chooser is part of choosing a file here, not a switch to another window.
        if (!m_choosing)
            m_activationHandled = false;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void frmOptions::hideEvent(QHideEvent *event) {
    m_activationHandled = false;
    QWidget::hideEvent(event);
}

bool frmOptions::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        checkBoxPressed(static_cast<QCheckBox *>(watched),
                        static_cast<QMouseEvent *>(event)->modifiers());
    // The box goes on to handle the press (and the click that follows) as usual.
    return QWidget::eventFilter(watched, event);
}

void frmOptions::closeEvent(QCloseEvent *event) {
    // The window lives as long as the system: its close box only hides it, and the user's
    // unconfirmed changes stay in place.
    event->ignore();
    hide();
    runUnguarded(m_context.desktop, [this] { StorePositions(m_context); });
}

// ---- handlers ----------------------------------------------------------------------------

void frmOptions::activated() {
    SharedState &state = m_context.state;
    CharacterRef helper;
    CharacterRef main;
    // Each step goes on past a failing one: a character that is not loaded keeps its label.
    ignoreFailure([&] { helper = m_context.agent.item(CharacterId::Helper); });
    ignoreFailure([&] { main = m_context.agent.item(CharacterId::Main); });
    ignoreFailure([&] { state.label9().text = main.name(); });
    ignoreFailure([&] { state.label10().text = helper.name(); });
    state.label9().toolTip = storedText(Setting::Pth1Agent);
    state.label10().toolTip = storedText(Setting::Pth2Agent);
    // A file chosen but not confirmed with OK is forgotten here.
    state.hiddenCells().setText(Cell::AA, storedText(Setting::Pth1Agent));
    state.hiddenCells().setText(Cell::AB, storedText(Setting::Pth2Agent));
    showNameLabels();
}

void frmOptions::select(QLabel *label, DisplayLabel &shown, Cell cell) {
    FileChooser &chooser = m_context.state.Common();
    bool chosen = false;
    m_choosing = true;
    // A chooser that cannot be shown ends the handling with nothing changed.
    const bool shownOk = ignoreFailure([&] { chosen = chooser.showOpen(); });
    m_choosing = false;
    if (!shownOk || !chosen)
        return;
    shown.text = u'[' + chooser.fileTitle() + u']';
    label->setText(shown.text);
    m_context.state.hiddenCells().setText(cell, chooser.fileName());
}

void frmOptions::checkBoxPressed(QCheckBox *box, Qt::KeyboardModifiers modifiers) {
    LiveSettings &live = m_context.state.liveSettings();
    const std::optional<LiveCheckBox> option = slotNamed<LiveCheckBox>(box->objectName());
    if (!option)
        return;
    const bool shiftOnly =
        (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
        Qt::ShiftModifier;
    if (shiftOnly) {
        // The main agent explains the option; the box is set against the click that follows for
        // the two options whose explanation should not change them.
        ignoreFailure([&] { m_context.agent.item(CharacterId::Main).speak(explanation(*option)); });
        if (*option != LiveCheckBox::chkHideWhenIdle)
            live.setCheckState(*option, opposite(live.checkState(*option)));
    }
    if (*option != LiveCheckBox::ChkTips)
        return;
    // The tip is part of the introduction: asking for one asks for the other.
    const auto introduce = [&] {
        if (live.value(LiveCheckBox::ChkIntro) == 0)
            live.setCheckState(LiveCheckBox::ChkIntro, Qt::Checked);
    };
    if (shiftOnly)
        ignoreFailure(introduce);
    else
        runUnguarded(m_context.desktop, introduce);
}

void frmOptions::ok() {
    runUnguarded(m_context.desktop, [this] {
        SharedState &state = m_context.state;
        HiddenCells &cells = state.hiddenCells();
        const LiveSettings &live = state.liveSettings();
        cells.setText(Cell::z, QString());
        // Both characters must be there, even though only the main agent speaks here.
        m_context.agent.item(CharacterId::Helper);
        const CharacterRef main = m_context.agent.item(CharacterId::Main);

        bool changed = false;
        for (const SettingDefinition &text : mirroredSettings(SettingKind::Text))
            changed = changed || live.text(mirroredSlot<LiveTextBox>(text)) !=
                                     readSetting(text.name).value_or(QString());
        for (const SettingDefinition &box : mirroredSettings(SettingKind::CheckBox)) {
            if (changed)
                break;
            // A stored value that is no number cannot equal the box: storing the box's state
            // mends it.
            const std::optional<int> number = storedNumber(readSetting(box.name));
            changed = !number || *number != live.value(mirroredSlot<LiveCheckBox>(box));
        }

        if (changed) {
            // New character files are stored here and take effect at the next start.
            SaveSettings(m_context);
            PlayQuietly(main, QStringLiteral("Explain"));
            main.speak(QStringLiteral("Changes were successfully saved"));
            PlayQuietly(main, QStringLiteral("ExplainReturn"));
            hide();
            return;
        }

        if (cells.text(Cell::AA) != storedText(Setting::Pth1Agent)) {
            SaveSettings(m_context);
            cells.setText(Cell::z, QStringLiteral("1"));
        } else {
            cells.setText(Cell::z, QStringLiteral("0"));
        }
        if (cells.text(Cell::AB) != storedText(Setting::Pth2Agent))
            cells.setText(Cell::z, QStringLiteral("1"));
        hide();
        if (cells.text(Cell::z) == QStringLiteral("1")) {
            ReloadCharacters(m_context);
            showNameLabels();
        }
    });
}

void frmOptions::cancel() {
    runUnguarded(m_context.desktop, [this] {
        LiveSettings &live = m_context.state.liveSettings();
        for (const SettingDefinition &text : mirroredSettings(SettingKind::Text))
            live.setText(mirroredSlot<LiveTextBox>(text), storedText(text.name));
        for (const std::string_view name : CancelRestoreOrder) {
            const SettingDefinition &box = *settingNamed(name);
            // A stored value that is no check-box state restores the box unchecked.
            const std::optional<int> number = storedNumber(readSetting(box.name));
            live.setValue(mirroredSlot<LiveCheckBox>(box),
                          number && *number >= 0 && *number <= 2 ? *number : 0);
        }
        hide();
    });
}

} // namespace tw
