// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechSynthesizer.h"

#include "host/agent/speech/Viseme.h"
#include "host/agent/speech/WaveSpeech.h"
#include "src/platform/Failure.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace tw {

namespace {

// espeak-ng calls back every this many milliseconds of sound: small, so the first sound is
// ready soon after a request.
constexpr int CallbackMs = 40;
// A long run of text is said a piece at a time: it ends after a sentence once it is this long,
// after any word at twice this, and inside a word (a text without blanks) at four times this.
// A piece takes a few milliseconds to make and lasts some twenty seconds.
constexpr std::size_t PieceChars = 300;

struct Settings {
    SpeechStyle style = SpeechStyle::Normal;
    int volume = SpeechFullVolume;
    int speed = SpeechSynthesizer::DefaultSpeed;
    int pitch = -1;

    bool operator==(const Settings &) const = default;
};

Settings settingsOf(const SpeechVoice &voice) {
    Settings s;
    if (voice.speed > 0)
        s.speed = voice.speed;
    if (voice.pitch > 0)
        s.pitch = voice.pitch;
    return s;
}

struct Segment {
    enum class Kind { Speech, Pause, Bookmark };

    Kind kind = Kind::Speech;
    Settings settings;
    std::wstring ssml;
    std::vector<int> words; // balloon word of each character of ssml; -1 for markup and blanks
    int lastWord = -1;      // the last balloon word this segment says
    bool hasText = false;   // something other than blanks and markup
    int value = 0;          // pause milliseconds or bookmark number
};

// Decodes one UTF-8 sequence at s[i]; invalid bytes give U+FFFD.
char32_t decode(std::string_view s, std::size_t &i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c >= 0x80 && (c < 0xC2 || c > 0xF4)) { // a stray continuation or impossible lead byte
        ++i;
        return 0xFFFD;
    }
    const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    if (n == 1 || i + n > s.size()) {
        ++i;
        return c < 0x80 ? c : 0xFFFD;
    }
    char32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += n;
    return cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp;
}

// Cuts a statement's parts into segments, each said by one espeak-ng call. It cuts only as
// far as the next segment asked for, so a book-length text is never held as markup whole.
class SegmentBuilder {
public:
    SegmentBuilder(const Settings &initial, const SpeechScript &script)
        : m_script(script), m_initial(initial), m_settings(initial) {}

    // The next segment in order, or nothing once the statement is all said.
    std::optional<Segment> next() {
        while (ready() == 0 && !m_done)
            step();
        if (ready() == 0)
            return std::nullopt;
        Segment segment = std::move(m_segments.front());
        m_segments.pop_front();
        return segment;
    }

private:
    // Segments that are complete: all but an open last one.
    std::size_t ready() const { return m_segments.size() - (m_open ? 1 : 0); }

    // Reads on: the rest of one part, or a text part until a segment is complete.
    void step() {
        if (m_part >= m_script.parts.size()) {
            close();
            m_done = true;
            return;
        }
        const SpeechPart &part = m_script.parts[m_part];
        if (part.kind == SpeechPart::Kind::Text) {
            if (text(part))
                return; // a segment was completed inside the text: the rest waits
        } else {
            other(part);
        }
        ++m_part;
        m_byte = 0;
    }

    void other(const SpeechPart &part) {
        switch (part.kind) {
        case SpeechPart::Kind::Text:
            break;
        case SpeechPart::Kind::Pause:
            close();
            m_segments.push_back({Segment::Kind::Pause, m_settings, {}, {}, -1, false, part.value});
            break;
        case SpeechPart::Kind::Bookmark:
            close();
            m_segments.push_back(
                {Segment::Kind::Bookmark, m_settings, {}, {}, -1, false, part.value});
            break;
        case SpeechPart::Kind::Emphasis:
            m_emphasisPending = true;
            break;
        case SpeechPart::Kind::Style:
            change([&](Settings &s) { s.style = part.style; });
            break;
        case SpeechPart::Kind::Volume:
            change([&](Settings &s) { s.volume = part.value; });
            break;
        case SpeechPart::Kind::Speed:
            change([&](Settings &s) { s.speed = part.value; });
            break;
        case SpeechPart::Kind::Pitch:
            change([&](Settings &s) { s.pitch = part.value; });
            break;
        case SpeechPart::Kind::Reset:
            change([&](Settings &s) { s = m_initial; });
            m_emphasisPending = false;
            break;
        }
    }

