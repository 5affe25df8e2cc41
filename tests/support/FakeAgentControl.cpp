// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FakeAgentControl.h"

#include "src/platform/Failure.h"

#include <vector>

namespace tw {

namespace {

// A request that is finished from the moment it is made, with no error. Code that checks the
// status therefore goes straight on, and tests see the order of the calls without any timing.
class FakeRequest : public AgentRequest {
public:
    FakeRequest(QString characterId, QString line)
        : m_characterId(std::move(characterId)), m_line(std::move(line)) {}
    QString characterId() const override { return m_characterId; }
    RequestStatus status() const override { return RequestStatus::Done; }
    std::int32_t number() const override { return 0; }
    QString description() const override { return {}; }
    // The transcript line that made it, so a Wait can name what it waits for.
    QString line() const { return m_line; }

private:
    QString m_characterId;
    QString m_line;
};

[[noreturn]] void reject(const std::string &description) {
    throw Failure(FailureNumber::CommandRejected, description);
}

} // namespace

// Checks the brackets with a stack whose first entry stands for the whole grammar and is never
// popped. Each entry notes whether it holds a word since it was opened or since its last bar.
// "(Ann[])" passes: the empty square group closes without a word, and the round one already has
// "Ann".
bool isAcceptedVoiceGrammar(const QString &grammar) {
    // An empty grammar is accepted, but one made of blanks alone is not: it sets no hasWord and
    // fails at the end.
    if (grammar.isEmpty())
        return true;
    struct Group {
        QChar open; // '\0' for the whole grammar
        bool hasWord = false;
    };
    std::vector<Group> groups{{QChar()}};
    for (const QChar c : grammar) {
        if (c == u'[' || c == u'(') {
            groups.push_back({c});
        } else if (c == u']' || c == u')') {
            // A closing bracket must match the innermost open one, so "(a]" fails, as does a "]"
            // with nothing open. Round brackets also need a word, so "()" fails.
            const QChar open = c == u']' ? QChar(u'[') : QChar(u'(');
            // Empty optional words are allowed: a contact without a last name gives "(Ann[])".
            if (groups.size() == 1 || groups.back().open != open ||
                (open == u'(' && !groups.back().hasWord))
                return false;
            groups.pop_back();
            // A closed group counts as a word for the group around it, so "([a])" is accepted.
            groups.back().hasWord = true;
        } else if (c == u'|') {
            // A bar is taken only directly inside round brackets and after a word: "a|b", "[a|b]"
            // and "(|a)" all fail.
            if (groups.back().open != u'(' || !groups.back().hasWord)
                return false;
            // Each alternative needs a word of its own. Without this reset "(a|)" would pass on
            // the strength of its first word.
            groups.back().hasWord = false;
        } else if (!c.isSpace()) {
            groups.back().hasWord = true;
        }
    }
    // More than one entry left means a bracket was never closed, as in "(a".
    return groups.size() == 1 && groups.back().hasWord;
}

// All checks come before the append, so a rejected command leaves the list as it was. Names are
// compared with their letter case, so "Help" and "help" can stand side by side.
void FakeCommands::add(const QString &name, const QString &caption, const QString &voice,
                       bool enabled, bool visible) {
    if (name.isEmpty())
        reject("A command needs a name.");
    for (const auto &entry : m_entries)
        if (entry.name == name)
            reject("The command name \"" + name.toStdString() + "\" is already in use.");
    if (!isAcceptedVoiceGrammar(voice))
        reject("The voice grammar \"" + voice.toStdString() + "\" of the command \"" +
               name.toStdString() + "\" is not valid.");
    m_entries.append({name, caption, voice, enabled, visible});
}

void FakeCommands::remove(const QString &name) {
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].name == name) {
            // Returns right after the removal, since add() keeps names unique and the later
            // indexes have shifted.
            m_entries.removeAt(i);
            return;
        }
    }
    throw Failure(FailureNumber::General,
                  "There is no command named \"" + name.toStdString() + "\".");
}

// The sizes are read from m_file because the parameter has been moved from by then. This relies on
// m_file being declared before them, as members are initialised in declaration order.
FakeCharacter::FakeCharacter(QString characterId, FakeCharacterFile file, Transcript &transcript)
    : m_characterId(std::move(characterId)), m_file(std::move(file)), m_transcript(transcript),
      m_width(m_file.width), m_height(m_file.height) {}

