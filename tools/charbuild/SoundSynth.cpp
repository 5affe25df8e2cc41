// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundSynth.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tw::charbuild {

namespace {

// Renders each sound effect as a list of doubles and packs it into a WAV file in memory. make
// picks the recipe for a sound, filling a silent buffer either by adding decaying tones or by
// computing every sample from noise and sines. synthesize then writes the header, fades the ends,
// limits the level and stores 16-bit samples. Rate ties both halves together: it turns seconds
// into sample counts and also goes into the header, so a recipe's pitch and length hold only while
// the two agree.
constexpr int Rate = 11025;
constexpr double Tau = 2 * M_PI;

// A linear congruential generator giving values from -1 up to just below 1. The seed is fixed and
// make starts a fresh one for each call, so a sound comes out the same on every run; adding or
// reordering next() calls in a recipe changes its noise.
class Noise {
public:
    double next() {
        m_state = m_state * 1664525u + 1013904223u;
        return double(std::int32_t(m_state)) / 2147483648.0;
    }

private:
    std::uint32_t m_state = 0x2545f491u;
};

// The sample count is cut to a whole number: 0.5 s gives 5512 samples, not 5512.5.
std::vector<double> silence(double seconds) {
    return std::vector<double>(std::size_t(seconds * Rate), 0.0);
}

// Adds a decaying tone starting at `at` seconds.
void tone(std::vector<double> &out, double at, double freq, double length, double level,
          double decay) {
    // Samples are added to what is there, so notes can overlap. A tone reaching past the end of
    // the buffer is cut off there, which is why each recipe sizes its buffer first.
    const std::size_t start = std::size_t(at * Rate);
    const std::size_t n = std::size_t(length * Rate);
    for (std::size_t i = 0; i < n && start + i < out.size(); ++i) {
        const double t = double(i) / Rate;
        // The level climbs over the first 4 ms, so a note that starts while others sound does not
        // click.
        const double attack = std::min(1.0, t / 0.004);
        out[start + i] += level * attack * std::exp(-t * decay) * std::sin(Tau * freq * t);
    }
}

std::vector<double> make(Sound sound) {
    Noise noise;
    switch (sound) {
    case Sound::None:
        return {};
    case Sound::Ignite: {
        // A soft "fwoomp": noise opening up through a low-pass, over a low thump.
        auto out = silence(0.4);
        double low = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / Rate;
            const double env = std::min(1.0, t / 0.05) * std::exp(-t * 7);
            const double cutoff = 0.05 + 0.25 * std::min(1.0, t / 0.12);
            // A one-pole low-pass: low moves a fraction of the way to each new noise value. The
            // fraction grows from 0.05 to 0.30 over 0.12 s, letting through more treble as the
            // sound opens.
            low += cutoff * (noise.next() - low);
            const double thump =
                std::sin(Tau * (70 + 40 * std::exp(-t * 12)) * t) * std::exp(-t * 10);
            out[i] = 0.55 * env * low * 3 + 0.35 * thump;
        }
        return out;
    }
    case Sound::Snuff: {
        // A breathy puff.
        auto out = silence(0.3);
        double low = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / Rate;
            const double env = std::min(1.0, t / 0.02) * std::exp(-t * 14);
            low += 0.35 * (noise.next() - low);
            out[i] = 0.6 * env * low * 2;
        }
        return out;
    }
    case Sound::Sparkle: {
        auto out = silence(0.6);
        static constexpr double notes[] = {1568, 2093, 1760, 2349, 2637, 3136};
        // Notes start 55 ms apart and last 0.3 s, so they ring into each other; the last runs from
        // 0.275 to 0.575 s, inside the 0.6 s buffer.
        for (int k = 0; k < 6; ++k)
            tone(out, k * 0.055, notes[k], 0.3, 0.22, 12);
        return out;
    }
    case Sound::Ding: {
        auto out = silence(0.7);
        tone(out, 0, 1318.5, 0.7, 0.45, 5);
        // The higher partials are quieter and die away faster, leaving the lowest tone to ring
        // out.
        tone(out, 0, 2637, 0.5, 0.15, 8);
        tone(out, 0, 3955, 0.3, 0.06, 12);
        return out;
    }
    case Sound::Pop: {
        auto out = silence(0.12);
        double phase = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / Rate;
            const double f = 250 + 550 * std::exp(-t * 40);
            // Phase is summed step by step because the frequency changes with every sample; here
            // it falls from 800 Hz towards 250 Hz without a jump in the wave.
            phase += Tau * f / Rate;
            out[i] = 0.6 * std::sin(phase) * std::exp(-t * 30);
        }
        return out;
    }
    case Sound::Tada: {
        auto out = silence(0.75);
        static constexpr double notes[] = {523.25, 659.25, 783.99, 1046.5};
        for (int k = 0; k < 4; ++k) {
            // The last note is held longer and decays more slowly. It starts at 0.27 s and ends at
            // 0.72 s, so the buffer must be at least that long.
            const double length = k == 3 ? 0.45 : 0.12;
            tone(out, k * 0.09, notes[k], length, 0.28, k == 3 ? 4 : 10);
            tone(out, k * 0.09, notes[k] * 3, length, 0.06, k == 3 ? 6 : 14);
        }
        return out;
    }
    case Sound::Rustle: {
        // Dry twigs: crackly high noise in a few bursts.
        auto out = silence(0.45);
        double prev = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / Rate;
            const double bursts = 0.5 + 0.5 * std::sin(Tau * 11 * t) * std::sin(Tau * 3.1 * t + 1);
            const double env = std::min(1.0, t / 0.03) * std::exp(-t * 4) * bursts;
            const double n = noise.next();
            // The difference between neighbouring noise samples drops the low frequencies and
            // keeps the dry, high part.
            const double high = n - prev;
            prev = n;
            // About 3.5% of samples get a crackle. The number of draws varies with the outcome, so
            // this test also shifts the noise that follows.
            const double crackle = noise.next() > 0.93 ? noise.next() : 0;
            out[i] = 0.3 * env * high + 0.25 * crackle * std::exp(-t * 3);
        }
        return out;
    }
    case Sound::Boing: {
        auto out = silence(0.5);
        double phase = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / Rate;
            // The pitch swings around 180 Hz nine times a second, with a swing that shrinks from
            // 120 Hz.
            const double f = 180 + 120 * std::exp(-t * 6) * std::sin(Tau * 9 * t);
            phase += Tau * f / Rate;
            out[i] = 0.5 * std::sin(phase) * std::exp(-t * 5) * std::min(1.0, t / 0.01);
        }
        return out;
    }
    }
    return {};
}

