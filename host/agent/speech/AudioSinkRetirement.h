// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>

class QAudioSink;

namespace tw {

// Where stopped sound streams wait a moment before they are deleted.
//
// Qt's PulseAudio sink asks the server to drain a stream when it runs dry, and the answer is
// delivered on PulseAudio's own thread to the sink that asked, even when the stream was closed
// meanwhile. A sink deleted right after stop() can therefore be written to after it is freed,
// which crashes the program now and then at the end of a sound. A retired sink lives on,
// stopped, until the answer is long past.
//
// Sinks are deleted from this object's timer, never from inside their owner's code: a PulseAudio
// sink's destructor runs the event loop, which must not happen halfway through an owner's own
// bookkeeping or destructor.
class AudioSinkRetirement : public QObject {
    Q_OBJECT
public:
    explicit AudioSinkRetirement(std::chrono::milliseconds grace, QObject *parent = nullptr);
    // Still within their grace time, the sinks wait out a short part of it: a drain answer comes
    // in milliseconds when the machine is not starved.
    ~AudioSinkRetirement() override;

    // Stops the sink and keeps it for the grace time.
    void retire(std::unique_ptr<QAudioSink> sink);
    std::size_t waiting() const { return m_sinks.size(); }

    // The one the program's sound output uses, alive as long as the application object.
    static AudioSinkRetirement &shared();

private:
    using Clock = std::chrono::steady_clock;
    struct Retired {
        Clock::time_point due;
        std::unique_ptr<QAudioSink> sink;
    };

    void release();
    void schedule();

    std::chrono::milliseconds m_grace;
    std::deque<Retired> m_sinks; // in the order they are due
    QTimer m_timer;
};

// Hands a sink to the shared retirement; does nothing for none.
void retireAudioSink(std::unique_ptr<QAudioSink> sink);

} // namespace tw
