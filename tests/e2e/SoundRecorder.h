// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/e2e/ChildProcess.h"

#include <memory>
#include <optional>

namespace tw::e2e {

class DesktopSession;

// Records what the session's null sink plays (its monitor, through parec), so a test can tell
// that speech really reached the sound server and when. Needs the session's sound server.
class SoundRecorder {
public:
    static constexpr int SampleRate = 16000;

    explicit SoundRecorder(DesktopSession &session);
    ~SoundRecorder();

    // Takes in what has arrived; call it while waiting.
    void poll(int timeoutMs = 0);

    // The largest sample magnitude so far (0 to 32767).
    int peak() const { return m_peak; }
    // When the first chunk holding sound (above the noise floor) arrived (monotonicNs()).
    std::optional<qint64> firstSoundNs() const { return m_firstSoundNs; }
    // Whether sound has been heard.
    bool heard() const { return m_firstSoundNs.has_value(); }
    // Bytes of recording so far (the recorder runs once this is above 0).
    qint64 recordedBytes() const { return m_bytes; }
    // Forgets the sound heard so far (the recording goes on).
    void reset() {
        m_peak = 0;
        m_firstSoundNs.reset();
    }

private:
    std::unique_ptr<ChildProcess> m_process;
    int m_peak = 0;
    qint64 m_bytes = 0;
    std::optional<qint64> m_firstSoundNs;
    QByteArray m_odd; // a sample split between two reads
};

} // namespace tw::e2e
