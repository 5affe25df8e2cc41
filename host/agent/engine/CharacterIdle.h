// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Idling of one character. Each round it stays quiet (shown, idling on, nothing queued, playing
// or said, not dragged) it plays an animation of its idle level: three rounds at level 1, then
// level 2, then level 3 until something happens. Anything asked of it ends the idling.

#include "host/agent/engine/EngineServices.h"
#include "host/agent/engine/EngineSteps.h"

#include <optional>

namespace tw {

class EngineCharacter;

class CharacterIdle {
public:
    explicit CharacterIdle(EngineCharacter &character) : m_character(character) {}

    bool isIdling() const { return m_idling; }
    int level() const; // 1-3 while idling, else 0
    // An idle animation is under way.
    bool isAnimating() const { return m_animation.has_value(); }

    // Plays the idle animation on and begins the next round when due; gives whether anything
    // changed.
    bool step(Millis now);
    // When the next round is due (roundMs after the quiet began), if one is counted.
    std::optional<Millis> nextRound(Millis roundMs) const {
        if (!m_quietSince || m_animation)
            return std::nullopt;
        return *m_quietSince + roundMs;
    }
    // Stops idling (IdleComplete when it had begun). leaveAnimation: the idle animation makes
    // way at once for what comes next; otherwise it stays on screen where it is.
    void end(bool leaveAnimation);

private:
    void leaveAnimation();

    EngineCharacter &m_character;
    bool m_idling = false;
    int m_round = 0;
    std::optional<AnimationJob> m_animation;
    std::optional<Millis> m_quietSince;
};

} // namespace tw
