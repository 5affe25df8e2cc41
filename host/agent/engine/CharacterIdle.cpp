// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/engine/CharacterIdle.h"

#include "host/agent/engine/AgentEngine.h"
#include "host/agent/engine/EngineCharacter.h"

#include <algorithm>

namespace tw {

int CharacterIdle::level() const {
    if (!m_idling)
        return 0;
    const AgentEngine *engine = m_character.m_engine;
    const int perLevel = std::max(engine ? engine->m_timing.idleRoundsPerLevel : 3, 1);
    return m_round <= perLevel ? 1 : m_round <= 2 * perLevel ? 2 : 3;
}

bool CharacterIdle::step(Millis now) {
    bool changed = false;
    if (m_animation) {
        if (!m_character.runJob(*m_animation, now, changed))
            return changed;
        m_animation.reset();
        m_quietSince = now;
        changed = true;
    }
    if (!m_character.isQuiet()) {
        if (!m_idling)
            m_quietSince.reset();
        return changed;
    }
    const EngineTiming &timing = m_character.m_engine->m_timing;
    if (!m_quietSince) {
        m_quietSince = now;
        return changed;
    }
    if (now < *m_quietSince + timing.idleRoundMs)
        return changed;

    if (!m_idling) {
        m_idling = true;
        m_round = 0;
        m_character.m_engine->post(AgentEngine::Event::Kind::IdleStart, m_character.m_id);
    }
    // Level 3 lasts until something happens; the count stops growing there.
    m_round = std::min(m_round + 1, 2 * timing.idleRoundsPerLevel + 1);
    if (const int animation = m_character.pickState("IDLINGLEVEL" + std::to_string(level()));
        animation >= 0)
        m_animation = AnimationJob{animation, 0};
    m_quietSince = now;
    return true;
}

void CharacterIdle::end(bool leaveAnimation) {
    if (m_animation) {
        m_animation.reset();
        if (leaveAnimation)
            this->leaveAnimation();
    }
    m_quietSince.reset();
    if (m_idling) {
        m_idling = false;
        m_round = 0;
        m_character.m_engine->post(AgentEngine::Event::Kind::IdleComplete, m_character.m_id);
    }
}

// Whoever asks a resting character for something should not wait for it to finish looking
// about: the idle animation is left at once by its exit branches, hurried, or, drawn without
// any, cut to the rest pose. Either way the character ends at rest, so no return is owed.
void CharacterIdle::leaveAnimation() {
    EngineCharacter &c = m_character;
    c.m_returnOwed = -1;
    AnimationPlayer &player = c.m_player;
    if (!player.isPlaying())
        return;
    const AgentEngine &engine = *c.m_engine;
    if (player.hurryOut(engine.m_services.clock.now(), engine.m_timing.idleExitMs))
        return;
    const int rest = c.animationIndex("RestPose");
    const int still = rest >= 0 ? rest : player.animation();
    const auto &frames = c.m_definition.animations[std::size_t(still)].frames;
    if (!frames.empty() && (!frames.front().images.empty() || frames.front().durationCs > 0))
        player.showStill(still, 0);
    else
        player.halt();
}

} // namespace tw
