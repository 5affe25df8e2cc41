// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/events/AgentEvents.h"

#include "src/platform/FailureHandling.h"
#include "src/platform/PlayQuietly.h"
#include "src/platform/Registry.h"
#include "src/platform/Settings.h"

namespace tw {

namespace {

int cellNumber(const HiddenCells &cells, Cell cell) {
    const QString text = cells.text(cell);
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (!ok)
        throw Failure(FailureNumber::TypeMismatch, "The size cell " + std::string(slotName(cell)) +
                                                       " holds \"" + text.toStdString() +
                                                       "\", which is not a number.");
    return number;
}

} // namespace

AgentEvents::AgentEvents(SystemContext &context, QObject *parent)
    : QObject(parent), m_context(context) {}

void AgentEvents::connectTo(AgentControl &agent) {
    // Each handler runs as its own event: a failure that escapes it ends the system.
    const auto unguarded = [this](auto handler) {
        return [this, handler](auto &&...args) {
            runUnguarded(m_context.desktop, [&] { (this->*handler)(args...); });
        };
    };
    connect(&agent, &AgentControl::dblClick, this, unguarded(&AgentEvents::DblClick));
    connect(&agent, &AgentControl::dragComplete, this, unguarded(&AgentEvents::DragComplete));
    connect(&agent, &AgentControl::show, this, unguarded(&AgentEvents::Show));
    connect(&agent, &AgentControl::hide, this, unguarded(&AgentEvents::Hide));
    connect(&agent, &AgentControl::idleStart, this, unguarded(&AgentEvents::IdleStart));
    connect(&agent, &AgentControl::idleComplete, this, unguarded(&AgentEvents::IdleComplete));
    connect(&agent, &AgentControl::shutdown, this, unguarded(&AgentEvents::Shutdown));
    connect(&agent, &AgentControl::agentPropertyChange, this,
            unguarded(&AgentEvents::AgentPropertyChange));
}

void AgentEvents::DblClick(const QString &, int, int, int, int) {
    const CharacterRef main = m_context.agent.item(CharacterId::Main);
    const CharacterRef helper = m_context.agent.item(CharacterId::Helper);
    // A reset must reach whatever it can: each step goes on past a failing one.
    ignoreFailure([&] { main.stop(); });
    ignoreFailure([&] { helper.stop(); });
    ignoreFailure([&] { PlayQuietly(main, QStringLiteral("RestPose")); });
    ignoreFailure([&] { PlayQuietly(helper, QStringLiteral("RestPose")); });
}

void AgentEvents::DragComplete(const QString &, int, int, int, int) {
    // Whichever character was dragged, both places are stored.
    StorePositions(m_context);
}

void AgentEvents::Show(const QString &characterId, AgentControl::VisibilityCause) {
    if (characterId != CharacterId::Helper)
        return;
    const CharacterRef helper = m_context.agent.item(CharacterId::Helper);
    // The helper is on the desktop only to offer its commands; without any it has no business
    // there.
    if (helper.commands().count() == 0)
        helper.hide();
}

void AgentEvents::Hide(const QString &characterId, AgentControl::VisibilityCause) {
    if (characterId != CharacterId::Helper)
        return;
    // The address-book commands are built afresh each time the helper is asked for; a stale list
    // would make the next "Address Book" find the helper already furnished.
    m_context.agent.item(CharacterId::Helper).commands().removeAll();
}

void AgentEvents::IdleStart(const QString &) {
    const CharacterRef main = m_context.agent.item(CharacterId::Main);
    const CharacterRef helper = m_context.agent.item(CharacterId::Helper);
    if (m_context.state.liveSettings().value(LiveCheckBox::chkHideWhenIdle) != 1)
        return;
    main.setWidth(0);
    main.setHeight(0);
    helper.setWidth(0);
    helper.setHeight(0);
}

void AgentEvents::IdleComplete(const QString &) {
    const CharacterRef main = m_context.agent.item(CharacterId::Main);
    const CharacterRef helper = m_context.agent.item(CharacterId::Helper);
    if (m_context.state.liveSettings().value(LiveCheckBox::chkHideWhenIdle) != 1)
        return;
    // The sizes recorded at start, not the small start size: both come back whole.
    const HiddenCells &cells = m_context.state.hiddenCells();
    main.setWidth(cellNumber(cells, Cell::AgentAWidth));
    main.setHeight(cellNumber(cells, Cell::AgentAHeight));
    helper.setWidth(cellNumber(cells, Cell::AgentBWidth));
    helper.setHeight(cellNumber(cells, Cell::AgentBHeight));
}

void AgentEvents::Shutdown() {
    // The system ends whatever happens here: a shutdown that comes while no characters are
    // loaded (the wizard is open, say) has no positions to store and nothing to report.
    ignoreFailure([&] { StorePositions(m_context); });
    m_context.desktop.endSystem();
}

void AgentEvents::AgentPropertyChange() {
    m_context.agent.item(CharacterId::Main).speak(QStringLiteral("Changes were succesfully saved"));
}

void StorePositions(SystemContext &context) {
    const CharacterRef main = context.agent.item(CharacterId::Main);
    const CharacterRef helper = context.agent.item(CharacterId::Helper);
    writeSetting(Setting::AgentATop, QString::number(main.top()));
    writeSetting(Setting::AgentALeft, QString::number(main.left()));
    writeSetting(Setting::AgentBTop, QString::number(helper.top()));
    writeSetting(Setting::AgentBLeft, QString::number(helper.left()));
}

} // namespace tw
