// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/AudioSinkRetirement.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace tw {

namespace {
// Long past any drain answer, even on a machine that is busy for a moment; the sinks are
// stopped, so keeping them costs a few hundred bytes each.
constexpr std::chrono::milliseconds SharedGrace{2000};
// How much of the grace time sinks still wait out when the program ends.
constexpr std::chrono::milliseconds FinalWait{100};
} // namespace

AudioSinkRetirement::AudioSinkRetirement(std::chrono::milliseconds grace, QObject *parent)
    : QObject(parent), m_grace(grace) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AudioSinkRetirement::release);
}

AudioSinkRetirement::~AudioSinkRetirement() {
    if (m_sinks.empty())
        return;
    const auto youngest = m_sinks.back().due - m_grace;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(youngest + FinalWait - Clock::now());
    if (wait.count() > 0)
        QThread::msleep(static_cast<unsigned long>(wait.count()));
}

void AudioSinkRetirement::retire(std::unique_ptr<QAudioSink> sink) {
    if (!sink)
        return;
    sink->stop();
    m_sinks.push_back({Clock::now() + m_grace, std::move(sink)});
    if (!m_timer.isActive())
        schedule();
}

void AudioSinkRetirement::release() {
    const auto now = Clock::now();
    // Moved out first: a sink's destructor runs the event loop, which may retire more.
    std::deque<Retired> due;
    while (!m_sinks.empty() && m_sinks.front().due <= now) {
        due.push_back(std::move(m_sinks.front()));
        m_sinks.pop_front();
    }
    due.clear();
    schedule();
}

void AudioSinkRetirement::schedule() {
    if (m_sinks.empty() || m_timer.isActive())
        return;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_sinks.front().due - Clock::now());
    m_timer.start(std::max(left, std::chrono::milliseconds{0}));
}

AudioSinkRetirement &AudioSinkRetirement::shared() {
    // Owned by the application object, so it goes before Qt Multimedia's sound server connection.
    static QPointer<AudioSinkRetirement> instance;
    if (!instance)
        instance = new AudioSinkRetirement(SharedGrace, QCoreApplication::instance());
    return *instance;
}

void retireAudioSink(std::unique_ptr<QAudioSink> sink) {
    if (sink)
        AudioSinkRetirement::shared().retire(std::move(sink));
}

} // namespace tw
