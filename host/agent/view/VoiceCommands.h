// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Voice commands on the desktop: joins the listening key, the speech input and the engine.
//
//   ListeningKey pressed/released ──> VoiceSource (VoiceInput: microphone, recognizer on its
//                                                  thread)
//   VoiceInput listening ──> the input-active character drops its queue and plays Listening
//   VoiceInput hearing   ──> it plays Hearing
//   VoiceInput heard     ──> the command is chosen exactly as from the pop-up menu
//                            (AgentEngine::chooseCommand), or a named character is summoned
//   ListeningTip shows who listens, what was heard, or why nothing can be heard
//
// The grammar is rebuilt from the engine whenever characters or their command lists change:
// the input-active character's voice commands first, then those of the other visible
// characters, then every character's name.

#include "host/agent/engine/EngineObserver.h"
#include "host/agent/speech/VoiceSource.h"
#include "host/agent/view/AgentOptions.h"

#include <QObject>
#include <QRect>
#include <QTimer>

#include <memory>
#include <string>

namespace tw {

class AgentEngine;
class ListeningKey;
class ListeningTip;

class VoiceCommands : public QObject, public EngineObserver, private VoiceSource::Listener {
    Q_OBJECT

public:
    // How long "Heard ..." and "Didn't understand your request." stay up.
    static constexpr int HeardMs = 3000;

    // key may be null (no X display): listening then only comes from hearFile.
    VoiceCommands(AgentEngine &engine, VoiceSource &input, std::unique_ptr<ListeningKey> key,
                  QObject *parent = nullptr);
    ~VoiceCommands() override;

    void setOptions(const AgentOptions &options);
    // The listening key, when it comes after the voice commands were made; null: none.
    void setKey(std::unique_ptr<ListeningKey> key);
    // Test mode: a recording heard as if spoken with the key held; raises Failure when speech
    // input is off or the recording cannot be used.
    void hearFile(const std::string &path);

    // The tip window, or null before it was first needed.
    ListeningTip *tip() const { return m_tip.get(); }
    VoiceSource &input() { return m_input; }

    // The listening key, as ListeningKey reports it.
    void keyPressed();
    void keyReleased();

    void loaded(const std::string &characterId) override;
    void unloaded(const std::string &characterId) override;
    void visibilityChanged(const std::string &characterId) override;
    void commandsChanged(const std::string &characterId) override;
    void positionChanged(const std::string &characterId) override;

private:
    void scheduleGrammar();
    void rebuildGrammar();
    void listeningStarted() override;
    void hearingStarted() override;
    void heard(const QString &text, bool understood, const QString &characterId,
               const QString &command) override;
    void listeningEnded() override;
    void showTip(const QString &second);
    void refreshTip();
    bool available() const;

    AgentEngine &m_engine;
    VoiceSource &m_input;
    std::unique_ptr<ListeningKey> m_key;
    std::unique_ptr<ListeningTip> m_tip;
    AgentOptions m_options;
    QTimer m_rebuild;
    QTimer m_heardHold; // while running, the tip's second line is the last result
    QString m_heardLine;
    std::string m_grammarFor; // the input-active character the grammar was built for
};

} // namespace tw
