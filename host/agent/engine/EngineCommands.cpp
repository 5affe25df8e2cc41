// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/engine/EngineCommands.h"

#include "src/platform/Failure.h"

#include <algorithm>

namespace tw {

void EngineCommands::setCaption(const std::string &caption) {
    m_caption = caption;
    changed();
}

void EngineCommands::setVoice(const std::string &voice) {
    m_voice = voice;
    changed();
}

void EngineCommands::setVisible(bool visible) {
    m_visible = visible;
    changed();
}

void EngineCommands::add(const std::string &name, const std::string &caption,
                         const std::string &voice, bool enabled, bool visible) {
    const auto reject = [&](const std::string &why) {
        throw Failure(FailureNumber::CommandRejected,
                      "The command \"" + name + "\" cannot be added: " + why + ".");
    };
    if (name.empty())
        throw Failure(FailureNumber::CommandRejected,
                      "A command cannot be added without a name (caption \"" + caption + "\").");
    if (m_names.contains(name))
        reject("a command of that name is already in the list");
    if (const std::string why = VoiceGrammar::problem(voice); !why.empty())
        reject("its voice grammar \"" + voice + "\" is not valid: " + why);
    m_entries.push_back({name, caption, voice, enabled, visible, VoiceGrammar::parse(voice)});
    m_names.insert(name);
    changed();
}

void EngineCommands::remove(const std::string &name) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry &e) { return e.name == name; });
    if (it == m_entries.end())
        throw Failure(FailureNumber::General,
                      "There is no command named \"" + name + "\" in the list.");
    m_names.erase(it->name);
    m_entries.erase(it);
    changed();
}

void EngineCommands::removeAll() {
    m_entries.clear();
    m_names.clear();
    changed();
}

const EngineCommands::Entry *EngineCommands::find(const std::string &name) const {
    for (const Entry &e : m_entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

} // namespace tw