    template <typename F> void change(F f) {
        Settings next = m_settings;
        f(next);
        if (next == m_settings)
            return;
        close();
        m_settings = next;
    }

    // Goes on with a text part from where it stopped; gives true when it stopped again
    // because a segment was completed, false when the part is done.
    bool text(const SpeechPart &part) {
        while (m_byte < part.text.size()) {
            const std::size_t at = m_byte;
            const char32_t cp = decode(part.text, m_byte);
            const bool blank = cp <= 0x20 || cp == 0x7F;
            const int word = blank ? -1 : part.wordAt(at);
            if (!blank && m_emphasisPending) {
                markup(L"<emphasis>");
                m_inEmphasis = true;
                m_emphasisPending = false;
            } else if (blank && m_inEmphasis) {
                endEmphasis();
            }
            const std::size_t before = ready();
            character(blank ? U' ' : cp, word);
            if (ready() > before && m_byte < part.text.size())
                return true;
        }
        endEmphasis(); // a tag inside a word ends its stress there
        return false;
    }

    Segment &open() {
        if (!m_open) {
            m_segments.push_back({Segment::Kind::Speech, m_settings, {}, {}, -1, false, 0});
            m_open = true;
        }
        return m_segments.back();
    }

    void markup(std::wstring_view s) {
        Segment &seg = open();
        seg.ssml += s;
        seg.words.insert(seg.words.end(), s.size(), -1);
    }

    void endEmphasis() {
        if (m_inEmphasis)
            markup(L"</emphasis>");
        m_inEmphasis = false;
    }

    void character(char32_t cp, int word) {
        Segment &seg = open();
        std::wstring_view out;
        wchar_t single[2] = {static_cast<wchar_t>(cp), 0};
        switch (cp) {
        case U'<':
            out = L"&lt;";
            break;
        case U'>':
            out = L"&gt;";
            break;
        case U'&':
            out = L"&amp;";
            break;
        default:
            out = std::wstring_view(single, 1);
        }
        seg.ssml += out;
        seg.words.insert(seg.words.end(), out.size(), word);
        seg.lastWord = std::max(seg.lastWord, word);
        seg.hasText = seg.hasText || cp != U' ';
        endPieceAfter(cp);
    }

    // Closes a long segment where a piece may end, so it is made and said piece by piece.
    void endPieceAfter(char32_t cp) {
        const std::size_t length = m_segments.back().ssml.size();
        const bool blank = cp == U' ';
        const bool afterSentence = blank && (m_lastSpoken == U'.' || m_lastSpoken == U'!' ||
                                             m_lastSpoken == U'?' || m_lastSpoken == U';');
        if (!blank)
            m_lastSpoken = cp;
        if (m_inEmphasis || length < PieceChars)
            return;
        if (afterSentence || (blank && length >= 2 * PieceChars) || length >= 4 * PieceChars)
            close();
    }

    void close() {
        endEmphasis();
        if (m_open && !m_segments.back().hasText)
            m_segments.pop_back();
        m_open = false;
    }

    const SpeechScript &m_script;
    std::size_t m_part = 0; // the part being read
    std::size_t m_byte = 0; // how far into a text part
    bool m_done = false;
    Settings m_initial;
    Settings m_settings;
    std::deque<Segment> m_segments;
    bool m_open = false;
    bool m_emphasisPending = false;
    bool m_inEmphasis = false;
    char32_t m_lastSpoken = 0; // the last character that was not a blank
};