// Requests are made here, so each one leaves a transcript line such as "AgentA Show" and carries
// the same line for a later Wait.
RequestHandle FakeCharacter::request(const QString &what) {
    const QString line = m_characterId + u' ' + what;
    m_transcript.add(line);
    return std::make_shared<FakeRequest>(m_characterId, line);
}

RequestHandle FakeCharacter::show() {
    m_visible = true;
    return request(QStringLiteral("Show"));
}

RequestHandle FakeCharacter::hide() {
    m_visible = false;
    return request(QStringLiteral("Hide"));
}

// An unknown animation throws before anything is written, so the transcript holds only animations
// that exist, spelt as the caller gave them.
RequestHandle FakeCharacter::play(const QString &animationName) {
    // Animation names match whatever their capitals, as on the platform.
    if (!m_file.animations.contains(animationName, Qt::CaseInsensitive))
        throw Failure(FailureNumber::AnimationNotFound,
                      "The character \"" + m_file.name.toStdString() +
                          "\" has no animation named \"" + animationName.toStdString() + "\".");
    return request(QStringLiteral("Play ") + animationName);
}

RequestHandle FakeCharacter::speak(const QString &text, const QString &soundFile) {
    QString what = QStringLiteral("Speak ") + text;
    if (!soundFile.isEmpty())
        what += QStringLiteral(" [sound ") + soundFile + u']';
    return request(what);
}

// Waiting on AgentA's Show from AgentB gives "AgentB Wait AgentA Show". An empty handle, or a
// request of the same character, is refused before anything is recorded.
RequestHandle FakeCharacter::wait(const RequestHandle &waitedFor) {
    if (!waitedFor)
        throw Failure(FailureNumber::General, "There is no request to wait for.");
    if (waitedFor->characterId() == m_characterId)
        throw Failure(FailureNumber::General, "A character cannot wait for its own request.");
    // A request of another class has no transcript line, so the text falls back to its character
    // ID.
    const auto *fake = dynamic_cast<const FakeRequest *>(waitedFor.get());
    return request(QStringLiteral("Wait ") +
                   (fake ? fake->line() : waitedFor->characterId() + QStringLiteral(" request")));
}

// Makes no request, so there is nothing to wait for; the line goes to the transcript directly.
void FakeCharacter::stop() {
    m_transcript.add(m_characterId + QStringLiteral(" Stop"));
}

// The position changes at once, not when some movement ends, so code that reads it after the call
// sees the target.
RequestHandle FakeCharacter::moveTo(int x, int y) {
    m_left = x;
    m_top = y;
    return request(QStringLiteral("MoveTo %1 %2").arg(x).arg(y));
}

// A transcript passed in is borrowed and must outlive the control. With null, the control writes
// to its own.
FakeAgentControl::FakeAgentControl(Transcript *transcript, QObject *parent)
    : AgentControl(parent), m_transcript(transcript ? transcript : &m_ownTranscript) {}

// A second file for the same path replaces the first. Characters already loaded keep the copy they
// were made with.
void FakeAgentControl::addCharacterFile(const QString &path, FakeCharacterFile file) {
    m_files.insert_or_assign(path, std::move(file));
}

// The ID must be free and the path must have been added beforehand; the disk is not looked at.
// When either check throws, no character is added.
void FakeAgentControl::load(const QString &characterId, const QString &path) {
    if (m_characters.contains(characterId))
        throw Failure(FailureNumber::General,
                      "The character ID \"" + characterId.toStdString() + "\" is already in use.");
    const auto file = m_files.find(path);
    if (file == m_files.end())
        throw Failure(FailureNumber::CharacterLoadFailed,
                      "The character file \"" + path.toStdString() + "\" cannot be loaded.");
    m_characters.emplace(characterId,
                         std::make_shared<FakeCharacter>(characterId, file->second, *m_transcript));
}

// An unknown ID is ignored. The map gives up its share only, so the object lives on while someone
// else still holds one.
void FakeAgentControl::unload(const QString &characterId) {
    m_characters.erase(characterId);
}

// Gives a plain pointer without a share in the character, so do not keep it past unload().
FakeCharacter *FakeAgentControl::character(const QString &characterId) const {
    const auto it = m_characters.find(characterId);
    return it == m_characters.end() ? nullptr : it->second.get();
}

// Unlike character(), this hands out a share of the ownership.
std::shared_ptr<AgentCharacter> FakeAgentControl::findCharacter(const QString &characterId) const {
    const auto it = m_characters.find(characterId);
    return it == m_characters.end() ? nullptr : it->second;
}

} // namespace tw
