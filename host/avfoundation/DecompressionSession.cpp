#include "host/avfoundation/DecompressionSession.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace hostav {

struct DecompressionSession::Codec {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool frameHeld = false;
    // Pictures in another chroma layout or depth (4:4:4, 4:2:2, 10-bit,
    // monochrome, RGB) are converted into this I420 picture.
    SwsContext* scaler = nullptr;
    uint8_t* converted[4] = {};
    int converterStrides[4] = {};
    int convertedWidth = 0, convertedHeight = 0;

    ~Codec() {
        sws_freeContext(scaler);
        av_freep(&converted[0]);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
};

namespace {

// The matrix (0 BT.601, 1 BT.709) and range of a picture's samples as I420:
// an RGB picture is converted at BT.601 video range.
void colourOf(const AVFrame* frame, int32_t& matrix, bool& fullRange) {
    const auto format = AVPixelFormat(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc && (desc->flags & AV_PIX_FMT_FLAG_RGB)) {
        matrix = 0;
        fullRange = false;
        return;
    }
    matrix = frame->colorspace == AVCOL_SPC_BT709 ? 1 : 0;
    fullRange = frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
                format == AV_PIX_FMT_YUVJ440P;
}

} // namespace

DecompressionSession::DecompressionSession() = default;
DecompressionSession::~DecompressionSession() = default;

std::unique_ptr<DecompressionSession> DecompressionSession::create(const uint8_t* avcConfig, int32_t length) {
    std::unique_ptr<DecompressionSession> session(new DecompressionSession());
    if (!session->open(avcConfig, length)) return nullptr;
    return session;
}

bool DecompressionSession::open(const uint8_t* avcConfig, int32_t length) {
    codec_.reset();
    // A configuration record: version 1, profile, compatibility, level,
    // the length size and at least the count of sequence parameter sets.
    if (!avcConfig || length < 7 || avcConfig[0] != 1) return false;
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!decoder) return false;
    auto codec = std::make_unique<Codec>();
    codec->context = avcodec_alloc_context3(decoder);
    codec->packet = av_packet_alloc();
    codec->frame = av_frame_alloc();
    if (!codec->context || !codec->packet || !codec->frame) return false;
    codec->context->extradata =
        static_cast<uint8_t*>(av_mallocz(size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!codec->context->extradata) return false;
    std::memcpy(codec->context->extradata, avcConfig, size_t(length));
    codec->context->extradata_size = length;
    codec->context->thread_count = 1;
    codec->context->pkt_timebase = AVRational{1, 1000};
    if (avcodec_open2(codec->context, decoder, nullptr) < 0) return false;
    codec_ = std::move(codec);
    return true;
}

bool DecompressionSession::reconfigure(const uint8_t* avcConfig, int32_t length) {
    return open(avcConfig, length);
}

bool DecompressionSession::decode(const uint8_t* unit, int32_t length, int32_t timeMs) {
    if (!codec_ || !unit || length <= 0) return false;
    AVPacket* packet = codec_->packet;
    if (av_new_packet(packet, length) < 0) return false;
    std::memcpy(packet->data, unit, size_t(length));
    packet->pts = timeMs;
    int result = avcodec_send_packet(codec_->context, packet);
    if (result == AVERROR(EAGAIN)) {
        // The decoder holds pictures not yet taken: they wait, the unit is
        // refused for now.
        av_packet_unref(packet);
        return false;
    }
    av_packet_unref(packet);
    return result >= 0;
}

void DecompressionSession::drain() {
    if (!codec_) return;
    avcodec_send_packet(codec_->context, nullptr);
}

bool DecompressionSession::nextPicture(DecompressedPicture& out) {
    if (!codec_) return false;
    AVFrame* frame = codec_->frame;
    for (;;) {
        if (avcodec_receive_frame(codec_->context, frame) < 0) {
            // After a drain the decoder takes units again only once flushed.
            return false;
        }
        if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxSide || frame->height > kMaxSide)
            continue;
        if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) {
            for (int i = 0; i < 3; ++i) {
                out.planes[i] = frame->data[i];
                out.strides[i] = frame->linesize[i];
            }
            break;
        }
        if (convertToI420(out)) break;
    }
    out.width = frame->width;
    out.height = frame->height;
    const int64_t pts =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    out.timeMs = pts == AV_NOPTS_VALUE ? 0 : int32_t(pts);
    colourOf(frame, out.matrix, out.fullRange);
    return true;
}

bool DecompressionSession::convertToI420(DecompressedPicture& out) {
    Codec& c = *codec_;
    const AVFrame* frame = c.frame;
    const auto format = AVPixelFormat(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Pictures held in a device's memory have no planes to convert.
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) return false;
    const int w = frame->width, h = frame->height;
    if (!c.converted[0] || c.convertedWidth != w || c.convertedHeight != h) {
        av_freep(&c.converted[0]);
        c.convertedWidth = c.convertedHeight = 0;
        if (av_image_alloc(c.converted, c.converterStrides, w, h, AV_PIX_FMT_YUV420P, 32) < 0) return false;
        c.convertedWidth = w;
        c.convertedHeight = h;
    }
    c.scaler = sws_getCachedContext(c.scaler, w, h, format, w, h, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                    nullptr, nullptr);
    if (!c.scaler) return false;
    // The samples keep their range and matrix: only the chroma layout and
    // the depth change (an RGB picture becomes BT.601 at video range).
    int32_t matrix = 0;
    bool fullRange = false;
    colourOf(frame, matrix, fullRange);
    const int* coefficients = sws_getCoefficients(matrix == 1 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    sws_setColorspaceDetails(c.scaler, coefficients, fullRange ? 1 : 0, coefficients, fullRange ? 1 : 0, 0,
                             1 << 16, 1 << 16);
    if (sws_scale(c.scaler, frame->data, frame->linesize, 0, h, c.converted, c.converterStrides) != h)
        return false;
    for (int i = 0; i < 3; ++i) {
        out.planes[i] = c.converted[i];
        out.strides[i] = c.converterStrides[i];
    }
    return true;
}

void DecompressionSession::flush() {
    if (codec_) avcodec_flush_buffers(codec_->context);
}

} // namespace hostav
