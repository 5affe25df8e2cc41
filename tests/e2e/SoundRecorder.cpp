// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/SoundRecorder.h"

#include "tests/e2e/DesktopSession.h"
#include "tests/e2e/Waiting.h"

#include <cstdlib>
#include <cstring>

namespace tw::e2e {

namespace {
// Silence on the null sink is exact zeros; speech goes far above this.
constexpr int NoiseFloor = 256;
} // namespace

SoundRecorder::SoundRecorder(DesktopSession &session) {
    if (session.soundServer().isEmpty())
        throw HarnessError(QStringLiteral("No sound server to record from: %1")
                               .arg(session.soundUnavailableReason()));
    ChildProcess::Options options;
    options.program = QStringLiteral("parec");
    options.arguments = {
        QStringLiteral("--device=null.monitor"), QStringLiteral("--raw"),
        QStringLiteral("--format=s16le"),        QStringLiteral("--rate=%1").arg(SampleRate),
        QStringLiteral("--channels=1"),          QStringLiteral("--latency-msec=10")};
    options.environment = session.environment();
    options.outputFile = session.logDir() + QStringLiteral("/parec.log");
    options.pipe = ChildProcess::Options::Pipe::StandardOutput;
    m_process = std::make_unique<ChildProcess>(std::move(options));
}

SoundRecorder::~SoundRecorder() = default;

void SoundRecorder::poll(int timeoutMs) {
    QByteArray data = m_odd + m_process->readAvailable(timeoutMs);
    const qint64 arrived = monotonicNs();
    const qsizetype whole = data.size() / 2 * 2;
    m_odd = data.mid(whole);
    m_bytes += whole;
    bool loud = false;
    for (qsizetype i = 0; i < whole; i += 2) {
        std::int16_t sample;
        std::memcpy(&sample, data.constData() + i, 2);
        const int magnitude = std::abs(static_cast<int>(sample));
        if (magnitude > m_peak)
            m_peak = magnitude;
        if (magnitude > NoiseFloor)
            loud = true;
    }
    if (loud && !m_firstSoundNs)
        m_firstSoundNs = arrived;
}

} // namespace tw::e2e
