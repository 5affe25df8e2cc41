// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/VoiceInput.h"

#include "host/agent/speech/SpeechRecognizer.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QtDebug>

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// The one rate for the microphone request, the resampler's output and the piece sizes below, so
// that they agree with what the recognizer takes.
constexpr int Rate = SpeechRecognizer::SampleRate;

// Any rate and channel count to 16 kHz mono: channels are averaged, the rate changed by linear
// interpolation. Keeps its place between pieces of a stream.
class Resampler {
public:
    // Call this before the first push() of each new stream, as it forgets the last sample and the
    // position. rate must be above zero: with a step of 0 the loop in push() would never end.
    void setInput(int rate, int channels) {
        m_step = double(rate) / Rate;
        m_channels = std::max(channels, 1);
        m_pos = 0;
        m_last = 0;
    }

    // frames: interleaved float samples in [-1, 1].
    void push(const float *samples, std::size_t frames, std::vector<std::int16_t> &out) {
        // m_pos is where the next output sample lies, measured from the previous input sample (0)
        // to this one (1). From 48000 Hz m_step is 3, so one output comes for every three frames;
        // from 8000 Hz it is 0.5, so two come for each frame once the stream is under way.
        for (std::size_t i = 0; i < frames; ++i) {
            float mono = 0;
            for (int c = 0; c < m_channels; ++c)
                mono += samples[i * std::size_t(m_channels) + std::size_t(c)];
            mono /= float(m_channels);
            // Output samples that fall between the previous input sample and this one.
            while (m_pos <= 1.0) {
                const double v = m_last + (mono - m_last) * m_pos;
                // Float input can go slightly beyond 1, so the value is clamped before it is
                // narrowed; otherwise a loud peak could wrap round to the opposite sign.
                out.push_back(std::int16_t(std::clamp(std::lround(v * 32767.0), -32768L, 32767L)));
                m_pos += m_step;
            }
            // This frame becomes the new 0. What is left in m_pos carries over to the next frame,
            // or to the next push(), so pieces join without a gap.
            m_pos -= 1.0;
            m_last = mono;
        }
    }

private:
    double m_step = 1.0;
    int m_channels = 1;
    double m_pos = 0;
    float m_last = 0;
};

} // namespace

// Owns the recognizer and the microphone; everything here runs on the worker thread.
class VoiceInputWorker : public QObject {
    Q_OBJECT

public:
    // Runs on the thread that creates the worker, so it only keeps the folder; the costly model is
    // left to load().
    explicit VoiceInputWorker(std::string modelFolder) : m_modelFolder(std::move(modelFolder)) {}

    void load() {
        m_recognizer = std::make_unique<SpeechRecognizer>(m_modelFolder);
        // Commands registered before the model was there are what can be said now.
        if (m_grammar)
            setGrammar(m_grammar);
        // Sent on failure as well, so the main thread learns the reason.
        emit loaded(m_recognizer->isReady(), QString::fromStdString(m_recognizer->error()));
    }

    void setGrammar(const std::shared_ptr<const VoiceCommandGrammar> &grammar) {
        // Kept before the recognizer is looked at: with no model yet, load() calls this again with
        // the stored grammar.
        m_grammar = grammar;
        if (m_recognizer && m_recognizer->isReady() && !m_recognizer->setGrammar(*grammar))
            qWarning("Voice commands: %s", m_recognizer->error().c_str());
    }

    void start(bool microphone) {
        if (!m_recognizer || !m_recognizer->isReady())
            return;
        // The recognizer begins before the microphone opens, so the first samples find it
        // listening. When the model failed to load, neither happens.
        m_recognizer->begin();
        if (microphone)
            openMicrophone();
    }

    // Takes mono samples at Rate, from the microphone and from recordings alike. 4000 samples go
    // in as 1600, 1600 and 800, and the results of each piece are reported before the next goes
    // in.
    void feed(const std::vector<std::int16_t> &samples) {
        if (!m_recognizer)
            return;
        // Pieces of 100 ms, as a microphone would bring them.
        for (std::size_t at = 0; at < samples.size(); at += Rate / 10)
            report(m_recognizer->feed(samples.data() + at,
                                      std::min<std::size_t>(Rate / 10, samples.size() - at)));
    }

