// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A character's command list: the entries of its pop-up menu and the voice commands spoken to
// it, plus the list's own caption, voice and visibility. Mirrors src/platform/AgentCommands.h.

#include "host/agent/engine/VoiceGrammar.h"

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tw {

class EngineCommands {
public:
    struct Entry {
        std::string name;
        std::string caption; // "&" marks the access key and stays in the text
        std::string voice;   // empty: no voice command
        bool enabled = true;
        bool visible = true;
        VoiceGrammar grammar;
    };

    // changed is called after every change (the view and the recognizer rebuild from it).
    explicit EngineCommands(std::function<void()> changed = {}) : m_changed(std::move(changed)) {}

    const std::string &caption() const { return m_caption; }
    void setCaption(const std::string &caption);
    const std::string &voice() const { return m_voice; }
    void setVoice(const std::string &voice);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

    // Raises Failure(FailureNumber::CommandRejected) when the name is empty or already used, or
    // the voice grammar is not well formed; the list is then unchanged.
    void add(const std::string &name, const std::string &caption, const std::string &voice,
             bool enabled, bool visible);
    // Raises Failure(FailureNumber::General) when there is no entry of that name.
    void remove(const std::string &name);
    void removeAll();
    int count() const { return static_cast<int>(m_entries.size()); }
    const std::vector<Entry> &entries() const { return m_entries; }
    // The entry of that name (exact comparison), or null.
    const Entry *find(const std::string &name) const;

private:
    void changed() const {
        if (m_changed)
            m_changed();
    }

    std::function<void()> m_changed;
    std::string m_caption;
    std::string m_voice;
    bool m_visible = true;
    std::vector<Entry> m_entries;
    // The entries' names, so that adding to a long list (one entry per application) does not
    // compare the new name with every name before it.
    std::unordered_set<std::string> m_names;
};

} // namespace tw
