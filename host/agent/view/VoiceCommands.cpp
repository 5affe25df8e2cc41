// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/VoiceCommands.h"

#include "host/agent/engine/AgentEngine.h"
#include "host/agent/view/ListeningKey.h"
#include "host/agent/view/ListeningTip.h"
#include "src/platform/Failure.h"

namespace tw {

namespace {
// Connects the listening key, the voice input and the engine. Key presses go to m_input, which
// reports back here as its listener; a recognized phrase then becomes a summon or a chosen command
// in the engine. Notices about characters and their commands schedule a new grammar, which is
// rebuilt at once if listening starts while it is out of date. refreshTip() works out the tip
// afresh from the input, the engine and the m_heardHold timer, so handlers just call it after a
// change.
QString qtext(const std::string &s) {
    return QString::fromStdString(s);
}
} // namespace

VoiceCommands::VoiceCommands(AgentEngine &engine, VoiceSource &input,
                             std::unique_ptr<ListeningKey> key, QObject *parent)
    : QObject(parent), m_engine(engine), m_input(input), m_key(std::move(key)) {
    m_rebuild.setSingleShot(true);
    // Programs change their command lists entry by entry: one grammar for the lot.
    m_rebuild.setInterval(50);
    connect(&m_rebuild, &QTimer::timeout, this, &VoiceCommands::rebuildGrammar);
    m_heardHold.setSingleShot(true);
    m_heardHold.setInterval(HeardMs);
    // A single-shot timer is already inactive when timeout arrives, so refreshTip() no longer sees
    // a held result and hides the tip or returns to the listening text.
    connect(&m_heardHold, &QTimer::timeout, this, &VoiceCommands::refreshTip);
    m_input.setListener(this);
    // Moves the key out and back in through setKey(), which connects its signals and applies the
    // current options in one place.
    setKey(std::move(m_key));
}

void VoiceCommands::setKey(std::unique_ptr<ListeningKey> key) {
    m_key = std::move(key);
    if (m_key) {
        connect(m_key.get(), &ListeningKey::pressed, this, &VoiceCommands::keyPressed);
        connect(m_key.get(), &ListeningKey::released, this, &VoiceCommands::keyReleased);
    }
    // A new key that watches nothing yet counts as changed in setOptions(), so it gets the stored
    // keysym even though the options are the same.
    setOptions(m_options);
}

// The input is held by reference and may outlive this object, so it must drop its pointer to the
// listener.
VoiceCommands::~VoiceCommands() {
    m_input.setListener(nullptr);
}

// keyChanged has to be worked out before m_options is overwritten. It is also true while no key is
// watched, so each call tries again after an earlier failure.
void VoiceCommands::setOptions(const AgentOptions &options) {
    const bool keyChanged =
        options.listeningKey != m_options.listeningKey || !m_key || !m_key->isWatching();
    m_options = options;
    m_input.setKeyTimeoutMs(options.keyTimeoutSeconds * 1000);
    if (m_key && m_key->hasDisplay() && keyChanged && !m_key->setKey(options.listeningKey))
        qInfo("Voice commands: no listening key (%s) on this display.",
              qPrintable(options.listeningKey));
    // Speech input switched off with the key held: end the press now rather than wait for the user
    // to let go.
    if (!options.speechInput && m_input.isKeyDown())
        m_input.keyReleased();
    if (!options.listeningTips && m_tip)
        m_tip->hide();
}

bool VoiceCommands::available() const {
    return m_input.unavailableReason().isEmpty();
}

void VoiceCommands::keyPressed() {
    if (m_options.speechInput)
        m_input.keyPressed();
}

// Not gated by speechInput as keyPressed() is, so a press that got through can still be ended
// after the option changes.
void VoiceCommands::keyReleased() {
    m_input.keyReleased();
}

// For callers that expect a Failure: the input reports errors as text, and an empty text means
// success.
void VoiceCommands::hearFile(const std::string &path) {
    if (!m_options.speechInput)
        throw Failure(FailureNumber::General, "Speech input is turned off.");
    const QString error = m_input.hearFile(QString::fromStdString(path));
    if (!error.isEmpty())
        throw Failure(FailureNumber::General, error.toStdString());
}

// ---- the grammar ----

void VoiceCommands::loaded(const std::string &) {
    scheduleGrammar();
}
void VoiceCommands::unloaded(const std::string &) {
    scheduleGrammar();
}
// Both depend on visibility: hidden characters add no commands to the grammar, and the tip's
// anchor and hint change.
void VoiceCommands::visibilityChanged(const std::string &) {
    scheduleGrammar();
    refreshTip();
}
void VoiceCommands::commandsChanged(const std::string &) {
    scheduleGrammar();
}

void VoiceCommands::positionChanged(const std::string &characterId) {
    if (m_tip && m_tip->isVisible() && characterId == m_engine.inputActiveCharacter())
        refreshTip();
}

// A running timer is not restarted, so steady changes cannot put the rebuild off. Changes at 0, 20
// and 40 ms give one rebuild at about 50 ms.
void VoiceCommands::scheduleGrammar() {
    if (!m_rebuild.isActive())
        m_rebuild.start();
}

// Stopping the timer matters when listeningStarted() calls this directly: the pending rebuild
// would repeat the work.
void VoiceCommands::rebuildGrammar() {
    m_rebuild.stop();
    VoiceCommandGrammar grammar;
    const std::string active = m_engine.inputActiveCharacter();
    std::vector<std::string> order;
    // The input-active character goes first and is skipped in the loop below, so its entries are
    // added once and ahead of the others'.
    if (!active.empty())
        order.push_back(active);
    for (const std::string &id : m_engine.characterIds())
        if (id != active)
            order.push_back(id);
    for (const std::string &id : order) {
        const std::shared_ptr<EngineCharacter> c = m_engine.find(id);
        // Only visible characters offer their commands, while the second loop adds names for
        // hidden ones too, so that they can be called up by name.
        if (!c || !c->isVisible())
            continue;
        for (const EngineCommands::Entry &entry : c->commands().entries())
            if (entry.enabled && !entry.grammar.isEmpty())
                grammar.addCommand(id, entry.name, entry.grammar);
    }
    for (const std::string &id : order)
        if (const std::shared_ptr<EngineCharacter> c = m_engine.find(id))
            grammar.addCharacterName(id, c->name());
    // Lets listeningStarted() notice that the input-active character has changed since this
    // grammar was built, even with no rebuild pending.
    m_grammarFor = active;
    m_input.setGrammar(std::move(grammar));
}

// ---- listening ----

void VoiceCommands::listeningStarted() {
    // The grammar goes to the recognizer before the audio does.
    if (m_rebuild.isActive() || m_grammarFor != m_engine.inputActiveCharacter())
        rebuildGrammar();
    // Ends the display of the previous result, which would otherwise take the place of the new
    // listening text.
    m_heardHold.stop();
    const std::string id = m_engine.inputActiveCharacter();
    if (available() && !id.empty())
        m_engine.listeningStarted(id);
    refreshTip();
}

void VoiceCommands::hearingStarted() {
    const std::string id = m_engine.inputActiveCharacter();
    if (!id.empty())
        m_engine.hearingStarted(id);
}

void VoiceCommands::heard(const QString &text, bool understood, const QString &characterId,
                          const QString &command) {
    m_heardLine = understood ? QStringLiteral("Heard \"%1\"").arg(text)
                             : QStringLiteral("Didn't understand your request.");
    // Started before refreshTip() below, which shows m_heardLine only while this timer runs.
    m_heardHold.start();
    if (understood) {
        // Exactly the pop-up menu's path, or the platform's own name command.
        if (command.isEmpty())
            m_engine.summon(characterId.toStdString());
        else
            m_engine.chooseCommand(characterId.toStdString(), command.toStdString());
    }
    refreshTip();
}

void VoiceCommands::listeningEnded() {
    refreshTip();
}

// The tip stays up while the input listens or a result is held. Without listening tips or an
// input-active character it is hidden.
void VoiceCommands::refreshTip() {
    const bool holding = m_heardHold.isActive();
    if (!m_options.listeningTips || (!m_input.isListening() && !holding)) {
        if (m_tip)
            m_tip->hide();
        return;
    }
    const std::string id = m_engine.inputActiveCharacter();
    const std::shared_ptr<EngineCharacter> c = id.empty() ? nullptr : m_engine.find(id);
    if (!c) {
        if (m_tip)
            m_tip->hide();
        return;
    }
    const QString name = qtext(c->name());
    // Separate from holding: a result can still be on show after listening has ended, and then the
    // first line says "is not listening".
    const bool listening = m_input.isListening() && available();
    const QString first = listening ? QStringLiteral("-- %1 is listening --").arg(name)
                                    : QStringLiteral("-- %1 is not listening --").arg(name);
    QString second;
    // The order sets the priority: an unavailable input hides a held result, and a held result
    // hides the hint on what to say.
    if (!available()) {
        second = QStringLiteral("Speech input not available.");
    } else if (holding) {
        second = m_heardLine;
    } else {
        bool anyVisible = false;
        for (const std::string &other : m_engine.characterIds())
            if (const auto o = m_engine.find(other); o && o->isVisible())
                anyVisible = true;
        const QString caption = qtext(c->commands().caption());
        // With no character visible, names are all the grammar holds, so the hint asks for one.
        // Otherwise a caption "Wick's" gives: for "Wick's" commands.
        second = !anyVisible         ? QStringLiteral("Say the name of a character to display it.")
                 : caption.isEmpty() ? QStringLiteral("for commands.")
                                     : QStringLiteral("for \"%1\" commands.").arg(caption);
    }
    if (!m_tip)
        m_tip = std::make_unique<ListeningTip>();
    // A hidden character has no frame to stand under; the empty rectangle sends the tip to the
    // screen's corner.
    const QRect anchor =
        c->isVisible() ? QRect(c->left(), c->top(), c->width(), c->height()) : QRect();
    m_tip->showTip(first, second, anchor);
}

} // namespace tw
