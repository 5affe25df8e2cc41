// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechOutput.h"

#include "host/agent/speech/SpeechAudioDevice.h"
#include "host/agent/speech/SpeechSynthesizer.h"
#include "host/agent/speech/SpeechWorker.h"

#include <QAudio>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QMediaDevices>

#include <algorithm>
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
// A channel left idle this long is suspended, so it costs nothing at rest; by then the sound
// server has played out whatever it held.
constexpr int RestAfterMs = 1000;
constexpr qint64 ChannelBufferMs = 1000;
// How often a channel that reports running dry is told again to play what it holds.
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
    int sampleRate = 0;
    int channels = 1;
    std::deque<SpeechEvent> events; // not yet emitted, in time order
    bool prepared = false;          // the first chunk arrived and the output was chosen
    bool begun = false;             // playing (or timing silently) from position zero
    bool announced = false;         // started() was emitted
    bool synthesized = false;       // the last chunk arrived
    qint64 producedFrames = 0;
    qint64 durationMs = 0;
    qint64 position = 0;                       // milliseconds heard so far
    qint64 silentBase = 0;                     // clock reading at position zero, when silent
    qint64 beginClock = 0;                     // clock reading when playing began
    std::unique_ptr<SpeechAudioDevice> device; // sound not yet handed to the sink
    std::unique_ptr<QAudioSink> sink;          // its own sink, pulling from device
    bool onChannel = false;                    // pushing device into the warm channel
    qint64 channelBaseUSecs = 0;               // the channel's clock at position zero

    qint64 producedMs() const { return sampleRate > 0 ? producedFrames * 1000 / sampleRate : 0; }
};

// The warm output for the speech engine's format: started in push mode, and suspended once no
// utterance has played through it for a while.
struct SpeechOutput::Channel {
    QAudioDevice device;
    std::unique_ptr<QAudioSink> sink;
    QIODevice *io = nullptr; // where sound is pushed; owned by sink
    int owner = 0;           // the utterance playing through it, 0 when free
    bool resting = true;     // suspended
    qint64 writtenBytes = 0; // handed to the server since it was opened
    qint64 lastKick = 0;     // clock reading of the last kick

    qint64 writtenUSecs() const {
        const QAudioFormat format = sink->format();
        const qint64 frames = writtenBytes / std::max(format.bytesPerFrame(), 1);
        return frames * 1000000 / std::max(format.sampleRate(), 1);
    }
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
    m_thread.start();

    if (warmUpDelayMs > 0)
        QTimer::singleShot(warmUpDelayMs, this, &SpeechOutput::warmUp);
    else
        warmUp();

    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(PollMs);
    connect(&m_ticker, &QTimer::timeout, this, &SpeechOutput::poll);
    m_restTimer.setSingleShot(true);
    connect(&m_restTimer, &QTimer::timeout, this, &SpeechOutput::rest);
}

