// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/acs/AcsSoundFfmpeg.h"

#include "host/agent/acs/AcsBytes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace tw::AcsSoundFfmpeg {

namespace {

// FFmpeg reads the sound from memory through these.
struct Memory {
    std::span<const std::uint8_t> data;
    std::int64_t pos = 0;
};

int readMemory(void *opaque, std::uint8_t *buffer, int size) {
    auto *m = static_cast<Memory *>(opaque);
    const std::int64_t left = std::int64_t(m->data.size()) - m->pos;
    const int n = int(std::clamp<std::int64_t>(left, 0, size));
    if (n == 0)
        return AVERROR_EOF;
    std::memcpy(buffer, m->data.data() + m->pos, std::size_t(n));
    m->pos += n;
    return n;
}

std::int64_t seekMemory(void *opaque, std::int64_t offset, int whence) {
    auto *m = static_cast<Memory *>(opaque);
    const auto size = std::int64_t(m->data.size());
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return size;
    std::int64_t to = offset;
    if (whence == SEEK_CUR)
        to = m->pos + offset;
    else if (whence == SEEK_END)
        to = size + offset;
    else if (whence != SEEK_SET)
        return -1;
    if (to < 0 || to > size)
        return -1;
    m->pos = to;
    return to;
}

struct IoCloser {
    void operator()(AVIOContext *io) const {
        av_freep(&io->buffer); // FFmpeg may have replaced the buffer given to it
        avio_context_free(&io);
    }
};
struct InputCloser {
    void operator()(AVFormatContext *f) const { avformat_close_input(&f); }
};
struct CodecCloser {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct PacketCloser {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameCloser {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct ResamplerCloser {
    void operator()(SwrContext *s) const { swr_free(&s); }
};

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Neither the program's log nor the tool's output has room for FFmpeg's own messages about
// damaged streams: what went wrong is reported once, by whoever asked for the sound.
void quietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Collects the decoder's frames as interleaved 16-bit samples.
class Collector {
public:
    Collector(const std::string &what, std::size_t limit) : m_what(what), m_limit(limit) {}

    // False once the frames change shape midway; what came before is kept.
    bool add(const AVFrame &frame) {
        const int channels = frame.ch_layout.nb_channels;
        if (!m_resampler) {
            if (channels <= 0 || channels > 8 || frame.sample_rate <= 0)
                throw AcsFormatError(m_what + " decodes to an unusable format (" +
                                     std::to_string(channels) + " channels, " +
                                     std::to_string(frame.sample_rate) + " Hz)");
            AVChannelLayout layout{};
            if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_default(&layout, channels);
            else
                av_channel_layout_copy(&layout, &frame.ch_layout);
            SwrContext *made = nullptr;
            const int status = swr_alloc_set_opts2(
                &made, &layout, AV_SAMPLE_FMT_S16, frame.sample_rate, &layout,
                static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
            av_channel_layout_uninit(&layout);
            m_resampler.reset(made);
            if (status < 0 || swr_init(m_resampler.get()) < 0)
                throw AcsFormatError(m_what + " decodes to samples that cannot be converted");
            m_sound.sampleRate = frame.sample_rate;
            m_sound.channels = channels;
            m_format = frame.format;
        } else if (channels != m_sound.channels || frame.sample_rate != m_sound.sampleRate ||
                   frame.format != m_format) {
            return false;
        }
        if (frame.nb_samples <= 0)
            return true;
        const std::size_t before = m_sound.samples.size();
        const std::size_t room =
            std::size_t(swr_get_out_samples(m_resampler.get(), frame.nb_samples));
        if (before + room * std::size_t(channels) > m_limit)
            throw AcsFormatError(m_what + " decodes to more samples than its data can hold");
        m_sound.samples.resize(before + room * std::size_t(channels));
        auto *out = reinterpret_cast<std::uint8_t *>(m_sound.samples.data() + before);
        const int got =
            swr_convert(m_resampler.get(), &out, int(room),
                        const_cast<const std::uint8_t **>(frame.extended_data), frame.nb_samples);
        m_sound.samples.resize(before + std::size_t(std::max(got, 0)) * std::size_t(channels));
        return true;
    }

    AcsSound take() { return std::move(m_sound); }
    bool empty() const { return m_sound.samples.empty(); }

private:
    const std::string &m_what;
    std::size_t m_limit;
    std::unique_ptr<SwrContext, ResamplerCloser> m_resampler;
    int m_format = -1;
    AcsSound m_sound;
};

} // namespace

AcsSound decode(std::span<const std::uint8_t> wave, const AcsSoundFormat &format,
                const std::string &what) {
    quietLibraries();
    const std::string codec = format.codecName();
    const auto refuse = [&](const std::string &why) -> AcsFormatError {
        return AcsFormatError(what + " (" + codec + ") cannot be decoded: " + why);
    };

    Memory memory{wave, 0};
    constexpr int BufferSize = 4096;
    auto *buffer = static_cast<unsigned char *>(av_malloc(BufferSize));
    if (!buffer)
        throw std::bad_alloc();
    std::unique_ptr<AVIOContext, IoCloser> io(
        avio_alloc_context(buffer, BufferSize, 0, &memory, readMemory, nullptr, seekMemory));
    if (!io) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    AVFormatContext *opened = avformat_alloc_context();
    if (!opened)
        throw std::bad_alloc();
    opened->pb = io.get();
    // Failing, this frees the context.
    if (const int status =
            avformat_open_input(&opened, nullptr, av_find_input_format("wav"), nullptr);
        status < 0)
        throw refuse(errorText(status));
    std::unique_ptr<AVFormatContext, InputCloser> input(opened);
    if (input->nb_streams < 1)
        throw refuse("it holds no sound");
    const AVCodecParameters *parameters = input->streams[0]->codecpar;
    const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        throw AcsFormatError(what + " uses the " + codec + " codec, which cannot be decoded");
    std::unique_ptr<AVCodecContext, CodecCloser> context(avcodec_alloc_context3(decoder));
    if (!context)
        throw std::bad_alloc();
    if (const int status = avcodec_parameters_to_context(context.get(), parameters); status < 0)
        throw refuse(errorText(status));
    if (const int status = avcodec_open2(context.get(), decoder, nullptr); status < 0)
        throw refuse(errorText(status));

    // A frame sound longer than ten minutes is damage, not a sound.
    const std::size_t limit = std::min<std::size_t>(
        std::size_t(std::max<std::uint32_t>(format.sampleRate, 8000)) * format.channels * 600,
        std::size_t(1) << 26);
    Collector collector(what, limit);
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    if (!packet || !frame)
        throw std::bad_alloc();
    int lastError = 0;
    bool shapeKept = true;
    const auto drain = [&] {
        for (;;) {
            const int status = avcodec_receive_frame(context.get(), frame.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return;
            if (status < 0) {
                lastError = status;
                return;
            }
            shapeKept = shapeKept && collector.add(*frame);
            av_frame_unref(frame.get());
        }
    };
    while (shapeKept) {
        const int status = av_read_frame(input.get(), packet.get());
        if (status < 0)
            break;
        if (packet->stream_index == 0) {
            // A damaged packet is skipped: the rest of the sound may still play.
            if (const int sent = avcodec_send_packet(context.get(), packet.get()); sent < 0)
                lastError = sent;
            drain();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(context.get(), nullptr);
    drain();
    if (collector.empty())
        throw refuse(lastError < 0 ? errorText(lastError) : "it holds no sound");
    return collector.take();
}

} // namespace tw::AcsSoundFfmpeg