// One utterance being made: turns espeak-ng's callbacks into chunks with balloon-word events.
class Run {
public:
    Run(const SpeechScript &script, int sampleRate) : m_script(script), m_rate(sampleRate) {}

    bool cancelled() const { return m_cancelled; }
    // Where the chunks made from now on go.
    void setHandler(const SpeechChunkHandler *handler) { m_handler = handler; }
    std::int64_t producedMs() const { return nowMs(); }

    void beginSegment(const Segment &segment) {
        m_segment = &segment;
        m_segmentStartMs = nowMs();
        m_gain = segment.settings.volume / double(SpeechFullVolume);
    }

    // After espeak-ng returns: words it never reported (punctuation, mapped text) show now.
    void endSegment() {
        flushWords(m_segment->lastWord, nowMs());
        m_segment = nullptr;
        deliver({});
    }

    void pause(int ms) {
        mouth(SpeechMouth::Closed, nowMs());
        std::int64_t frames = std::int64_t(ms) * m_rate / 1000;
        while (frames > 0 && !m_cancelled) {
            const auto n = std::min<std::int64_t>(frames, m_rate / 2);
            deliver(std::vector<std::int16_t>(static_cast<std::size_t>(n), 0));
            frames -= n;
        }
    }

    void bookmark(int mark) {
        m_pending.push_back({SpeechEvent::Kind::Bookmark, at(nowMs()), mark});
        deliver({});
    }

    void finish() {
        const std::int64_t end = nowMs();
        flushWords(static_cast<int>(m_script.balloonWords.size()) - 1, end);
        mouth(SpeechMouth::Closed, end);
        SpeechChunk chunk = makeChunk({});
        chunk.last = true;
        chunk.durationMs = end;
        send(std::move(chunk));
    }

