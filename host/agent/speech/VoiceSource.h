// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What voice commands listen to: the listening key's state, the microphone and the recognizer
// (VoiceInput). A plain interface, so the speech module can hand one across without sharing
// Qt meta-objects with the program.

#include "host/agent/speech/VoiceCommandGrammar.h"

#include <QString>

namespace tw {

class VoiceSource {
public:
    // Told on the main thread, in this order for one listening session.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void listeningStarted() = 0;
        virtual void hearingStarted() = 0;
        // understood false: something was heard that is no command (characterId, command
        // empty); command empty with a characterId: the character's name was said.
        virtual void heard(const QString &text, bool understood, const QString &characterId,
                           const QString &command) = 0;
        virtual void listeningEnded() = 0;
    };

    virtual ~VoiceSource() = default;

    virtual void setListener(Listener *listener) = 0;
    // What can be said from now on.
    virtual void setGrammar(VoiceCommandGrammar grammar) = 0;
    virtual void setKeyTimeoutMs(int ms) = 0;

    virtual void keyPressed() = 0;
    virtual void keyReleased() = 0;
    virtual bool isListening() const = 0;
    virtual bool isKeyDown() const = 0;

    // Empty while speech input works (or is still starting); otherwise why it does not.
    virtual QString unavailableReason() const = 0;
    // The recognizer has loaded its model.
    virtual bool isRecognizerReady() const = 0;

    // Test mode: the recording is heard as if spoken while the listening key is held. Returns an
    // error text, or empty when it went to the recognizer.
    virtual QString hearFile(const QString &path) = 0;
};

} // namespace tw
