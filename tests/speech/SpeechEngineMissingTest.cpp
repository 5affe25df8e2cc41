// SPDX-License-Identifier: GPL-3.0-or-later
// Runs in its own process: espeak-ng is started once per process, here from a data folder
// that holds nothing.
#include "host/agent/speech/SpeechSynthesizer.h"
#include "src/platform/Failure.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>

using namespace tw;

namespace {

// Checks speech when espeak-ng has no data to start from: available and prepare answer false,
// spoken text raises a Failure that names the engine, and a statement with a sound file still
// gives a timeline. ESPEAK_DATA_PATH has to be set before the first SpeechSynthesizer call,
// because the engine gets only one start in a process.
TEST(SpeechEngineMissing, SpeakFailsClearlyAndSoundFilesStillPlay) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw-espeak-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    std::filesystem::create_directory(dir / "espeak-ng-data");
    setenv("ESPEAK_DATA_PATH", dir.c_str(), 1);

    EXPECT_FALSE(SpeechSynthesizer::available());
    EXPECT_FALSE(SpeechSynthesizer::prepare({}));
    try {
        SpeechSynthesizer::synthesize({SpeechMarkup::parse("Hello"), {}});
        ADD_FAILURE() << "spoke without an engine";
    } catch (const Failure &f) {
        EXPECT_EQ(f.number(), FailureNumber::SpeechEngineUnavailable);
        EXPECT_NE(f.description().find("espeak-ng"), std::string::npos);
    }

    const std::string wave = (dir / "a.wav").string();
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(wave.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // 800 samples at 8000 a second last 100 ms, the duration expected below.
    std::vector<short> sound(800, 1000);
    sf_writef_short(f, sound.data(), sf_count_t(sound.size()));
    sf_close(f);
    // The length comes from the sound file and not from the text, so no engine is needed.
    const SpeechTimeline t = SpeechSynthesizer::synthesize({SpeechMarkup::parse({"Hi", wave}), {}});
    EXPECT_EQ(t.durationMs, 100);
    EXPECT_EQ(t.values(SpeechEvent::Kind::Word), std::vector<int>{0});

    std::filesystem::remove_all(dir);
}

} // namespace
