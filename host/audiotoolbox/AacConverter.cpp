#include "host/audiotoolbox/AacConverter.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace hostaudiotoolbox {

struct AacConverter::State {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* resampler = nullptr;
    int32_t inRate = 0;
    int32_t inChannels = 0;
    int32_t inFormat = -1;
};

std::unique_ptr<AacConverter> AacConverter::create(const uint8_t* config, int32_t length) {
    if (!config || length < 2 || length > 64) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (!codec) return nullptr;
    std::unique_ptr<AacConverter> converter(new AacConverter());
    State* s = converter->state_ = new State();
    s->context = avcodec_alloc_context3(codec);
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (!s->context || !s->packet || !s->frame) return nullptr;
    s->context->thread_count = 1;
    s->context->extradata = static_cast<uint8_t*>(av_mallocz(size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!s->context->extradata) return nullptr;
    std::memcpy(s->context->extradata, config, size_t(length));
    s->context->extradata_size = length;
    if (avcodec_open2(s->context, codec, nullptr) != 0) return nullptr;
    return converter;
}

AacConverter::~AacConverter() {
    if (!state_) return;
    swr_free(&state_->resampler);
    av_frame_free(&state_->frame);
    av_packet_free(&state_->packet);
    avcodec_free_context(&state_->context);
    delete state_;
}

int32_t AacConverter::convert(const uint8_t* data, int32_t length, int16_t* out, int32_t maxFrames) {
    State* s = state_;
    if (!data || length <= 0 || !out || maxFrames <= 0) return -1;
    if (av_new_packet(s->packet, length) != 0) return -1;
    std::memcpy(s->packet->data, data, size_t(length));
    const int sent = avcodec_send_packet(s->context, s->packet);
    av_packet_unref(s->packet);
    if (sent != 0) return -1;
    int32_t written = 0;
    while (avcodec_receive_frame(s->context, s->frame) == 0) {
        AVFrame* f = s->frame;
        const int32_t channels = f->ch_layout.nb_channels;
        if (!s->resampler || f->sample_rate != s->inRate || channels != s->inChannels ||
            f->format != s->inFormat) {
            swr_free(&s->resampler);
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&s->resampler, &stereo, AV_SAMPLE_FMT_S16, kOutputRate, &f->ch_layout,
                                    AVSampleFormat(f->format), f->sample_rate, 0, nullptr) != 0) {
                av_frame_unref(f);
                return -1;
            }
            // A mono stream is heard at its own level on both sides (the
            // resampler's own mix would put it 3 dB down).
            if (channels == 1) {
                static const double kBothSides[2] = {1.0, 1.0};
                swr_set_matrix(s->resampler, kBothSides, 1);
            }
            if (swr_init(s->resampler) != 0) {
                av_frame_unref(f);
                return -1;
            }
            s->inRate = f->sample_rate;
            s->inChannels = channels;
            s->inFormat = f->format;
        }
        uint8_t* target = reinterpret_cast<uint8_t*>(out + size_t(written) * kOutputChannels);
        const int n = swr_convert(s->resampler, &target, maxFrames - written,
                                  const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        av_frame_unref(f);
        if (n < 0) return -1;
        written += n;
        if (written >= maxFrames) break;
    }
    return written;
}

} // namespace hostaudiotoolbox