    void stop() {
        // The microphone closes first because that feeds its remaining samples to the recognizer;
        // end() must come after them to include the last word.
        closeMicrophone();
        if (!m_recognizer)
            return;
        if (std::optional<SpeechRecognizer::Result> last = m_recognizer->end())
            deliver(*last);
    }

signals:
    void loaded(bool ok, const QString &error);
    void microphoneFailed(const QString &error);
    void speechStarted();
    void heard(const QString &text, bool understood, const QString &characterId,
               const QString &command);

private:
    void openMicrophone() {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            emit microphoneFailed(QStringLiteral("there is no microphone"));
            return;
        }
        QAudioFormat format;
        format.setSampleRate(Rate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        // Many devices offer only their own rate or channel count. The resampler is set up from
        // whichever format is chosen, so the rest of the path need not care.
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        m_format = format;
        m_resampler.setInput(format.sampleRate(), format.channelCount());
        m_source = std::make_unique<QAudioSource>(device, format);
        m_device = m_source->start();
        // On failure the source is dropped at once, which leaves m_source and m_device both null:
        // closeMicrophone() and readMicrophone() then do nothing.
        if (!m_device || m_source->error() != QAudio::NoError) {
            m_source.reset();
            m_device = nullptr;
            emit microphoneFailed(QStringLiteral("the microphone cannot be opened"));
            return;
        }
        connect(m_device, &QIODevice::readyRead, this, &VoiceInputWorker::readMicrophone);
    }

    void closeMicrophone() {
        if (!m_source)
            return;
        // Takes what the device has buffered since the last readyRead, while m_device is still
        // valid.
        readMicrophone();
        m_source->stop();
        m_source.reset();
        m_device = nullptr;
    }

    void readMicrophone() {
        if (!m_device)
            return;
        const QByteArray bytes = m_device->readAll();
        const int frameBytes = m_format.bytesPerFrame();
        if (bytes.isEmpty() || frameBytes <= 0)
            return;
        // Only whole frames are converted; a frame is one sample for each channel.
        const std::size_t frames = std::size_t(bytes.size() / frameBytes);
        const std::size_t count = frames * std::size_t(m_format.channelCount());
        std::vector<float> samples(count);
        // normalizedSampleValue() turns any of Qt's sample formats into a float from -1 to 1,
        // which is what the resampler expects.
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = m_format.normalizedSampleValue(bytes.constData() +
                                                        i * std::size_t(m_format.bytesPerSample()));
        std::vector<std::int16_t> converted;
        m_resampler.push(samples.data(), frames, converted);
        feed(converted);
    }

    void report(SpeechRecognizer::Progress progress) {
        // The start goes out before the results, since one piece can bring both.
        if (progress.speechStarted)
            emit speechStarted();
        for (const SpeechRecognizer::Result &r : progress.results)
            deliver(r);
    }

    void deliver(const SpeechRecognizer::Result &r) {
        qDebug("Voice commands: heard \"%s\"%s", r.heard.c_str(),
               r.target ? "" : ", not understood");
        emit heard(QString::fromStdString(r.heard), r.target.has_value(),
                   r.target ? QString::fromStdString(r.target->characterId) : QString(),
                   r.target ? QString::fromStdString(r.target->command) : QString());
    }

    std::string m_modelFolder;
    // Null until load() has run, hence the checks before each use.
    std::unique_ptr<SpeechRecognizer> m_recognizer;
    std::shared_ptr<const VoiceCommandGrammar> m_grammar; // the latest, kept for a later load
    std::unique_ptr<QAudioSource> m_source;
    // Belongs to m_source, so it is set to null whenever the source goes.
    QIODevice *m_device = nullptr;
    QAudioFormat m_format;
    Resampler m_resampler;
};

VoiceInput::VoiceInput(QObject *parent)
    : VoiceInput(SpeechRecognizer::defaultModelFolder(), true, StartUpDelayMs, parent) {}