void SpeechOutput::warmUp() {
    if (m_warmedUp)
        return;
    m_warmedUp = true;
    prepare(SpeechVoice{});
    // The engine's sample rate, for the warm channel, comes back once it has started; an
    // empty utterance gives it without a separate way into the engine.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            int rate = 0;
            try {
                rate = SpeechSynthesizer::synthesize(SpeechRequest{}).sampleRate;
            } catch (const std::exception &) {
                return; // no engine: every Speak reports that itself
            }
            QMetaObject::invokeMethod(
                this, [this, rate] { onEngineRate(rate); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

SpeechOutput::~SpeechOutput() {
    m_channel.reset();
    stopAll();
    m_thread.quit();
    m_thread.wait();
    delete m_worker; // its thread has ended, so it can go from here
}

int SpeechOutput::speak(const SpeechRequest &request) {
    warmUp();
    const int id = ++m_nextId;
    auto u = std::make_unique<Utterance>();
    u->id = id;
    SpeechWorker::CancelFlag cancel = u->cancel;
    m_utterances.emplace(id, std::move(u));
    SpeechWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker, id, request, cancel] { worker->synthesize(id, request, cancel); },
        Qt::QueuedConnection);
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

void SpeechOutput::setVolume(int percent) {
    m_volume = std::clamp(percent, 0, 100);
    for (auto &[id, u] : m_utterances)
        if (u->sink)
            u->sink->setVolume(sinkVolume());
    if (m_channel)
        m_channel->sink->setVolume(sinkVolume());
}

void SpeechOutput::setAudioEnabled(bool enabled) {
    if (enabled == m_audioEnabled)
        return;
    m_audioEnabled = enabled;
    if (!enabled) {
        for (auto &[id, u] : m_utterances)
            dropAudio(*u);
        m_channel.reset();
    } else if (m_engineRate > 0) {
        openChannel(QMediaDevices::defaultAudioOutput());
    }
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
    if (u->device)
        u->device->append(chunk.samples);
    if (u->begun)
        pump(*u);
    // The sink starts with some sound in hand: a sink that runs dry at once is slow to resume
    // (synthesis is far faster than real time, so this costs well under a millisecond).
    const bool audible = u->sink || u->onChannel;
    if (!u->begun && (!audible || u->synthesized || u->producedMs() >= StartBufferMs))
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

void SpeechOutput::onEngineRate(int sampleRate) {
    if (sampleRate <= 0 || m_engineRate > 0)
        return;
    m_engineRate = sampleRate;
    if (m_audioEnabled && !m_channel)
        openChannel(QMediaDevices::defaultAudioOutput());
}

// Plays through the default output when audio is on and no other utterance holds the channel.
void SpeechOutput::prepareAudio(Utterance &u) {
    if (!m_audioEnabled || u.sampleRate <= 0)
        return;
    for (const auto &[id, other] : m_utterances)
        if (other->sink || other->onChannel)
            return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        m_channel.reset(); // its device is gone
        return;
    }
    if (takeChannel(u, device))
        return;
    QAudioFormat format;
    format.setSampleRate(u.sampleRate);
    format.setChannelCount(u.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return;
    u.device = std::make_unique<SpeechAudioDevice>();
    u.device->open(QIODevice::ReadOnly);
    u.sink = std::make_unique<QAudioSink>(device, format);
    u.sink->setVolume(sinkVolume());
}

// Takes the warm channel when the sound is in its format, opening it again when it broke or
// the default output changed.
bool SpeechOutput::takeChannel(Utterance &u, const QAudioDevice &device) {
    if (m_engineRate <= 0 || u.sampleRate != m_engineRate || u.channels != 1)
        return false;
    if (!m_channel || m_channel->device != device || broken(*m_channel->sink))
        openChannel(device);
    if (!m_channel)
        return false;
    m_channel->owner = u.id;
    u.onChannel = true;
    u.device = std::make_unique<SpeechAudioDevice>();
    u.device->open(QIODevice::ReadOnly);
    return true;
}

void SpeechOutput::openChannel(const QAudioDevice &device) {
    m_channel.reset();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(m_engineRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return;
    auto channel = std::make_unique<Channel>();
    channel->device = device;
    channel->sink = std::make_unique<QAudioSink>(device, format);
    channel->sink->setVolume(sinkVolume());
    // Room for a second ahead: sound is handed over on the main thread, which a busy
    // moment must not leave the server without.
    channel->sink->setBufferSize(format.bytesForDuration(ChannelBufferMs * 1000));
    channel->io = channel->sink->start();
    if (!channel->io || broken(*channel->sink))
        return;
    // Nothing may be written while suspended, so an utterance resumes it first.
    channel->sink->suspend();
    channel->resting = true;
    m_channel = std::move(channel);
}

// Gives the channel back. Heard to the end it only rests again; otherwise the server may
// still hold sound of the utterance, so the stream is closed at once and a fresh one opened
// for the next. A channel that failed is opened again only when next needed.
void SpeechOutput::releaseChannel(Utterance &u, bool heardToEnd) {
    if (!u.onChannel)
        return;
    u.onChannel = false;
    u.device.reset();
    if (!m_channel || m_channel->owner != u.id)
        return;
    m_channel->owner = 0;
    if (broken(*m_channel->sink)) {
        m_channel.reset();
    } else if (heardToEnd) {
        // Suspending at once could keep the last moment of sound in the server, to be played
        // before the next utterance; left running a little, it plays out first.
        m_restTimer.start(RestAfterMs);
    } else {
        const QAudioDevice device = m_channel->device;
        m_channel->sink->stop();
        openChannel(device);
    }
}

// Hands the channel as much of the utterance's sound as it has room for. A stream that ran dry
// waits for a full start buffer before it plays again, which a short utterance never fills, so
// it is told to play what it has.
void SpeechOutput::pump(Utterance &u, bool kickAfter) {
    if (!u.onChannel || !m_channel || !u.device)
        return;
    QAudioSink &sink = *m_channel->sink;
    const bool ranDry = sink.state() == QAudio::IdleState;
    const qint64 written = u.device->writeTo(m_channel->io, sink.bytesFree());
    m_channel->writtenBytes += written;
    if (written > 0 && (ranDry || kickAfter))
        kick();
}

// Starts playback of what the channel holds, whatever its amount: resuming a stream triggers
// it.
void SpeechOutput::kick() {
    m_channel->lastKick = m_clock();
    m_channel->sink->suspend();
    m_channel->sink->resume();
}

void SpeechOutput::rest() {
    if (m_channel && m_channel->owner == 0 && !m_channel->resting && !broken(*m_channel->sink)) {
        m_channel->sink->suspend();
        m_channel->resting = true;
    }
}

// Position zero of the utterance is now.
void SpeechOutput::begin(Utterance &u) {
    u.begun = true;
    u.silentBase = m_clock();
    u.beginClock = u.silentBase;
    if (u.onChannel) {
        m_restTimer.stop();
        if (m_channel->resting) {
            m_channel->sink->resume();
            m_channel->resting = false;
        }
        // The utterance is heard after everything handed over before it.
        u.channelBaseUSecs = m_channel->writtenUSecs();
        pump(u, true);
        if (broken(*m_channel->sink))
            dropAudio(u);
        return;
    }
    if (!u.sink)
        return;
    u.sink->start(u.device.get());
    if (u.sink->error() != QAudio::NoError && u.sink->error() != QAudio::UnderrunError)
        dropAudio(u);
}

// Goes on silently from the position reached.
void SpeechOutput::dropAudio(Utterance &u) {
    if (u.onChannel) {
        u.onChannel = false;
        u.device.reset();
        // Failed or stuck: a new stream is tried only when next needed.
        if (m_channel && m_channel->owner == u.id)
            m_channel.reset();
        u.silentBase = m_clock() - u.position;
        return;
    }
    if (!u.sink)
        return;
    u.sink->stop();
    u.sink.reset();
    u.device.reset();
    u.silentBase = m_clock() - u.position;
}

qint64 SpeechOutput::position(Utterance &u) {
    const qint64 now = m_clock();
    if (u.onChannel) {
        QAudioSink &sink = *m_channel->sink;
        if (broken(sink)) {
            dropAudio(u);
        } else {
            pump(u);
            u.position = std::max(u.position, (sink.processedUSecs() - u.channelBaseUSecs) / 1000);
            // The stream's report of running dry can come after the sound that follows was
            // handed over, which then waits for a start buffer that never fills.
            if (sink.state() == QAudio::IdleState && now - m_channel->lastKick >= KickEveryMs)
                kick();
            if (now - u.beginClock - u.position > LateMs)
                dropAudio(u);
        }
    } else if (u.sink) {
        const QAudio::Error error = u.sink->error();
        if (error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError ||
            u.sink->state() == QAudio::StoppedState) {
            dropAudio(u);
        } else {
            // What the sound server says has been played, not what was handed to it.
            u.position = std::max(u.position, u.sink->processedUSecs() / 1000);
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
            erase(id, true);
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

void SpeechOutput::erase(int id, bool heardToEnd) {
    const auto it = m_utterances.find(id);
    if (it == m_utterances.end())
        return;
    releaseChannel(*it->second, heardToEnd);
    if (it->second->sink)
        it->second->sink->stop();
    m_utterances.erase(it);
}

qreal SpeechOutput::sinkVolume() const {
    // The options' slider is a loudness scale; the sink wants a linear factor.
    return QAudio::convertVolume(m_volume / 100.0, QAudio::LogarithmicVolumeScale,
                                 QAudio::LinearVolumeScale);
}

} // namespace tw
