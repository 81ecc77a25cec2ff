#include "host/codeckits/NellymoserKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace hostcodeckits {

struct NellymoserDecoderState {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
};

NellymoserDecoderState* nellymoserCreateDecoder() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_NELLYMOSER);
    if (!codec) return nullptr;
    auto* state = new NellymoserDecoderState;
    state->context = avcodec_alloc_context3(codec);
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (state->context) {
        // The rate only labels the frames; the packet layout does not depend on it.
        state->context->sample_rate = 8000;
        av_channel_layout_default(&state->context->ch_layout, 1);
    }
    if (!state->context || !state->packet || !state->frame ||
        avcodec_open2(state->context, codec, nullptr) < 0) {
        nellymoserDestroyDecoder(state);
        return nullptr;
    }
    return state;
}

void nellymoserDestroyDecoder(NellymoserDecoderState* state) {
    if (!state) return;
    av_frame_free(&state->frame);
    av_packet_free(&state->packet);
    avcodec_free_context(&state->context);
    delete state;
}

static int16_t toSample(float x) {
    // A corrupt packet can decode to NaN: silence.
    if (std::isnan(x)) return 0;
    float v = std::nearbyint(x * 32768.0f);
    return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

int nellymoserDecodePacket(NellymoserDecoderState* state, const NellymoserDecodeParams& params) {
    if (!params.output || params.outputCount <= 0) return -1;
    std::memset(params.output, 0, sizeof(int16_t) * params.outputCount);
    if (!state || !params.input || params.inputSize < kNellymoserPacketBytes) return -1;
    if (av_new_packet(state->packet, kNellymoserPacketBytes) < 0) return -1;
    std::memcpy(state->packet->data, params.input, kNellymoserPacketBytes);
    int rc = avcodec_send_packet(state->context, state->packet);
    av_packet_unref(state->packet);
    if (rc < 0) return -1;
    int written = 0;
    while (avcodec_receive_frame(state->context, state->frame) == 0) {
        const float* samples = reinterpret_cast<const float*>(state->frame->data[0]);
        int n = std::min(state->frame->nb_samples, params.outputCount - written);
        if (state->frame->format == AV_SAMPLE_FMT_FLT || state->frame->format == AV_SAMPLE_FMT_FLTP)
            for (int i = 0; i < n; ++i) params.output[written + i] = toSample(samples[i]);
        written += std::max(n, 0);
        av_frame_unref(state->frame);
    }
    return written == params.outputCount ? 0 : -1;
}

struct NellymoserEncoderState {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
};

NellymoserEncoderState* nellymoserCreateEncoder() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_NELLYMOSER);
    if (!codec) return nullptr;
    auto* state = new NellymoserEncoderState;
    state->context = avcodec_alloc_context3(codec);
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (state->context) {
        state->context->sample_rate = 8000;
        state->context->sample_fmt = AV_SAMPLE_FMT_FLT;
        av_channel_layout_default(&state->context->ch_layout, 1);
    }
    if (!state->context || !state->packet || !state->frame ||
        avcodec_open2(state->context, codec, nullptr) < 0) {
        nellymoserDestroyEncoder(state);
        return nullptr;
    }
    return state;
}

void nellymoserDestroyEncoder(NellymoserEncoderState* state) {
    if (!state) return;
    av_frame_free(&state->frame);
    av_packet_free(&state->packet);
    avcodec_free_context(&state->context);
    delete state;
}

int nellymoserEncodePacket(NellymoserEncoderState* state, const int16_t* input, uint8_t* output) {
    if (!output) return -1;
    std::memset(output, 0, kNellymoserPacketBytes);
    if (!state || !input) return -1;
    AVFrame* f = state->frame;
    f->nb_samples = kNellymoserBlockSamples;
    f->format = AV_SAMPLE_FMT_FLT;
    f->sample_rate = state->context->sample_rate;
    if (av_channel_layout_copy(&f->ch_layout, &state->context->ch_layout) < 0 ||
        av_frame_get_buffer(f, 0) < 0) {
        av_frame_unref(f);
        return -1;
    }
    auto* samples = reinterpret_cast<float*>(f->data[0]);
    for (int i = 0; i < kNellymoserBlockSamples; ++i) samples[i] = float(input[i]) / 32768.0f;
    int rc = avcodec_send_frame(state->context, f);
    av_frame_unref(f);
    if (rc < 0) return -1;
    int result = -1;
    while (avcodec_receive_packet(state->context, state->packet) == 0) {
        if (result < 0 && state->packet->size >= kNellymoserPacketBytes) {
            std::memcpy(output, state->packet->data, kNellymoserPacketBytes);
            result = 0;
        }
        av_packet_unref(state->packet);
    }
    return result;
}

} // namespace hostcodeckits