VoiceInput::VoiceInput(const std::string &modelFolder, bool microphone, int warmUpDelayMs,
                       QObject *parent)
    : QObject(parent), m_useMicrophone(microphone) {
    m_thread.setObjectName(QStringLiteral("VoiceInput"));
    m_worker = new VoiceInputWorker(modelFolder);
    // The worker has no parent, which moveToThread() requires. From here on its methods are called
    // only through queued calls, and its signals reach this object queued as well.
    m_worker->moveToThread(&m_thread);
    // Deletes the worker once its thread has finished, so no queued call can meet a dead worker
    // while the thread runs.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &VoiceInputWorker::loaded, this, &VoiceInput::recognizerLoaded);
    connect(m_worker, &VoiceInputWorker::microphoneFailed, this, &VoiceInput::microphoneFailed);
    // The signal crosses threads and can arrive after the time-out has ended listening; it is then
    // dropped.
    connect(m_worker, &VoiceInputWorker::speechStarted, this, [this] {
        if (m_listening)
            emit hearingStarted();
    });
    // Not filtered by m_listening: the last result comes from the worker's stop(), which is queued
    // when listening ends, so heard may follow listeningEnded.
    connect(m_worker, &VoiceInputWorker::heard, this, &VoiceInput::heard);
    // The listener hears what the signals say, after any connected slot.
    connect(this, &VoiceInput::listeningStarted, this, [this] {
        if (m_listener)
            m_listener->listeningStarted();
    });
    connect(this, &VoiceInput::hearingStarted, this, [this] {
        if (m_listener)
            m_listener->hearingStarted();
    });
    connect(this, &VoiceInput::heard, this,
            [this](const QString &text, bool understood, const QString &characterId,
                   const QString &command) {
                if (m_listener)
                    m_listener->heard(text, understood, characterId, command);
            });
    connect(this, &VoiceInput::listeningEnded, this, [this] {
        if (m_listener)
            m_listener->listeningEnded();
    });
    m_release.setSingleShot(true);
    m_release.setInterval(DefaultKeyTimeoutMs);
    connect(&m_release, &QTimer::timeout, this, &VoiceInput::timeoutExpired);
    m_thread.start();
    if (warmUpDelayMs > 0)
        QTimer::singleShot(warmUpDelayMs, this, &VoiceInput::warmUp);
    else
        warmUp();
}

void VoiceInput::warmUp() {
    // The start-up timer, a key press and hearFile() can each get here first; the model is loaded
    // only once.
    if (m_warmedUp)
        return;
    m_warmedUp = true;
    // Asking for the devices connects to the sound server: not on the way to the first paint.
    if (m_useMicrophone && QMediaDevices::audioInputs().isEmpty())
        microphoneFailed(QStringLiteral("there is no microphone"));
    // Calls queued to the worker run in order, so a start() queued after this finds the load
    // already finished, well or badly.
    QMetaObject::invokeMethod(m_worker, &VoiceInputWorker::load, Qt::QueuedConnection);
}

VoiceInput::~VoiceInput() {
    QMetaObject::invokeMethod(m_worker, &VoiceInputWorker::stop, Qt::QueuedConnection);
    m_thread.quit();
    // A running QThread must not be destroyed. This blocks until the worker's current call
    // returns, which can be a whole model load.
    m_thread.wait();
}

QString VoiceInput::unavailableReason() const {
    // The recognizer's error comes first, as without a recognizer the microphone makes no
    // difference.
    if (!m_recognizerError.isEmpty())
        return m_recognizerError;
    // A recording heard in test mode needs no microphone.
    return m_useMicrophone && m_sessionMicrophone ? m_microphoneError : QString();
}

void VoiceInput::recognizerLoaded(bool ok, const QString &error) {
    m_recognizerReady = ok;
    if (!ok) {
        m_recognizerError = error;
        qWarning("Voice commands are off: %s.", qPrintable(error));
    }
    emit availabilityChanged();
}

