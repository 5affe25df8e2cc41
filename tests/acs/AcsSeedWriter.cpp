// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the sample characters into a folder: the fuzzer's seed corpus
// (tests/fuzz/corpus/acs_fuzz), and with a second folder, short sounds in each codec characters
// carry for the sound fuzzer (tests/fuzz/corpus/acs_sound_fuzz). Regenerated with
// `acs_seed_writer tests/fuzz/corpus/acs_fuzz tests/fuzz/corpus/acs_sound_fuzz`.

#include "AcsSamples.h"
#include "host/agent/acs/AcsWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

using namespace tw;

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: acs_seed_writer FOLDER [SOUND-FOLDER]\n");
        return 2;
    }
    const auto save = [](const std::string &path, const std::vector<std::uint8_t> &bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    };
    const std::string folder = argv[1];
    struct Seed {
        const char *name;
        AcsSamples::Options options;
        bool compress;
    };
    const Seed seeds[] = {
        {"full.acs", {}, true},
        {"raw.acs", {}, false},
        {"plain.acs", {false, false, false, false, 128}, true},
        {"no-extra.acs", {true, false, true, false, 0}, true},
    };
    for (const Seed &seed : seeds)
        AcsWriter::writeFile(AcsSamples::character(seed.options), folder + "/" + seed.name,
                             {seed.compress});
    save(folder + "/tolerated.acs", AcsSamples::toleratedCharacterBytes());
    if (argc < 3)
        return 0;

    const std::string sounds = argv[2];
    std::vector<std::int16_t> tone;
    for (int i = 0; i < 2000; ++i)
        tone.push_back(std::int16_t(std::lround(9000 * std::sin(i * 0.09))));
    const std::pair<const char *, const char *> encoded[] = {
        {"mp3.wav", "-c:a libmp3lame -b:a 8k"}, {"gsm.wav", "-c:a libgsm_ms"},
        {"ms-adpcm.wav", "-c:a adpcm_ms"},      {"ima-adpcm.wav", "-c:a adpcm_ima_wav"},
        {"mulaw.wav", "-c:a pcm_mulaw"},        {"g723.wav", "-c:a g723_1 -b:a 6300"}};
    for (const auto &[name, codec] : encoded) {
        std::vector<std::uint8_t> wave = AcsSamples::ffmpegWave(tone, 8000, codec, 8000);
        if (wave.empty()) {
            std::fprintf(stderr, "acs_seed_writer: ffmpeg cannot make %s\n", name);
            return 1;
        }
        save(sounds + "/" + name, wave);
        if (std::string(name) == "gsm.wav") {
            wave.at(20) = 0x32; // the same stream as MSN Audio
            save(sounds + "/msn-audio.wav", wave);
        }
    }
    std::vector<std::uint8_t> coded(320);
    for (std::size_t i = 0; i < coded.size(); ++i)
        coded[i] = std::uint8_t(i * 37 + 11);
    std::vector<std::uint8_t> trueSpeech(32, 0);
    trueSpeech[0] = 1, trueSpeech[2] = 240;
    save(sounds + "/truespeech.wav",
         AcsSamples::codedWave(0x0022, 1, 8000, 1067, 32, 1, trueSpeech, coded));
    save(sounds + "/sipro.wav", AcsSamples::codedWave(0x0130, 1, 8000, 1000, 20, 0, {}, coded));
    save(sounds + "/pcm.wav", AcsSamples::pcmWave(tone, 8000));
    return 0;
}
