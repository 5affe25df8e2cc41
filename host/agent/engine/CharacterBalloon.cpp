// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/engine/CharacterBalloon.h"

#include <algorithm>

namespace tw {

// Joins no words itself: it cuts text at the byte where the last shown word ends, so the spaces
// and punctuation between words stay.
std::string CharacterBalloon::State::revealedText() const {
    return text.substr(0, revealedBytes());
}

std::size_t CharacterBalloon::State::revealedBytes() const {
    if (revealed == 0 || words.empty())
        return 0;
    // With revealed 2 and a second word at offset 6 of length 5, the result is 11, or the text's
    // size if that is smaller.
    const BalloonWord &last = words[std::min(revealed, words.size()) - 1];
    return std::min(last.offset + last.length, text.size());
}

void CharacterBalloon::show(std::string text, std::vector<BalloonWord> words) {
    // A hide time set for the previous text would otherwise take the new one down early.
    m_hideAt.reset();
    m_state.visible = true;
    // The count is read before words is moved from below.
    m_state.revealed = m_style.autoPace ? 0 : words.size();
    m_state.text = std::move(text);
    m_state.words = std::move(words);
    m_state.generation = ++m_texts;
}

bool CharacterBalloon::hide() {
    m_hideAt.reset();
    if (!m_state.visible)
        return false;
    // This clears generation too; m_texts is kept apart, so the next text still gets a new number.
    m_state = {};
    return true;
}

bool CharacterBalloon::reveal(int word) {
    if (!m_state.visible || word < 0)
        return false;
    // A word past the last counts as the last; going back never hides words.
    const std::size_t shown = std::min(std::size_t(word) + 1, m_state.words.size());
    if (shown <= m_state.revealed)
        return false;
    m_state.revealed = shown;
    return true;
}

bool CharacterBalloon::revealAll() {
    if (!m_state.visible || m_state.revealed >= m_state.words.size())
        return false;
    m_state.revealed = m_state.words.size();
    return true;
}

void CharacterBalloon::hideLater(Millis now, const EngineTiming &timing) {
    if (!m_state.visible || !m_style.autoHide)
        return;
    m_hideAt = now + (m_style.autoPace ? timing.balloonPacedHideMs : timing.balloonHideMs);
}

} // namespace tw
