// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A recording stand-in for the character service, for tests of the system until they run
// against the real engine. It acts at once instead of queueing: Show and Hide change visibility,
// MoveTo the position, and every request is reported done. Each request (and Stop) adds a line to
// the transcript: "AgentA Play Explain", "AgentB Speak Hello", "AgentA MoveTo 0 150",
// "AgentB Wait AgentA Speak Why?". Play of an animation the character lacks raises, and so does
// a command entry the real platform would refuse. Events are not raised by themselves: a test
// emits the control's signals when it wants a handler to run.

#include "src/platform/AgentControl.h"
#include "tests/support/Transcript.h"

#include <map>
#include <memory>

namespace tw {

// What a character file holds, as far as the system can see.
struct FakeCharacterFile {
    QString name;
    QString description;
    QStringList animations;
    int width = 128;
    int height = 128;
};

// Whether the platform would accept the voice grammar: words, [optional words] and
// (alternative|alternative) groups, properly nested, with no empty alternative; a bar only
// directly inside parentheses. An empty text means no voice and is accepted.
bool isAcceptedVoiceGrammar(const QString &grammar);

class FakeCommands : public AgentCommands {
public:
    QString caption() const override { return m_caption; }
    void setCaption(const QString &caption) override { m_caption = caption; }
    QString voice() const override { return m_voice; }
    void setVoice(const QString &voice) override { m_voice = voice; }
    bool isVisible() const override { return m_visible; }
    void setVisible(bool visible) override { m_visible = visible; }
    void add(const QString &name, const QString &caption, const QString &voice, bool enabled,
             bool visible) override;
    void remove(const QString &name) override;
    void removeAll() override { m_entries.clear(); }
    int count() const override { return static_cast<int>(m_entries.size()); }
    QList<CommandEntry> entries() const override { return m_entries; }

private:
    QString m_caption;
    QString m_voice;
    bool m_visible = true;
    QList<CommandEntry> m_entries;
};

class FakeCharacter : public AgentCharacter {
public:
    FakeCharacter(QString characterId, FakeCharacterFile file, Transcript &transcript);

    QString characterId() const override { return m_characterId; }
    RequestHandle show() override;
    RequestHandle hide() override;
    bool isVisible() const override { return m_visible; }
    RequestHandle play(const QString &animationName) override;
    RequestHandle speak(const QString &text, const QString &soundFile = {}) override;
    RequestHandle wait(const RequestHandle &request) override;
    void stop() override;
    RequestHandle moveTo(int x, int y) override;
    int left() const override { return m_left; }
    int top() const override { return m_top; }
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    void setWidth(int width) override { m_width = width; }
    void setHeight(int height) override { m_height = height; }
    QString name() const override { return m_file.name; }
    QString description() const override { return m_file.description; }
    bool idleOn() const override { return m_idleOn; }
    void setIdleOn(bool on) override { m_idleOn = on; }
    bool hasOtherClients() const override { return m_hasOtherClients; }
    QStringList animationNames() const override { return m_file.animations; }
    AgentCommands &commands() override { return m_commands; }

    // What a test sets up or reads beyond the interface.
    void setHasOtherClients(bool shared) { m_hasOtherClients = shared; }
    FakeCommands &fakeCommands() { return m_commands; }

private:
    RequestHandle request(const QString &what);

    QString m_characterId;
    FakeCharacterFile m_file;
    Transcript &m_transcript;
    FakeCommands m_commands;
    bool m_visible = false;
    bool m_idleOn = true;
    bool m_hasOtherClients = false;
    int m_left = 0;
    int m_top = 0;
    int m_width;
    int m_height;
};

class FakeAgentControl : public AgentControl {
public:
    // Without a transcript of its own choosing, the control keeps one.
    explicit FakeAgentControl(Transcript *transcript = nullptr, QObject *parent = nullptr);

    // Makes a path loadable; any other path fails to load.
    void addCharacterFile(const QString &path, FakeCharacterFile file);

    void load(const QString &characterId, const QString &path) override;
    void unload(const QString &characterId) override;
    bool isPropertySheetVisible() const override { return m_propertySheetVisible; }
    void setPropertySheetVisible(bool visible) override { m_propertySheetVisible = visible; }

    // The loaded character, for a test to set up or inspect; null when not loaded.
    FakeCharacter *character(const QString &characterId) const;
    Transcript &transcript() { return *m_transcript; }

protected:
    std::shared_ptr<AgentCharacter> findCharacter(const QString &characterId) const override;

private:
    Transcript m_ownTranscript;
    Transcript *m_transcript;
    std::map<QString, FakeCharacterFile> m_files;
    std::map<QString, std::shared_ptr<FakeCharacter>> m_characters;
    bool m_propertySheetVisible = false;
};

} // namespace tw