    int onAudio(short *wav, int count, espeak_EVENT *events) {
        for (espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
            const std::int64_t t = m_segmentStartMs + std::max(e->audio_position, 0);
            if (e->type == espeakEVENT_WORD)
                flushWords(wordAt(e->text_position), t);
            else if (e->type == espeakEVENT_PHONEME)
                mouth(Viseme::mouthOf(std::string_view(e->id.string, strnlen(e->id.string, 8))), t);
        }
        std::vector<std::int16_t> samples;
        if (wav && count > 0) {
            samples.resize(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                samples[i] = static_cast<std::int16_t>(std::lround(wav[i] * m_gain));
        }
        deliver(std::move(samples));
        return m_cancelled ? 1 : 0;
    }

private:
    std::int64_t nowMs() const { return m_frames * 1000 / m_rate; }

    // Events never go back in time, even when espeak-ng's positions do.
    std::int64_t at(std::int64_t t) {
        m_lastTime = std::max(m_lastTime, t);
        return m_lastTime;
    }

    // The balloon word at espeak-ng's 1-based character position. Positions can point at
    // markup, blanks or past the end (numbers read as several words); the nearest spoken
    // character after, else before, decides.
    int wordAt(int position) const {
        if (!m_segment || m_segment->words.empty())
            return -1;
        const std::vector<int> &words = m_segment->words;
        const std::size_t n = words.size();
        const std::size_t start = position > 0 ? std::size_t(position - 1) : 0;
        for (std::size_t k = start; k < n; ++k)
            if (words[k] >= 0)
                return words[k];
        for (std::size_t k = std::min(start, n - 1) + 1; k-- > 0;)
            if (words[k] >= 0)
                return words[k];
        return -1;
    }

    // Reports every word up to and including last that has not been reported yet, so each
    // balloon word gets exactly one event, in order.
    void flushWords(int last, std::int64_t t) {
        const int count = static_cast<int>(m_script.balloonWords.size());
        last = std::min(last, count - 1);
        while (m_lastWord < last)
            m_pending.push_back({SpeechEvent::Kind::Word, at(t), ++m_lastWord});
    }

    void mouth(SpeechMouth m, std::int64_t t) {
        if (static_cast<int>(m) == m_lastMouth)
            return;
        m_lastMouth = static_cast<int>(m);
        m_pending.push_back({SpeechEvent::Kind::Mouth, at(t), m_lastMouth});
    }

    SpeechChunk makeChunk(std::vector<std::int16_t> samples) {
        SpeechChunk chunk;
        chunk.sampleRate = m_rate;
        chunk.channels = 1;
        m_frames += static_cast<std::int64_t>(samples.size());
        chunk.samples = std::move(samples);
        chunk.events = std::move(m_pending);
        m_pending.clear();
        return chunk;
    }

    void deliver(std::vector<std::int16_t> samples) {
        if (samples.empty() && m_pending.empty())
            return;
        send(makeChunk(std::move(samples)));
    }

    void send(SpeechChunk &&chunk) {
        if (!m_cancelled && m_handler && !(*m_handler)(std::move(chunk)))
            m_cancelled = true;
    }

    const SpeechScript &m_script;
    int m_rate;
    const SpeechChunkHandler *m_handler = nullptr;
    const Segment *m_segment = nullptr;
    std::int64_t m_segmentStartMs = 0;
    std::int64_t m_frames = 0;
    std::int64_t m_lastTime = 0;
    double m_gain = 1.0;
    int m_lastWord = -1;
    int m_lastMouth = -1;
    bool m_cancelled = false;
    std::vector<SpeechEvent> m_pending;
};

// espeak-ng's global state, touched only under its lock.
struct Engine {
    std::mutex mutex;
    bool started = false;
    int sampleRate = 0; // 0: could not start
    std::string voice;  // the voice espeak-ng has now
    Run *run = nullptr; // the utterance its callbacks belong to
};

Engine &engine() {
    static Engine e;
    return e;
}

int onSynth(short *wav, int count, espeak_EVENT *events) {
    Run *run = engine().run;
    return run ? run->onAudio(wav, count, events) : 1;
}

// Starts espeak-ng once; the caller holds the lock.
bool start(Engine &e) {
    if (!e.started) {
        e.started = true;
        const int rate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, CallbackMs, nullptr,
                              espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
        if (rate > 0) {
            espeak_SetSynthCallback(onSynth);
            e.sampleRate = rate;
        }
    }
    return e.sampleRate > 0;
}

bool useVoice(Engine &e, const std::string &name) {
    if (e.voice == name)
        return true;
    if (espeak_SetVoiceByName(name.c_str()) != EE_OK)
        return false;
    e.voice = name;
    return true;
}

void speakSegment(Engine &e, Run &run, const Segment &segment, const SpeechVoice &voice) {
    const std::string name = SpeechSynthesizer::voiceName(voice, segment.settings.style);
    const std::string variant = name.substr(std::min(name.find('+'), name.size()));
    // A language espeak-ng lacks falls back on American English, keeping the variant.
    if (!useVoice(e, name) && !useVoice(e, "en-us" + variant) && !useVoice(e, "en-us"))
        throw Failure(FailureNumber::SpeechEngineUnavailable,
                      "The speech engine has no voice for " + name + ".");
    const Settings &s = segment.settings;
    const bool female = voice.gender == 1;
    espeak_SetParameter(
        espeakRATE, std::clamp(s.speed, SpeechSynthesizer::MinSpeed, SpeechSynthesizer::MaxSpeed),
        0);
    espeak_SetParameter(espeakPITCH, SpeechSynthesizer::pitchSetting(s.pitch, female), 0);
    espeak_SetParameter(espeakRANGE, s.style == SpeechStyle::Monotone ? 0 : 50, 0);
    run.beginSegment(segment);
    const espeak_ERROR result =
        espeak_Synth(segment.ssml.c_str(), (segment.ssml.size() + 1) * sizeof(wchar_t), 0,
                     POS_CHARACTER, 0, espeakCHARS_WCHAR | espeakSSML, nullptr, nullptr);
    if (result == EE_INTERNAL_ERROR)
        throw Failure(FailureNumber::SpeechEngineUnavailable,
                      "The speech engine failed to say the text.");
    run.endSegment();
}

} // namespace

