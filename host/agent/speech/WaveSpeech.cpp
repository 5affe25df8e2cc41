// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/WaveSpeech.h"

#include "host/agent/speech/Viseme.h"
#include "src/platform/Failure.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace tw {

namespace {

struct FileCloser {
    void operator()(SNDFILE *f) const { sf_close(f); }
};

// Characters (not bytes) in a word, plus one for the gap after it.
std::int64_t weightOf(std::string_view word) {
    std::int64_t n = 1;
    for (char c : word)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Word and bookmark events spread over the sound's length by word weight.
std::vector<SpeechEvent> pacedEvents(const SpeechScript &script, std::int64_t durationMs) {
    const std::size_t count = script.balloonWords.size();
    std::vector<std::int64_t> starts(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
        starts[i + 1] = starts[i] + weightOf(script.balloonWord(i));
    const std::int64_t total = std::max<std::int64_t>(starts[count], 1);
    const auto timeOfWord = [&](std::size_t i) {
        return i >= count ? durationMs : durationMs * starts[i] / total;
    };

    std::vector<SpeechEvent> events;
    std::size_t nextWord = 0;
    const auto wordsUpTo = [&](std::size_t end) {
        for (; nextWord < std::min(end, count); ++nextWord)
            events.push_back({SpeechEvent::Kind::Word, timeOfWord(nextWord), int(nextWord)});
    };
    for (const SpeechPart &part : script.parts) {
        if (part.kind != SpeechPart::Kind::Bookmark)
            continue;
        const auto at = static_cast<std::size_t>(std::max(part.nextWord, 0));
        wordsUpTo(at);
        events.push_back({SpeechEvent::Kind::Bookmark, timeOfWord(at), part.value});
    }
    wordsUpTo(count);
    return events;
}

} // namespace

bool WaveSpeech::stream(const SpeechScript &script, const SpeechChunkHandler &handler) {
    const std::string &path = script.statement.soundFile;
    SF_INFO info{};
    std::unique_ptr<SNDFILE, FileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            throw Failure(FailureNumber::FileNotFound,
                          "The sound file " + path + " was not found.");
        throw Failure(FailureNumber::General,
                      "The sound file " + path + " cannot be played: " + sf_strerror(nullptr));
    }
    if (info.samplerate <= 0 || info.channels <= 0 || info.frames < 0)
        throw Failure(FailureNumber::General, "The sound file " + path + " has no usable sound.");
    // Floating-point samples beyond full scale clip instead of wrapping around.
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const int rate = info.samplerate;
    const int inChannels = info.channels;
    const int outChannels = inChannels == 2 ? 2 : 1; // more than two are mixed down to one
    const std::int64_t durationMs = info.frames * 1000 / rate;
    const std::vector<SpeechEvent> paced = pacedEvents(script, durationMs);
    std::size_t nextPaced = 0;

    const std::int64_t window =
        std::max<std::int64_t>(std::int64_t(rate) * MouthWindowMs / 1000, 1);
    const std::int64_t blockFrames = window * 10;
    // Read as floats (every format gives -1..1) and converted here, so floating-point files
    // keep their level and samples beyond full scale clip instead of wrapping around.
    std::vector<float> in(static_cast<std::size_t>(blockFrames * inChannels));
    const auto toInt16 = [](double v) {
        return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    };
    std::int64_t frame = 0;
    int lastMouth = -1;
    double windowSum = 0; // squared loudness of the current mouth window
    std::int64_t windowLength = 0;

    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), in.data(), blockFrames);
        const bool last = got <= 0 || frame + got >= info.frames;
        SpeechChunk chunk;
        chunk.sampleRate = rate;
        chunk.channels = outChannels;
        if (got > 0) {
            chunk.samples.resize(static_cast<std::size_t>(got * outChannels));
            std::vector<SpeechEvent> mouths;
            for (sf_count_t f = 0; f < got; ++f) {
                const auto at = static_cast<std::size_t>(f * inChannels);
                double mono = 0;
                for (int c = 0; c < inChannels; ++c)
                    mono += in[at + static_cast<std::size_t>(c)];
                mono /= inChannels;
                if (outChannels == 2) {
                    chunk.samples[static_cast<std::size_t>(2 * f)] = toInt16(in[at]);
                    chunk.samples[static_cast<std::size_t>(2 * f + 1)] = toInt16(in[at + 1]);
                } else {
                    chunk.samples[static_cast<std::size_t>(f)] = toInt16(mono);
                }
                windowSum += mono * mono;
                ++windowLength;
                if (windowLength == window || (last && f + 1 == got)) {
                    const double rms = std::sqrt(windowSum / double(windowLength)) * 32767.0;
                    const auto mouth = static_cast<int>(Viseme::mouthOfLoudness(rms));
                    const std::int64_t startFrame = frame + f + 1 - windowLength;
                    if (mouth != lastMouth)
                        mouths.push_back(
                            {SpeechEvent::Kind::Mouth, startFrame * 1000 / rate, mouth});
                    lastMouth = mouth;
                    windowSum = 0;
                    windowLength = 0;
                }
            }
            // Paced events due before this block ends join it, in time order with the mouths.
            const std::int64_t blockEndMs = (frame + got) * 1000 / rate;
            std::vector<SpeechEvent> due;
            while (nextPaced < paced.size() && (last || paced[nextPaced].timeMs < blockEndMs))
                due.push_back(paced[nextPaced++]);
            std::merge(
                due.begin(), due.end(), mouths.begin(), mouths.end(),
                std::back_inserter(chunk.events),
                [](const SpeechEvent &a, const SpeechEvent &b) { return a.timeMs < b.timeMs; });
            frame += got;
        }
        if (last) {
            // A file shorter than its header says ends where its sound ends.
            const std::int64_t endMs = frame * 1000 / rate;
            for (; nextPaced < paced.size(); ++nextPaced)
                chunk.events.push_back(paced[nextPaced]);
            if (lastMouth != int(SpeechMouth::Closed))
                chunk.events.push_back({SpeechEvent::Kind::Mouth, endMs, int(SpeechMouth::Closed)});
            chunk.last = true;
            chunk.durationMs = endMs;
        }
        if (!handler(std::move(chunk)))
            return false;
        if (last)
            return true;
    }
}

} // namespace tw
