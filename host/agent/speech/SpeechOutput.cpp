// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechOutput.h"

#include "host/agent/speech/AudioSinkRetirement.h"
#include "host/agent/speech/PendingSound.h"
#include "host/agent/speech/SpeechSynthesizer.h"
#include "host/agent/speech/SpeechWorker.h"

#include <QAudio>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>

#include <algorithm>
#include <chrono>
#include <deque>
#include <vector>

namespace tw {

namespace {
// Sound made before an audible utterance starts playing: a sink that runs dry at once is slow
// to resume.
constexpr qint64 StartBufferMs = 300;
// A sink whose clock falls this far behind the real one is stuck (or its device gone quiet);
// the utterance goes on silently so the character's queue never waits for ever. Sound servers
// with large buffers run up to about two seconds behind at the start.
constexpr qint64 LateMs = 4000;
// How far ahead sound may be handed to the server: sound is handed over on the main thread,
// and a busy moment there must not leave the server without.
constexpr qint64 AheadMs = 100;
// How long a Speak waits for its first sound to be made, to play it without a trip round the
// event loop.
constexpr int FirstSoundWaitMs = 3;
// How often a stream that reports running dry is told again to play what it holds.
constexpr qint64 KickEveryMs = 100;

bool broken(const QAudioSink &sink) {
    const QAudio::Error error = sink.error();
    return error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError ||
           sink.state() == QAudio::StoppedState;
}
} // namespace

struct SpeechOutput::Utterance {
    int id = 0;
    SpeechWorker::CancelFlag cancel = std::make_shared<std::atomic_bool>(false);
    SpeechWorker::HeardMs heard = std::make_shared<std::atomic<std::int64_t>>(0);
    int sampleRate = 0;
    int channels = 1;
    std::deque<SpeechEvent> events; // not yet emitted, in time order
    bool prepared = false;          // the first chunk arrived and the output was chosen
    bool begun = false;             // playing (or timing silently) from position zero
    bool announced = false;         // started() was emitted
    bool synthesized = false;       // the last chunk arrived
    qint64 producedFrames = 0;
    qint64 durationMs = 0;
    qint64 position = 0;                   // milliseconds heard so far
    qint64 silentBase = 0;                 // clock reading at position zero, when silent
    qint64 beginClock = 0;                 // clock reading when playing began
    std::unique_ptr<PendingSound> pending; // sound not yet handed to the sink
    std::unique_ptr<QAudioSink> sink;      // its own stream, in push mode
    QIODevice *io = nullptr;               // where sound is pushed; owned by sink
    qint64 lastKick = 0;                   // clock reading of the last kick

    ~Utterance() { retireAudioSink(std::move(sink)); }
    qint64 producedMs() const { return sampleRate > 0 ? producedFrames * 1000 / sampleRate : 0; }
};

SpeechOutput::SpeechOutput(QObject *parent, int warmUpDelayMs)
    : QObject(parent), m_worker(new SpeechWorker) {
    qRegisterMetaType<tw::SpeechChunk>();
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] { return elapsed->elapsed(); };

    m_thread.setObjectName(QStringLiteral("speech"));
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &SpeechWorker::chunkReady, this, &SpeechOutput::onChunk);
    connect(m_worker, &SpeechWorker::failed, this, &SpeechOutput::onFailed);
    // Runs on the speech thread, after the queued delivery above was posted.
    const auto heard = [gate = m_posted](int id) {
        {
            std::lock_guard lock(gate->mutex);
            gate->lastId = std::max(gate->lastId, id);
        }
        gate->changed.notify_all();
    };
    connect(
        m_worker, &SpeechWorker::chunkReady, m_worker,
        [heard](int id, const SpeechChunk &) { heard(id); }, Qt::DirectConnection);
    connect(
        m_worker, &SpeechWorker::failed, m_worker,
        [heard](int id, int, const QString &) { heard(id); }, Qt::DirectConnection);
    m_thread.start();

    if (warmUpDelayMs > 0)
        QTimer::singleShot(warmUpDelayMs, this, &SpeechOutput::warmUp);
    else
        warmUp();

    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(PollMs);
    connect(&m_ticker, &QTimer::timeout, this, &SpeechOutput::poll);
}