SpeechTimeline SpeechSynthesizer::synthesize(const SpeechRequest &request) {
    SpeechTimeline timeline;
    stream(request, [&](SpeechChunk &&chunk) {
        timeline.append(std::move(chunk));
        return true;
    });
    return timeline;
}

bool SpeechSynthesizer::stream(const SpeechRequest &request, const SpeechChunkHandler &handler) {
    SpeechStream stream(request);
    while (stream.next(handler)) {
    }
    return !stream.cancelled();
}

struct SpeechStream::State {
    explicit State(SpeechRequest r)
        : request(std::move(r)), segments(settingsOf(request.voice), request.script) {}

    SpeechRequest request;
    SegmentBuilder segments;         // reads request.script
    std::optional<Segment> upcoming; // the next segment to say, when there is one
    std::optional<Run> run;          // once the engine has started
    bool ended = false;
    bool cancelled = false;
};

SpeechStream::SpeechStream(SpeechRequest request) : m(std::make_unique<State>(std::move(request))) {
    if (m->request.script.statement.soundFile.empty()) {
        m->request.script.statement.text = {}; // the parts say it; a long text is not kept twice
        m->upcoming = m->segments.next();
    }
}

SpeechStream::~SpeechStream() = default;

bool SpeechStream::cancelled() const {
    return m->cancelled;
}

std::int64_t SpeechStream::producedMs() const {
    return m->run ? m->run->producedMs() : 0;
}

bool SpeechStream::next(const SpeechChunkHandler &handler) {
    if (m->ended)
        return false;
    if (!m->request.script.statement.soundFile.empty()) {
        m->ended = true;
        m->cancelled = !WaveSpeech::stream(m->request.script, handler);
        return false;
    }
    Engine &e = engine();
    std::lock_guard lock(e.mutex);
    if (!start(e)) {
        m->ended = true;
        throw Failure(FailureNumber::SpeechEngineUnavailable,
                      "The speech engine espeak-ng could not be started.");
    }
    if (!m->run)
        m->run.emplace(m->request.script, e.sampleRate);
    Run &run = *m->run;
    run.setHandler(&handler);
    e.run = &run;
    // The engine's callbacks and the run's handler belong to this call only.
    const auto detach = [&] {
        e.run = nullptr;
        run.setHandler(nullptr);
    };
    try {
        if (m->upcoming) {
            const Segment segment = std::move(*m->upcoming);
            m->upcoming.reset();
            switch (segment.kind) {
            case Segment::Kind::Speech:
                speakSegment(e, run, segment, m->request.voice);
                break;
            case Segment::Kind::Pause:
                run.pause(segment.value);
                break;
            case Segment::Kind::Bookmark:
                run.bookmark(segment.value);
                break;
            }
            if (!run.cancelled())
                m->upcoming = m->segments.next();
        }
        if (!run.cancelled() && !m->upcoming)
            run.finish();
    } catch (...) {
        detach();
        m->ended = true;
        throw;
    }
    detach();
    m->cancelled = run.cancelled();
    m->ended = m->cancelled || !m->upcoming;
    return !m->ended;
}

bool SpeechSynthesizer::available() {
    Engine &e = engine();
    std::lock_guard lock(e.mutex);
    return start(e);
}

int SpeechSynthesizer::sampleRate() {
    Engine &e = engine();
    std::lock_guard lock(e.mutex);
    return start(e) ? e.sampleRate : 0;
}

bool SpeechSynthesizer::prepare(const SpeechVoice &voice) {
    Engine &e = engine();
    std::lock_guard lock(e.mutex);
    return start(e) && useVoice(e, voiceName(voice, SpeechStyle::Normal));
}