void VoiceInput::microphoneFailed(const QString &error) {
    // warmUp() and the worker can report the same trouble; it is logged and signalled once.
    if (m_microphoneError == error)
        return;
    // Nothing clears this text, so later key presses listen without asking for the microphone.
    m_microphoneError = error;
    qWarning("Voice commands are off: %s.", qPrintable(error));
    emit availabilityChanged();
}

void VoiceInput::setGrammar(VoiceCommandGrammar grammar) {
    // The worker shares this grammar as const and the main thread keeps no reference, so no lock
    // is needed. A new grammar replaces it whole.
    auto shared = std::make_shared<const VoiceCommandGrammar>(std::move(grammar));
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, shared] { w->setGrammar(shared); }, Qt::QueuedConnection);
}

void VoiceInput::setKeyTimeoutMs(int ms) {
    // A value of 15000 becomes 10000, and a negative one becomes 0.
    m_release.setInterval(std::clamp(ms, 0, 10000));
}

void VoiceInput::startListening(bool microphone) {
    // Stopped even when already listening: pressing the key again within the time-out carries on
    // the same session instead of letting it end.
    m_release.stop();
    if (m_listening)
        return;
    // Set before the signal, so that a slot asking isListening() gets true.
    m_listening = true;
    emit listeningStarted();
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, microphone] { w->start(microphone); }, Qt::QueuedConnection);
}

void VoiceInput::keyPressed() {
    // Key repeat while the key is held changes nothing.
    if (m_keyDown)
        return;
    warmUp();
    m_keyDown = true;
    m_sessionMicrophone = true;
    // With no usable microphone, listening still starts, only without opening one.
    startListening(m_useMicrophone && m_microphoneError.isEmpty());
}

void VoiceInput::keyReleased() {
    if (!m_keyDown)
        return;
    m_keyDown = false;
    m_release.start();
}

void VoiceInput::timeoutExpired() {
    // The key may be down again by the time this runs; listening then goes on until the next
    // release.
    if (!m_listening || m_keyDown)
        return;
    m_listening = false;
    QMetaObject::invokeMethod(m_worker, &VoiceInputWorker::stop, Qt::QueuedConnection);
    emit listeningEnded();
}

QString VoiceInput::hearFile(const QString &path) {
    warmUp();
    // The flag is set by a signal from the worker, so a call made while the model is still loading
    // is turned away too.
    if (!m_recognizerReady)
        return QStringLiteral("Speech input not available.");
    // A pipe or a device would hold the open for ever.
    if (const QFileInfo recording(path); recording.exists() && !recording.isFile())
        return QStringLiteral("The recording \"%1\" is not a regular file.").arg(path);
    // libsndfile wants the format field to be zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return QStringLiteral("The recording \"%1\" cannot be read: %2")
            .arg(path, QString::fromUtf8(sf_strerror(nullptr)));
    // A minute is far more than any command takes.
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0 ||
        info.frames > sf_count_t(info.samplerate) * 60) {
        sf_close(file);
        return QStringLiteral("The recording \"%1\" is empty or longer than a minute.").arg(path);
    }
    std::vector<float> samples(std::size_t(info.frames) * std::size_t(info.channels));
    // Fewer frames than the header promised may come back; only those read are resampled below.
    const sf_count_t frames = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    Resampler resampler;
    resampler.setInput(info.samplerate, info.channels);
    // A quarter of a second of silence leads in, and the resampler appends the recording after it.
    std::vector<std::int16_t> audio(Rate / 4, 0);
    resampler.push(samples.data(), std::size_t(std::max<sf_count_t>(frames, 0)), audio);
    // Quiet after the words, so the speech detector hears the end of them.
    audio.resize(audio.size() + Rate, 0);

    m_sessionMicrophone = false;
    // If a session is already running this changes nothing, and the recording joins that session.
    startListening(false);
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, audio = std::move(audio)] { w->feed(audio); },
        Qt::QueuedConnection);
    // The key is let go at once; the time-out runs after the recording was taken in.
    m_keyDown = false;
    // Even if feeding takes longer than the time-out, the worker's stop() is queued behind feed()
    // and cannot cut the recording short.
    m_release.start();
    return {};
}

} // namespace tw

#include "VoiceInput.moc"