void put16(QByteArray &out, std::uint16_t v) {
    // Fixed byte order whatever the host, and an explicit length because the bytes may be zero.
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray &out, std::uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

QString soundFileName(Sound sound) {
    switch (sound) {
    case Sound::None:
        return {};
    case Sound::Ignite:
        return QStringLiteral("ignite.wav");
    case Sound::Snuff:
        return QStringLiteral("snuff.wav");
    case Sound::Sparkle:
        return QStringLiteral("sparkle.wav");
    case Sound::Ding:
        return QStringLiteral("ding.wav");
    case Sound::Pop:
        return QStringLiteral("pop.wav");
    case Sound::Tada:
        return QStringLiteral("tada.wav");
    case Sound::Rustle:
        return QStringLiteral("rustle.wav");
    case Sound::Boing:
        return QStringLiteral("boing.wav");
    }
    return {};
}

QByteArray synthesize(Sound sound) {
    const std::vector<double> samples = make(sound);
    const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
    QByteArray wav;
    wav.reserve(int(44 + dataBytes));
    wav.append("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 5512 samples make 11024 data bytes, a size
    // field of 11060 and a file of 11068 bytes.
    put32(wav, 36 + dataBytes);
    wav.append("WAVE", 4);
    wav.append("fmt ", 4);
    put32(wav, 16);
    put16(wav, 1); // PCM
    put16(wav, 1); // mono
    put32(wav, Rate);
    put32(wav, Rate * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav.append("data", 4);
    put32(wav, dataBytes);
    // A short fade at both ends keeps the speaker from clicking.
    const std::size_t fade = std::min<std::size_t>(44, samples.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double v = samples[i];
        if (i < fade)
            v *= double(i) / fade;
        if (samples.size() - i <= fade)
            v *= double(samples.size() - i - 1) / fade;
        const double clipped = std::clamp(v, -1.0, 1.0);
        // Clamping comes first, as summed tones may exceed 1; scaling by 32000 then stays within
        // 16 bits.
        put16(wav, std::uint16_t(std::int16_t(std::lround(clipped * 32000))));
    }
    return wav;
}

} // namespace tw::charbuild