std::string SpeechSynthesizer::language(std::uint16_t languageId) {
    // Primary language (low 10 bits), sublanguage (high 6 bits, -1 for any) and espeak-ng's name.
    struct Entry {
        int primary;
        int sub;
        const char *name;
    };
    static constexpr Entry Table[] = {
        {0x01, -1, "ar"},   {0x02, -1, "bg"},     {0x03, -1, "ca"},    {0x04, 3, "yue"},
        {0x04, -1, "cmn"},  {0x05, -1, "cs"},     {0x06, -1, "da"},    {0x07, -1, "de"},
        {0x08, -1, "el"},   {0x09, 2, "en-gb"},   {0x09, -1, "en-us"}, {0x0A, 1, "es"},
        {0x0A, 3, "es"},    {0x0A, -1, "es-419"}, {0x0B, -1, "fi"},    {0x0C, 2, "fr-be"},
        {0x0C, 4, "fr-ch"}, {0x0C, -1, "fr"},     {0x0D, -1, "he"},    {0x0E, -1, "hu"},
        {0x0F, -1, "is"},   {0x10, -1, "it"},     {0x11, -1, "ja"},    {0x12, -1, "ko"},
        {0x13, -1, "nl"},   {0x14, -1, "nb"},     {0x15, -1, "pl"},    {0x16, 1, "pt-br"},
        {0x16, -1, "pt"},   {0x18, -1, "ro"},     {0x19, -1, "ru"},    {0x1A, 1, "hr"},
        {0x1A, 5, "bs"},    {0x1A, -1, "sr"},     {0x1B, -1, "sk"},    {0x1C, -1, "sq"},
        {0x1D, -1, "sv"},   {0x1E, -1, "th"},     {0x1F, -1, "tr"},    {0x20, -1, "ur"},
        {0x21, -1, "id"},   {0x22, -1, "uk"},     {0x23, -1, "be"},    {0x24, -1, "sl"},
        {0x25, -1, "et"},   {0x26, -1, "lv"},     {0x27, -1, "lt"},    {0x29, -1, "fa"},
        {0x2A, -1, "vi"},   {0x2B, -1, "hy"},     {0x2C, -1, "az"},    {0x2D, -1, "eu"},
        {0x2F, -1, "mk"},   {0x36, -1, "af"},     {0x37, -1, "ka"},    {0x39, -1, "hi"},
        {0x3E, -1, "ms"},   {0x41, -1, "sw"},     {0x45, -1, "bn"},    {0x49, -1, "ta"},
    };
    const int primary = languageId & 0x3FF;
    const int sub = languageId >> 10;
    for (const Entry &entry : Table)
        if (entry.primary == primary && (entry.sub == sub || entry.sub < 0))
            return entry.name;
    return "en-us";
}

std::string SpeechSynthesizer::voiceName(const SpeechVoice &voice, SpeechStyle style) {
    const bool female = voice.gender == 1;
    std::string variant;
    if (style == SpeechStyle::Whisper)
        variant = female ? "whisperf" : "whisper";
    else if (voice.age >= 60)
        variant = female ? "grandma" : "grandpa";
    else if (voice.age > 0 && voice.age < 13)
        variant = "f5"; // the highest of the plain variants sounds youngest
    else if (female)
        variant = "f3";
    std::string name = language(voice.languageId);
    if (!variant.empty())
        name += "+" + variant;
    return name;
}

int SpeechSynthesizer::pitchSetting(int hz, bool female) {
    if (hz <= 0)
        return 50;
    // Measured on espeak-ng 1.51: the baseline pitch grows by about e^(1/93.5) per step, and
    // the middle setting gives about 90 Hz for male voices and 178 Hz for female ones.
    const double middle = female ? 178.0 : 90.0;
    const long setting = std::lround(50.0 + 93.5 * std::log(hz / middle));
    return static_cast<int>(std::clamp<long>(setting, 0, 100));
}

} // namespace tw
