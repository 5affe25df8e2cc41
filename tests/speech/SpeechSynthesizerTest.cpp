// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechSynthesizer.h"
#include "src/platform/Failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

using namespace tw;

namespace {

SpeechTimeline say(const std::string &text, const SpeechVoice &voice = {}) {
    return SpeechSynthesizer::synthesize({SpeechMarkup::parse(text), voice});
}

// The times keep the order of the events and are not sorted, so a check for rising times tests the
// order the synthesizer gave.
std::vector<std::int64_t> timesOf(const SpeechTimeline &t, SpeechEvent::Kind kind) {
    std::vector<std::int64_t> out;
    for (const SpeechEvent &e : t.events)
        if (e.kind == kind)
            out.push_back(e.timeMs);
    return out;
}

// Root of the mean square, summed in double because squares of 16-bit samples would soon overflow
// an int. No samples give 0 instead of a division by zero. For 3 and 4 the result is the root of
// 12.5, about 3.5.
double rms(const std::vector<std::int16_t> &s) {
    double sum = 0;
    for (std::int16_t v : s)
        sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

// Share of neighbouring samples that change sign among the audible ones: voiced speech
// crosses zero at its pitch, whispered speech (noise) much more often.
double zeroCrossingRate(const std::vector<std::int16_t> &s) {
    int crossings = 0;
    int counted = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        // A pair is left out only when both samples are quieter than 300, since faint noise around
        // zero would add crossings that nobody hears.
        if (std::abs(s[i]) < 300 && std::abs(s[i - 1]) < 300)
            continue;
        ++counted;
        // Zero counts as positive here. The samples 400, -400, 400 make two pairs with two
        // crossings, a rate of 1.
        crossings += (s[i] >= 0) != (s[i - 1] >= 0) ? 1 : 0;
    }
    return counted ? double(crossings) / counted : 0;
}

// Pitch of each loud 40 ms frame by autocorrelation, between 50 and 400 Hz.
std::vector<double> pitchTrack(const SpeechTimeline &t) {
    std::vector<double> out;
    // The frames follow each other without overlap, and a rest shorter than a frame is left out.
    // At 22050 Hz a frame has 882 samples.
    const std::size_t n = std::size_t(t.sampleRate) * 40 / 1000;
    for (std::size_t start = 0; start + n < t.samples.size(); start += n) {
        double energy = 0;
        for (std::size_t i = 0; i < n; ++i)
            energy += double(t.samples[start + i]) * t.samples[start + i];
        // The threshold is on the mean square, so 4e6 stands for an rms of 2000. Pauses and faint
        // sounds would give random pitches and spoil the median and spread.
        if (energy / double(n) < 4e6)
            continue;
        int best = 0;
        double bestValue = 0;
        // The lag is the length of a pitch period in samples, so the highest pitch is tried first.
        // At 22050 Hz the lags run from 55 to 440.
        for (int lag = t.sampleRate / 400; lag < t.sampleRate / 50; ++lag) {
            double c = 0;
            for (std::size_t i = 0; i + std::size_t(lag) < n; ++i)
                c += double(t.samples[start + i]) * t.samples[start + i + std::size_t(lag)];
            // A longer lag leaves fewer products to add up. Dividing by their number keeps short
            // lags from winning merely by having more of them.
            c /= double(n - std::size_t(lag));
            // Only a greater value replaces the best, so of equal peaks the shortest lag stays. A
            // frame without any positive correlation keeps best at 0 and adds no pitch below.
            if (c > bestValue) {
                bestValue = c;
                best = lag;
            }
        }
        // The period turns back into a frequency: a lag of 220 samples at 22050 Hz is about 100
        // Hz.
        if (best > 0)
            out.push_back(double(t.sampleRate) / best);
    }
    return out;
}

// The vector is taken by value, so sorting leaves the caller's order alone. An even count gives
// the upper of the two middle values: 100, 110, 120, 400 gives 120. A few wrongly measured frames
// hardly move it, unlike a mean.
double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Standard deviation over all values, divided by their count and not by one less: 100 and 120 give
// 10. Fewer than two values have no spread and give 0, so a comparison needs voiced frames on both
// sides to mean anything.
double spread(const std::vector<double> &v) {
    if (v.size() < 2)
        return 0;
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    double sum = 0;
    for (double x : v)
        sum += (x - mean) * (x - mean);
    return std::sqrt(sum / double(v.size()));
}

// The numbers from 0 to n - 1, which are the values expected of the word events: a text of four
// balloon words must report 0, 1, 2, 3.
std::vector<int> range(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 0);
    return v;
}

