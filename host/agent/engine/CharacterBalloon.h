// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The word balloon of one character: its text, how much of it is shown, and when it goes away
// by itself. It tells nobody: each call that changes what is drawn gives true, and the
// character passes that on to the view.

#include "host/agent/engine/CharacterDefinition.h"
#include "host/agent/engine/EngineServices.h"
#include "host/agent/speech/SpeechMarkup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

class CharacterBalloon {
public:
    struct State {
        bool visible = false;
        std::string text;               // without markup
        std::vector<BalloonWord> words; // the words of text
        std::size_t revealed = 0;       // words shown so far
        std::uint64_t generation = 0;   // a new number for each new text

        // The text of the words shown so far.
        std::string revealedText() const;
        // Its length in bytes: text up to there is shown.
        std::size_t revealedBytes() const;
    };

    explicit CharacterBalloon(const BalloonStyle &style) : m_style(style) {}

    const State &state() const { return m_state; }
    bool isVisible() const { return m_state.visible; }

    // A new text, shown word by word as it is spoken when the style paces it, else at once.
    void show(std::string text, std::vector<BalloonWord> words);
    bool hide();
    // Speech reached that word (0 based).
    bool reveal(int word);
    // Speech is over: every word is shown.
    bool revealAll();
    // Hides it a while after now, when the style asks for that.
    void hideLater(Millis now, const EngineTiming &timing);
    std::optional<Millis> hideAt() const { return m_hideAt; }
    bool isHideDue(Millis now) const { return m_hideAt && now >= *m_hideAt; }

private:
    const BalloonStyle &m_style;
    State m_state;
    std::uint64_t m_texts = 0; // texts shown so far, for State::generation
    std::optional<Millis> m_hideAt;
};

} // namespace tw
