// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/CharacterMenu.h"

#include "host/agent/engine/AgentEngine.h"

namespace tw {

namespace {

// No separator first, last or twice in a row, whatever blank entries the list holds.
void addSeparator(QMenu *menu) {
    // Whether a divider is due is read from the menu itself, so callers can ask for one freely.
    // One added after the final entry would stay last; fill prevents that by ending with the
    // options entry in each case.
    const QList<QAction *> actions = menu->actions();
    if (!actions.isEmpty() && !actions.last()->isSeparator())
        menu->addSeparator();
}

void addCommands(QMenu *menu, AgentEngine &engine, const std::string &id,
                 const EngineCommands &commands) {
    if (!commands.caption().empty()) {
        QAction *title = menu->addAction(QString::fromStdString(commands.caption()));
        title->setObjectName(QStringLiteral("menuTitle"));
        title->setEnabled(false);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        addSeparator(menu);
    }
    for (const EngineCommands::Entry &entry : commands.entries()) {
        // An invisible entry or an empty caption leaves no trace, not even a divider. Captions
        // "Wave", " ", " ", "Read" give Wave, one separator, Read.
        if (!entry.visible || entry.caption.empty())
            continue;
        const QString caption = QString::fromStdString(entry.caption);
        // Entries whose caption is blank are how command lists draw their dividers.
        if (caption.trimmed().isEmpty()) {
            addSeparator(menu);
            continue;
        }
        QAction *action = menu->addAction(caption);
        action->setEnabled(entry.enabled);
        action->setData(QString::fromStdString(entry.name));
        // The ID and name are captured by value because the menu outlives this call and the list
        // may change while it is open; the engine is captured by reference and must outlive the
        // menu.
        QObject::connect(action, &QAction::triggered, menu,
                         [&engine, id, name = entry.name] { engine.chooseCommand(id, name); });
    }
}

} // namespace

void CharacterMenu::fill(QMenu *menu, AgentEngine &engine, const std::string &characterId,
                         Place place, const std::function<void()> &openOptions) {
    menu->clear();
    const std::shared_ptr<EngineCharacter> c = engine.find(characterId);
    // An unknown ID gives null and counts as not visible: no commands, no Hide and no Show, just
    // the options entry.
    const bool visible = c && c->isVisible();
    if (visible && c->commands().isVisible())
        addCommands(menu, engine, characterId, c->commands());
    addSeparator(menu);
    if (visible) {
        QAction *hide = menu->addAction(QObject::tr("&Hide"));
        hide->setObjectName(QStringLiteral("menuHide"));
        QObject::connect(hide, &QAction::triggered, menu, [&engine, characterId, place] {
            if (place == Place::Icon)
                engine.hideFromIcon(characterId);
            else
                engine.hideFromMenu(characterId);
        });
    } else if (c) {
        QAction *show = menu->addAction(QObject::tr("&Show"));
        show->setObjectName(QStringLiteral("menuShow"));
        QObject::connect(show, &QAction::triggered, menu,
                         [&engine, characterId] { engine.showFromIcon(characterId); });
    }
    QAction *options = menu->addAction(QObject::tr("&Advanced Character Options..."));
    options->setObjectName(QStringLiteral("menuAdvanced"));
    // openOptions is copied into the action, since the caller's object may be gone by the click;
    // calling an empty std::function would throw, hence the test.
    QObject::connect(options, &QAction::triggered, menu, [openOptions] {
        if (openOptions)
            openOptions();
    });
}

} // namespace tw