TEST(SpeechSynthesizer, SoundGrowsWithTheText) {
    const SpeechTimeline one = say("Hello.");
    const SpeechTimeline two = say("Hello. How are you today?");
    const SpeechTimeline three = say("Hello. How are you today? I hope the weather is fine.");
    ASSERT_GT(one.sampleRate, 0);
    EXPECT_GT(one.durationMs, 200);
    // Each longer text must add more than half a second, so a sentence that is dropped or cut
    // short is noticed.
    EXPECT_GT(two.durationMs, one.durationMs + 500);
    EXPECT_GT(three.durationMs, two.durationMs + 500);
    for (const SpeechTimeline *t : {&one, &two, &three}) {
        // The duration must follow from the sample count, rounded down to whole milliseconds:
        // 11025 samples at 22050 Hz are 500 ms. The count is widened first so that the product
        // cannot overflow.
        EXPECT_EQ(std::int64_t(t->samples.size()) * 1000 / t->sampleRate, t->durationMs);
        EXPECT_GT(rms(t->samples), 500.0);
    }
}

// Every balloon word gets one event, in order and in time order, within the sound, whatever
// positions the synthesizer reports for numbers, punctuation, markup and foreign text.
TEST(SpeechSynthesizer, WordEventsCoverEveryBalloonWordInOrder) {
    const char *texts[] = {
        "Hello, world 1234 times.",
        "Right Now, it is 9:05 AM on Thursday, March 1, 2001",
        "Wait... what?! -- really ??? , , ;",
        "Grüße aus München, ça va? Ørsted & Æsop",
        "日本語 のテキスト",
        "Tom \\map=\"and\"=\"&&\"\\ Jerry \\map=\"\"=\"(silently)\"\\ end \\map=\"two "
        "words\"=\"\"\\",
        "Hel\\pau=100\\lo \\emp\\big <world> & \"quotes\"",
        "\\chr=\"Whisper\"\\I am much better than Bob. \\chr=\"Normal\"\\Don't you think!",
        "\\vol=65535\\\\emp\\Hey! I heard that!",
        "a\\spd=300\\b c \\rst\\ d \\pit=200\\e",
    };
    for (const char *text : texts) {
        // The script is parsed here and not through say(), because its list of balloon words gives
        // the number of events to expect.
        const SpeechScript script = SpeechMarkup::parse(text);
        const SpeechTimeline t = SpeechSynthesizer::synthesize({script, {}});
        EXPECT_EQ(t.values(SpeechEvent::Kind::Word), range(int(script.balloonWords.size())))
            << text;
        const auto times = timesOf(t, SpeechEvent::Kind::Word);
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << text;
        // Has to come before times.back(), which is undefined on an empty vector.
        ASSERT_FALSE(times.empty()) << text;
        EXPECT_LE(times.back(), t.durationMs) << text;
        // This takes in all kinds of events together, not only words. Events at the same time may
        // stand in either order.
        EXPECT_TRUE(std::is_sorted(
            t.events.begin(), t.events.end(),
            [](const SpeechEvent &a, const SpeechEvent &b) { return a.timeMs < b.timeMs; }))
            << text;
    }
}

TEST(SpeechSynthesizer, WordsFollowTheSpeech) {
    // "1234" is said as several words; "times" comes only after all of them.
    const SpeechTimeline t = say("Hello, world 1234 times.");
    const auto times = timesOf(t, SpeechEvent::Kind::Word);
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[0], 0);
    EXPECT_GT(times[1], times[0] + 200); // after "Hello," and its comma
    // The events are 0 for "Hello,", 1 for "world", 2 for "1234" and 3 for "times.". The gap of
    // over a second is the time it takes to say the number.
    EXPECT_GT(times[3], times[2] + 1000);
    EXPECT_LT(times[3], t.durationMs - 200);
}