void SpeechOutput::warmUp() {
    if (m_warmedUp)
        return;
    m_warmedUp = true;
    prepare(SpeechVoice{});
    // The engine's format, so a Speak can open its stream while the first sound is made.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            const int rate = SpeechSynthesizer::sampleRate();
            QMetaObject::invokeMethod(
                this, [this, rate] { m_engineRate = rate; }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

SpeechOutput::~SpeechOutput() {
    stopAll();
    m_thread.quit();
    m_thread.wait();
    delete m_worker; // its thread has ended, so it can go from here
}

int SpeechOutput::speak(SpeechRequest request) {
    warmUp();
    const int id = ++m_nextId;
    // The speech thread is free when every other utterance is made to the end.
    const bool threadFree =
        std::all_of(m_utterances.begin(), m_utterances.end(),
                    [](const auto &entry) { return entry.second->synthesized; });
    auto made = std::make_unique<Utterance>();
    Utterance &u = *made;
    u.id = id;
    SpeechWorker::CancelFlag cancel = u.cancel;
    SpeechWorker::HeardMs heard = u.heard;
    m_utterances.emplace(id, std::move(made));
    SpeechWorker *worker = m_worker;
    const bool spoken = request.script.statement.soundFile.empty();
    QMetaObject::invokeMethod(
        m_worker,
        [worker, id, request = std::move(request), cancel, heard]() mutable {
            worker->synthesize(id, std::move(request), cancel, heard);
        },
        Qt::QueuedConnection);
    // Speech in the engine's format opens its stream now, while the speech thread makes the
    // first sound, and plays that sound at once if it is already there.
    if (spoken && m_engineRate > 0) {
        openStream(u, m_engineRate, 1);
        if (u.sink && threadFree) {
            // The first sound takes well under a millisecond to make; waiting that long here
            // saves a trip round the event loop, which may be busy drawing the balloon.
            std::unique_lock lock(m_posted->mutex);
            m_posted->changed.wait_for(lock, std::chrono::milliseconds(FirstSoundWaitMs),
                                       [&] { return m_posted->lastId >= id; });
            lock.unlock();
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        }
    }
    return id;
}

void SpeechOutput::prepare(const SpeechVoice &voice) {
    QMetaObject::invokeMethod(
        m_worker, [voice] { SpeechSynthesizer::prepare(voice); }, Qt::QueuedConnection);
}

void SpeechOutput::stop(int id) {
    if (Utterance *u = find(id)) {
        *u->cancel = true;
        erase(id);
    }
}

void SpeechOutput::stopAll() {
    for (auto &[id, u] : m_utterances)
        *u->cancel = true;
    while (!m_utterances.empty())
        erase(m_utterances.begin()->first);
}

bool SpeechOutput::isActive(int id) const {
    return find(id) != nullptr;
}

qint64 SpeechOutput::duration(int id) const {
    const Utterance *u = find(id);
    return u && u->synthesized ? u->durationMs : -1;
}

qint64 SpeechOutput::producedMs(int id) const {
    const Utterance *u = find(id);
    return u ? u->producedMs() : 0;
}

void SpeechOutput::setVolume(int percent) {
    m_volume = std::clamp(percent, 0, 100);
    for (auto &[id, u] : m_utterances)
        if (u->sink)
            u->sink->setVolume(sinkVolume());
}

void SpeechOutput::setAudioEnabled(bool enabled) {
    m_audioEnabled = enabled;
    if (!enabled)
        for (auto &[id, u] : m_utterances)
            dropAudio(*u);
}

bool SpeechOutput::hasAudioDevice() {
    return !QMediaDevices::defaultAudioOutput().isNull();
}

void SpeechOutput::setClock(Clock clock) {
    const qint64 before = m_clock();
    m_clock = std::move(clock);
    // Utterances keep their position across the change of clock.
    const qint64 now = m_clock();
    for (auto &[id, u] : m_utterances) {
        u->silentBase += now - before;
        u->beginClock += now - before;
    }
}

void SpeechOutput::onChunk(int id, const SpeechChunk &chunk) {
    Utterance *u = find(id);
    if (!u)
        return; // stopped while its sound was on the way
    if (chunk.sampleRate > 0) {
        u->sampleRate = chunk.sampleRate;
        u->channels = std::max(chunk.channels, 1);
    }
    u->producedFrames += static_cast<qint64>(chunk.samples.size()) / u->channels;
    for (const SpeechEvent &e : chunk.events) {
        auto at = std::upper_bound(
            u->events.begin(), u->events.end(), e,
            [](const SpeechEvent &a, const SpeechEvent &b) { return a.timeMs < b.timeMs; });
        u->events.insert(at, e);
    }
    if (chunk.last) {
        u->synthesized = true;
        u->durationMs = chunk.durationMs;
    }
    if (!u->prepared) {
        u->prepared = true;
        prepareAudio(*u);
    }
    if (u->pending)
        u->pending->append(chunk.samples);
    if (u->begun)
        pump(*u);
    // The stream starts with some sound in hand, so it does not run dry at once (synthesis is
    // far faster than real time, so this costs well under a millisecond).
    if (!u->begun && (!u->sink || u->synthesized || u->producedMs() >= StartBufferMs))
        begin(*u);
    if (!u->begun)
        return;
    if (!m_ticker.isActive())
        m_ticker.start();
    poll();
}

void SpeechOutput::onFailed(int id, int number, const QString &description) {
    if (!find(id))
        return;
    erase(id);
    emit failed(id, number, description);
}

// Plays through the default output when audio is on and no other utterance holds the channel;
// a stream opened ahead in another format is replaced.
void SpeechOutput::prepareAudio(Utterance &u) {
    if (u.sink) {
        const QAudioFormat format = u.sink->format();
        if (format.sampleRate() == u.sampleRate && format.channelCount() == u.channels)
            return;
        dropAudio(u);
    }
    openStream(u, u.sampleRate, u.channels);
}

void SpeechOutput::openStream(Utterance &u, int sampleRate, int channels) {
    if (!m_audioEnabled || sampleRate <= 0)
        return;
    for (const auto &[id, other] : m_utterances)
        if (other->sink)
            return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return;
    u.sink = std::make_unique<QAudioSink>(device, format);
    u.sink->setVolume(sinkVolume());
    u.sink->setBufferSize(format.bytesForDuration(AheadMs * 1000));
    // Push mode: a stream opens in a millisecond or two and takes sound the moment it is
    // written, where a pulling sink waits for its first timer tick.
    u.io = u.sink->start();
    if (!u.io || broken(*u.sink)) {
        retireAudioSink(std::move(u.sink));
        u.io = nullptr;
        return;
    }
    u.pending = std::make_unique<PendingSound>();
}

// Hands the stream as much of the utterance's sound as it has room for. A new stream, or one
// that ran dry, waits for a full start buffer before it plays, which a short utterance never
// fills, so it is told to play what it has.
void SpeechOutput::pump(Utterance &u, bool kickAfter) {
    if (!u.sink || !u.pending)
        return;
    const bool ranDry = u.sink->state() == QAudio::IdleState;
    const qint64 written = u.pending->writeTo(u.io, u.sink->bytesFree());
    // A full buffer holds at least a start buffer, so it plays by itself.
    if (written > 0 && (ranDry || kickAfter) && u.sink->bytesFree() > 0)
        kick(u);
}

// Starts playback of what the stream holds, whatever its amount: resuming a stream triggers
// it.
void SpeechOutput::kick(Utterance &u) {
    u.lastKick = m_clock();
    u.sink->suspend();
    u.sink->resume();
}

// Position zero of the utterance is now.
void SpeechOutput::begin(Utterance &u) {
    u.begun = true;
    u.silentBase = m_clock();
    u.beginClock = u.silentBase;
    if (!u.sink)
        return;
    pump(u, true);
    if (broken(*u.sink))
        dropAudio(u);
}

// Goes on silently from the position reached.
void SpeechOutput::dropAudio(Utterance &u) {
    if (!u.sink)
        return;
    retireAudioSink(std::move(u.sink));
    u.io = nullptr;
    u.pending.reset();
    u.silentBase = m_clock() - u.position;
}

qint64 SpeechOutput::position(Utterance &u) {
    const qint64 now = m_clock();
    if (u.sink) {
        if (broken(*u.sink)) {
            dropAudio(u);
        } else {
            pump(u);
            // What the sound server says has been played, not what was handed to it.
            u.position = std::max(u.position, u.sink->processedUSecs() / 1000);
            // The stream's report of running dry can come after the sound that follows was
            // handed over, which then waits for a start buffer that never fills.
            if (u.sink->state() == QAudio::IdleState && now - u.lastKick >= KickEveryMs)
                kick(u);
            if (now - u.beginClock - u.position > LateMs)
                dropAudio(u);
        }
    }
    if (!u.sink)
        u.position = std::max(u.position, now - u.silentBase);
    // Never ahead of the sound made so far: a silent utterance waits for synthesis.
    if (!u.synthesized && u.position > u.producedMs()) {
        u.position = u.producedMs();
        if (!u.sink)
            u.silentBase = now - u.position;
    }
    return u.position;
}

bool SpeechOutput::isDone(const Utterance &u, qint64 pos) const {
    if (!u.synthesized)
        return false;
    return pos >= u.durationMs;
}

void SpeechOutput::poll() {
    std::vector<int> ids;
    for (const auto &[id, u] : m_utterances)
        ids.push_back(id);
    // A slot may stop any utterance (or all) at any emit, so each is looked up again after.
    for (const int id : ids) {
        Utterance *u = find(id);
        if (!u || !u->begun)
            continue;
        if (!u->announced) {
            u->announced = true;
            emit started(id);
            if (!(u = find(id)))
                continue;
        }
        const qint64 pos = position(*u);
        u->heard->store(pos);
        const bool done = isDone(*u, pos);
        while (u && !u->events.empty() && (done || u->events.front().timeMs <= pos)) {
            const SpeechEvent e = u->events.front();
            u->events.pop_front();
            switch (e.kind) {
            case SpeechEvent::Kind::Word:
                emit word(id, e.value);
                break;
            case SpeechEvent::Kind::Mouth:
                emit mouth(id, e.value);
                break;
            case SpeechEvent::Kind::Bookmark:
                emit bookmark(id, e.value);
                break;
            }
            u = find(id);
        }
        if (u && done) {
            erase(id);
            emit finished(id);
        }
    }
    if (m_utterances.empty())
        m_ticker.stop();
}

SpeechOutput::Utterance *SpeechOutput::find(int id) const {
    const auto it = m_utterances.find(id);
    return it == m_utterances.end() ? nullptr : it->second.get();
}

void SpeechOutput::erase(int id) {
    const auto it = m_utterances.find(id);
    if (it == m_utterances.end())
        return;
    m_utterances.erase(it); // its sink is retired, not deleted
}

qreal SpeechOutput::sinkVolume() const {
    // The options' slider is a loudness scale; the sink wants a linear factor.
    return QAudio::convertVolume(m_volume / 100.0, QAudio::LogarithmicVolumeScale,
                                 QAudio::LinearVolumeScale);
}

} // namespace tw