TEST(SpeechSynthesizer, NothingToSay) {
    const SpeechTimeline empty = say("");
    EXPECT_EQ(empty.durationMs, 0);
    EXPECT_TRUE(empty.values(SpeechEvent::Kind::Word).empty());

    // A pause alone still makes a timeline: 300 ms of exact zeros, and a single mouth event that
    // shows it closed.
    const SpeechTimeline pause = say("\\pau=300\\");
    EXPECT_EQ(pause.durationMs, 300);
    EXPECT_EQ(rms(pause.samples), 0.0);
    EXPECT_EQ(pause.values(SpeechEvent::Kind::Mouth), std::vector<int>{0});
}

TEST(SpeechSynthesizer, PauseIsSilenceOfThatLength) {
    const SpeechTimeline plain = say("one two");
    const SpeechTimeline paused = say("one \\pau=700\\two");
    // The pause should add 700 ms; asking for 600 leaves room for the words around it to be spoken
    // a little differently.
    EXPECT_GE(paused.durationMs, plain.durationMs + 600);
    // The longest run of exact zeros is the pause.
    std::size_t run = 0;
    std::size_t longest = 0;
    for (std::int16_t s : paused.samples) {
        // Any sample other than zero starts the count again, so single zeros where speech crosses
        // the axis make only short runs.
        run = s == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // At 22050 Hz this is 15435 samples in a row.
    EXPECT_GE(longest, std::size_t(paused.sampleRate) * 700 / 1000);
    const auto words = timesOf(paused, SpeechEvent::Kind::Word);
    ASSERT_EQ(words.size(), 2u);
    // The times are those at which the words start, so the gap holds the whole pause and the sound
    // of "one" as well.
    EXPECT_GE(words[1] - words[0], 700);
}

TEST(SpeechSynthesizer, MouthFollowsThePhonemes) {
    const SpeechTimeline t = say("Mama bought a big papaya, father saw two blue shoes.");
    const std::vector<int> mouths = t.values(SpeechEvent::Kind::Mouth);
    ASSERT_GT(mouths.size(), 20u);
    const std::set<int> kinds(mouths.begin(), mouths.end());
    // Values run from 0 to 6, so at least five of the seven possible mouths must occur in this
    // sentence.
    EXPECT_GE(kinds.size(), 5u);
    for (int m : mouths) {
        EXPECT_GE(m, 0);
        EXPECT_LE(m, 6);
    }
    // Lips close for m, b and p in the middle of speech, and at the end.
    const auto times = timesOf(t, SpeechEvent::Kind::Mouth);
    // The first 50 ms and the last 300 ms are left out, so a mouth closed before or after the
    // sentence is not counted as a closed consonant.
    const auto closedInside = std::count_if(t.events.begin(), t.events.end(), [&](auto &e) {
        return e.kind == SpeechEvent::Kind::Mouth && e.value == 0 && e.timeMs > 50 &&
               e.timeMs < t.durationMs - 300;
    });
    EXPECT_GE(closedInside, 4);
    EXPECT_EQ(mouths.back(), int(SpeechMouth::Closed));
    EXPECT_TRUE(kinds.count(int(SpeechMouth::Narrow)));
    EXPECT_TRUE(kinds.count(int(SpeechMouth::Wide4)));
    for (std::size_t i = 1; i < mouths.size(); ++i)
        EXPECT_NE(mouths[i], mouths[i - 1]); // only changes are reported
}

TEST(SpeechSynthesizer, WhisperSoundsDifferent) {
    const std::string text = "I am much better than Bob. Don't you think!";
    const SpeechTimeline normal = say(text);
    const SpeechTimeline whisper = say("\\chr=\"Whisper\"\\" + text);
    // Both texts have the same words, so the rate differs through the voice alone. The word events
    // must match as well, since the style tag is not a balloon word.
    EXPECT_GT(zeroCrossingRate(whisper.samples), 1.5 * zeroCrossingRate(normal.samples));
    EXPECT_EQ(whisper.values(SpeechEvent::Kind::Word), normal.values(SpeechEvent::Kind::Word));
}

TEST(SpeechSynthesizer, MonotoneFlattensThePitch) {
    const std::string text = "Really? You did that? How wonderful, and how very surprising!";
    const SpeechTimeline normal = say(text);
    const SpeechTimeline flat = say("\\chr=\"Monotone\"\\" + text);
    // Monotone is switched on and off again before any word. The pitch must then move as in normal
    // speech, which shows that the style does not stick.
    const SpeechTimeline back = say("\\chr=\"Monotone\"\\\\chr=\"Normal\"\\" + text);
    // Comparing the two spreads with each other, not with fixed numbers, keeps the case
    // independent of the voice's own range.
    EXPECT_LT(spread(pitchTrack(flat)), 0.5 * spread(pitchTrack(normal)));
    EXPECT_GT(spread(pitchTrack(back)), 2 * spread(pitchTrack(flat)));
}

TEST(SpeechSynthesizer, PitchAndSpeedTags) {
    const std::string text = "This is a sentence said at some pitch and speed.";
    const double low = median(pitchTrack(say("\\pit=80\\" + text)));
    const double high = median(pitchTrack(say("\\pit=160\\" + text)));
    // Twice the pitch is asked for, and 1.5 times is enough to pass. The median is used because
    // the intonation moves the pitch within the sentence.
    EXPECT_GT(high, 1.5 * low);
    // The speeds differ by a factor of three, so the durations must differ by more than two.
    EXPECT_GT(say("\\spd=100\\" + text).durationMs, 2 * say("\\spd=300\\" + text).durationMs);
    // Reset returns to the voice's own speed.
    const auto own = double(say(text).durationMs);
    // The reset stands behind the speed tag and before the text, so the whole sentence must last
    // as long as the untagged one, within 5%.
    EXPECT_NEAR(double(say("\\spd=300\\\\rst\\" + text).durationMs), own, 0.05 * own);
}

TEST(SpeechSynthesizer, VoiceSpeedAndPitch) {
    const std::string text = "The character's own voice settings.";
    SpeechVoice slow;
    // The same factors as with the tags, this time set through the voice itself, with no markup in
    // the text.
    slow.speed = 100;
    SpeechVoice fast;
    fast.speed = 300;
    EXPECT_GT(say(text, slow).durationMs, 2 * say(text, fast).durationMs);
    SpeechVoice deep;
    deep.pitch = 70;
    SpeechVoice high;
    high.pitch = 140;
    EXPECT_GT(median(pitchTrack(say(text, high))), 1.5 * median(pitchTrack(say(text, deep))));
}

TEST(SpeechSynthesizer, VolumeScalesTheSound) {
    const std::string text = "Turn it down a little.";
    const SpeechTimeline full = say(text);
    // 32768 is half of the 65535 that the volume tag goes up to, so the rms must come out at half
    // of the untagged sound.
    const SpeechTimeline half = say("\\vol=32768\\" + text);
    const SpeechTimeline mute = say("\\vol=0\\" + text);
    // espeak-ng varies its output a little from one run to the next, hence the margins.
    EXPECT_NEAR(rms(half.samples) / rms(full.samples), 0.5, 0.02);
    // Muted speech is exact silence but keeps its length and its word events, so a balloon that
    // follows them runs on as usual.
    EXPECT_EQ(rms(mute.samples), 0.0);
    EXPECT_NEAR(double(mute.durationMs), double(full.durationMs), 0.05 * double(full.durationMs));
    EXPECT_EQ(mute.values(SpeechEvent::Kind::Word), full.values(SpeechEvent::Kind::Word));
}

TEST(SpeechSynthesizer, EmphasisStressesTheNextWord) {
    const SpeechTimeline plain = say("Hey there, I heard that");
    const SpeechTimeline stressed = say("Hey there, I \\emp\\heard that");
    // The tag stands between two words and must not count as one itself: the five words keep the
    // numbers 0 to 4.
    EXPECT_EQ(stressed.values(SpeechEvent::Kind::Word), range(5));
    // The stressed word takes longer to say.
    const auto p = timesOf(plain, SpeechEvent::Kind::Word);
    const auto s = timesOf(stressed, SpeechEvent::Kind::Word);
    // Word 3 is "heard" and word 4 "that", so each difference is the time from the start of
    // "heard" to the start of the next word.
    EXPECT_GT(s[4] - s[3], p[4] - p[3]);
}

TEST(SpeechSynthesizer, BookmarksComeWhereTheyStand) {
    const SpeechTimeline t = say("one two \\mrk=7\\three four");
    EXPECT_EQ(t.values(SpeechEvent::Kind::Bookmark), std::vector<int>{7});
    const auto words = timesOf(t, SpeechEvent::Kind::Word);
    const auto mark = timesOf(t, SpeechEvent::Kind::Bookmark);
    // The mark stands behind "two" and before "three", so it must come after word 1 has started
    // and no later than the start of word 2.
    EXPECT_GT(mark[0], words[1]);
    EXPECT_LE(mark[0], words[2]);
}

TEST(SpeechSynthesizer, StreamsInChunksAndCanBeCancelled) {
    const SpeechRequest request{
        SpeechMarkup::parse("A fairly long statement, so that the sound comes in many pieces "
                            "rather than in a single one."),
        {}};
    int chunks = 0;
    std::size_t firstSize = 0;
    std::size_t total = 0;
    bool sawLast = false;
    EXPECT_TRUE(SpeechSynthesizer::stream(request, [&](SpeechChunk &&c) {
        if (chunks++ == 0)
            firstSize = c.samples.size();
        total += c.samples.size();
        // Each chunk overwrites the flag, so after the call it holds the value of the final chunk;
        // a mark on an earlier chunk alone would not pass.
        sawLast = c.last;
        return true;
    }));
    EXPECT_TRUE(sawLast);
    EXPECT_GT(chunks, 10);
    // The first chunk must hold less than a tenth of all samples, so a caller can start to play
    // long before the text is finished.
    EXPECT_LT(firstSize, total / 10);

    int calls = 0;
    // The callback returns true for the first chunk and false for the second. The stream must then
    // report false and not call again, which the count of exactly 2 proves.
    EXPECT_FALSE(SpeechSynthesizer::stream(request, [&](SpeechChunk &&) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
    // Cancelling leaves the engine ready for the next request.
    EXPECT_GT(say("Still here.").durationMs, 0);
}

// A long text is made a piece at a time, each piece a short stretch of sound, so whoever plays
// it decides how far ahead sound is made; the pieces together say every word once, in order.
// A text without a single blank is cut too.
TEST(SpeechSynthesizer, ALongTextIsMadeAPieceAtATime) {
    std::string prose;
    // The loop stops once 3000 characters are reached: 65 sentences, numbered 0 to 64. The numbers
    // make the sentences differ from each other.
    for (int i = 0; prose.size() < 3000; ++i)
        prose += "Sentence number " + std::to_string(i) + " goes on for a little while. ";
    std::string unbroken;
    // The letters a to z over and over, 3000 of them, which make one word without any place to
    // break it.
    for (int i = 0; unbroken.size() < 3000; ++i)
        unbroken += char('a' + i % 26);
    for (const std::string &text : {prose, unbroken}) {
        const SpeechScript script = SpeechMarkup::parse(text);
        SpeechStream stream({script, {}});
        SpeechTimeline timeline;
        int pieces = 0;
        std::int64_t longest = 0;
        // The call that returns false is counted as a piece too, because the loop adds one after
        // every pass.
        for (bool more = true; more; ++pieces) {
            const std::int64_t before = stream.producedMs();
            more = stream.next([&](SpeechChunk &&c) {
                timeline.append(std::move(c));
                return true;
            });
            // The growth of producedMs() over one call is the length of that piece; the longest
            // one is kept for the limit below.
            longest = std::max(longest, stream.producedMs() - before);
        }
        EXPECT_GE(pieces, 3) << text.substr(0, 20);
        EXPECT_LT(longest, 60000) << "a piece of a minute or more";
        EXPECT_EQ(timeline.values(SpeechEvent::Kind::Word), range(int(script.balloonWords.size())));
        // The appended chunks must add up to exactly what the stream says it made, so no chunk is
        // lost between the pieces.
        EXPECT_EQ(timeline.durationMs, stream.producedMs());
        // The callback returned true each time, so reaching the end of the text must not look like
        // a cancel.
        EXPECT_FALSE(stream.cancelled());
    }
}

TEST(SpeechSynthesizer, VoiceNames) {
    struct Case {
        std::uint16_t language;
        int gender;
        int age;
        SpeechStyle style;
        const char *name;
    };
    // The low ten bits of a Windows language id are the language, the rest the region: 0x0409 and
    // 0x0809 share language 9 but give en-us and en-gb. Language 0 and the unknown 0x03FF fall
    // back to en-us. The part behind the plus sign comes from style, gender and age, so gender 1
    // at age 70 gives grandma and gender 2 grandpa.
    const Case cases[] = {
        {0x0409, 2, 30, SpeechStyle::Normal, "en-us"},
        {0x0009, 0, 0, SpeechStyle::Normal, "en-us"},
        {0x0409, 1, 30, SpeechStyle::Normal, "en-us+f3"},
        {0x0809, 2, 0, SpeechStyle::Normal, "en-gb"},
        {0x0407, 1, 0, SpeechStyle::Monotone, "de+f3"},
        {0x0409, 2, 0, SpeechStyle::Whisper, "en-us+whisper"},
        {0x0409, 1, 0, SpeechStyle::Whisper, "en-us+whisperf"},
        {0x0409, 2, 70, SpeechStyle::Normal, "en-us+grandpa"},
        {0x0409, 1, 70, SpeechStyle::Normal, "en-us+grandma"},
        {0x0409, 0, 8, SpeechStyle::Normal, "en-us+f5"},
        {0x0416, 0, 0, SpeechStyle::Normal, "pt-br"},
        {0x0816, 0, 0, SpeechStyle::Normal, "pt"},
        {0x0C04, 0, 0, SpeechStyle::Normal, "yue"},
        {0x080A, 0, 0, SpeechStyle::Normal, "es-419"},
        {0x0000, 0, 0, SpeechStyle::Normal, "en-us"},
        {0x03FF, 0, 0, SpeechStyle::Normal, "en-us"},
    };
    for (const Case &c : cases) {
        SpeechVoice v;
        v.languageId = c.language;
        v.gender = c.gender;
        v.age = c.age;
        // The id is printed in hex so that a failure can be looked up in the table above.
        EXPECT_EQ(SpeechSynthesizer::voiceName(v, c.style), c.name) << std::hex << c.language;
    }
}

TEST(SpeechSynthesizer, EveryMappedLanguageSpeaks) {
    for (std::uint16_t id : {0x0409, 0x0809, 0x0407, 0x040C, 0x080C, 0x100C, 0x040A, 0x080A,
                             0x0410, 0x0411, 0x0412, 0x0404, 0x0C04, 0x0416, 0x0816, 0x0419,
                             0x041E, 0x041A, 0x141A, 0x0C1A, 0x0415, 0x0413, 0x041D}) {
        SpeechVoice v;
        v.languageId = id;
        v.gender = 1;
        // Digits can be read in any language, so one text serves all the voices.
        const SpeechTimeline t = say("1 2 3", v);
        EXPECT_GT(t.durationMs, 300) << std::hex << id;
        // A duration alone would also pass for silence, so the loudness is checked too.
        EXPECT_GT(rms(t.samples), 300.0) << std::hex << id;
    }
}

TEST(SpeechSynthesizer, PrepareLoadsTheVoice) {
    SpeechVoice german;
    german.languageId = 0x0407;
    german.gender = 1;
    // Preparing must not use up or block the engine: the same voice has to speak right afterwards.
    EXPECT_TRUE(SpeechSynthesizer::prepare(german));
    EXPECT_TRUE(SpeechSynthesizer::available());
    EXPECT_GT(say("Guten Tag", german).durationMs, 0);
}

TEST(SpeechSynthesizer, PitchSetting) {
    // A negative pitch means none was given and yields the middle setting, 50.
    EXPECT_EQ(SpeechSynthesizer::pitchSetting(-1, false), 50);
    // The flag moves the pitch that counts as the middle: 90 without it and 178 with it both give
    // 50.
    EXPECT_EQ(SpeechSynthesizer::pitchSetting(90, false), 50);
    EXPECT_EQ(SpeechSynthesizer::pitchSetting(178, true), 50);
    EXPECT_LT(SpeechSynthesizer::pitchSetting(70, false), 50);
    EXPECT_GT(SpeechSynthesizer::pitchSetting(120, false), 50);
    // Results stay within 0 to 100: a pitch far too low ends at 0, one far too high at 100.
    EXPECT_EQ(SpeechSynthesizer::pitchSetting(1, false), 0);
    EXPECT_EQ(SpeechSynthesizer::pitchSetting(100000, true), 100);
}

} // namespace
