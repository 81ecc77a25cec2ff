#include "host/codeckits/VideoKits.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace hostcodeckits {

// A libavcodec decoder with its packet and picture (a member of the kit
// instances, so outside the anonymous namespace).
struct AvDecoder {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* next = nullptr;
    bool hasPicture = false;

    bool open(AVCodecID id) {
        const AVCodec* codec = avcodec_find_decoder(id);
        if (!codec) return false;
        context = avcodec_alloc_context3(codec);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        next = av_frame_alloc();
        if (!context || !packet || !frame || !next) return false;
        context->thread_count = 1;
        return avcodec_open2(context, codec, nullptr) >= 0;
    }
    void close() {
        av_frame_free(&next);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    // 0 with a new picture, negative otherwise. A failed decode keeps the
    // last picture (and its planes) alive: callers may still hold them.
    int32_t decode(const uint8_t* data, int32_t length) {
        if (!context || !data || length <= 0) return -1;
        if (av_new_packet(packet, length) < 0) return -1;
        std::memcpy(packet->data, data, size_t(length));
        int32_t result = avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        if (result < 0) return -1;
        result = avcodec_receive_frame(context, next);
        if (result < 0) return -1;
        if (!next->data[0] || next->width <= 0 || next->height <= 0) {
            av_frame_unref(next);
            return -1;
        }
        av_frame_unref(frame);
        av_frame_move_ref(frame, next);
        hasPicture = true;
        return 0;
    }
    void picture(VideoKitPicture* out) const {
        for (int32_t i = 0; i < 3; ++i) {
            out->planes[i] = frame->data[i];
            out->strides[i] = frame->linesize[i];
        }
        out->planes[3] = nullptr;
        out->strides[3] = 0;
        out->width = frame->width;
        out->height = frame->height;
    }
};

// ---- VP6 over libavcodec's decoder of the format ----

struct Vp6KitInstance {
    AvDecoder decoder;
    bool alpha = false;
    int32_t fixedLevel = -1;
    int32_t budget = 0;
};

namespace {

void vp6Initialise() {}

Vp6KitInstance* vp6Create() {
    auto* instance = new Vp6KitInstance;
    if (!instance->decoder.open(AV_CODEC_ID_VP6F)) {
        instance->decoder.close();
        delete instance;
        return nullptr;
    }
    return instance;
}

void vp6Destroy(Vp6KitInstance* instance) {
    if (!instance) return;
    instance->decoder.close();
    delete instance;
}

int32_t vp6Decode(Vp6KitInstance* instance, const uint8_t* data, int32_t length) {
    if (!instance) return -1;
    return instance->decoder.decode(data, length);
}

int32_t vp6Frame(Vp6KitInstance* instance, VideoKitPicture* out, void* sink, VideoKitRowCallback callback,
                 const uint8_t* alpha, int32_t alphaStride) {
    if (!instance || !out || !instance->decoder.hasPicture) return -1;
    instance->decoder.picture(out);
    out->planes[3] = alpha;
    out->strides[3] = alpha ? alphaStride : 0;
    if (callback) callback(sink, *out, 0, out->height);
    return 0;
}

// The key frame header: frame type in the top bit of byte 0 (0 = key),
// the coefficient-partition flag in its low bit; byte 1 the version and
// filter bits; two bytes of partition offset when the frame is split or
// has no filter header; then the coded macroblock rows and columns.
int32_t vp6ParseHeader(const uint8_t* data, int32_t length, int32_t* rows, int32_t* columns) {
    if (!data || length < 6 || (data[0] & 0x80)) return -1;
    const bool separated = data[0] & 1;
    const int32_t version = data[1] >> 3;
    const int32_t filterHeader = data[1] & 0x06;
    if (version > 8 || (data[1] & 1)) return -1;
    int32_t at = 2;
    if (separated || !filterHeader) at += 2;
    if (length < at + 4) return -1;
    const int32_t r = data[at], c = data[at + 1];
    if (!r || !c) return -1;
    *rows = r;
    *columns = c;
    return 0;
}

void vp6MarkAlpha(Vp6KitInstance* instance, bool alpha) {
    if (instance) instance->alpha = alpha;
}

// libavcodec's decoder has no postprocessing stage: the setting is kept
// with the instance.
void vp6SetFixed(Vp6KitInstance* instance, int32_t level) {
    if (!instance) return;
    instance->fixedLevel = level;
    instance->budget = 0;
}

void vp6SetAutomatic(Vp6KitInstance* instance, int32_t budget) {
    if (!instance) return;
    instance->fixedLevel = -1;
    instance->budget = budget;
}

const Vp6Kit kVp6Kit = {vp6Initialise,  vp6Create,    vp6Destroy,  vp6Decode,      vp6Frame,
                        vp6ParseHeader, vp6MarkAlpha, vp6SetFixed, vp6SetAutomatic};

} // namespace

const Vp6Kit& videoKitVp6() {
    return kVp6Kit;
}

// ---- Spark over libavcodec's decoder and encoder of the format ----

struct SparkKitDecoder {
    AvDecoder decoder;
    int32_t width = 0;
    int32_t height = 0;
    int32_t deblocking = 0;
};

struct SparkKitEncoder {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int64_t pts = 0;
    int32_t quantiser = 8;
    // Key interval, lowest and highest quantiser, a reserved pair, and a
    // word of the caller's.
    int32_t parameters[6] = {0, 2, 31, 0, 0, 0};
};

namespace {

std::atomic<int32_t> gSparkTableHolders{0};

void sparkAcquireTables() {
    gSparkTableHolders.fetch_add(1);
}

int32_t sparkReleaseTables() {
    int32_t now = gSparkTableHolders.load();
    while (now > 0 && !gSparkTableHolders.compare_exchange_weak(now, now - 1)) {
    }
    return now > 0 ? now - 1 : 0;
}

int32_t sparkTableHolders() {
    return gSparkTableHolders.load();
}

class BitReader {
public:
    BitReader(const uint8_t* data, int32_t length) : data_(data), bits_(int64_t(length) * 8) {}
    bool read(int32_t count, uint32_t* out) {
        if (at_ + count > bits_) return false;
        uint32_t v = 0;
        for (int32_t i = 0; i < count; ++i, ++at_) v = (v << 1) | ((data_[at_ >> 3] >> (7 - (at_ & 7))) & 1u);
        *out = v;
        return true;
    }

private:
    const uint8_t* data_;
    int64_t bits_;
    int64_t at_ = 0;
};

// The picture header: a 17-bit start code, a 5-bit version (0 or 1), an
// 8-bit picture number, a 3-bit size code (0: 8-bit width and height, 1:
// 16-bit, 2 to 6 fixed sizes) and the 2-bit picture type.
int32_t sparkParseHeader(const uint8_t* data, int32_t length, SparkPictureHeader* out) {
    if (!data || length <= 0 || !out) return kKitBadPicture;
    BitReader bits(data, length);
    uint32_t v = 0;
    if (!bits.read(17, &v) || v != 1) return kKitBadPicture;
    if (!bits.read(5, &v) || v > 1) return kKitBadPicture;
    if (!bits.read(8, &v)) return kKitBadPicture;
    uint32_t size = 0, w = 0, h = 0;
    if (!bits.read(3, &size)) return kKitBadPicture;
    static const uint16_t kSizes[7][2] = {{0, 0},    {0, 0},     {352, 288}, {176, 144},
                                          {128, 96}, {320, 240}, {160, 120}};
    if (size == 0 || size == 1) {
        const int32_t n = size == 0 ? 8 : 16;
        if (!bits.read(n, &w) || !bits.read(n, &h)) return kKitBadPicture;
    } else if (size < 7) {
        w = kSizes[size][0];
        h = kSizes[size][1];
    } else {
        return kKitBadPicture;
    }
    if (!w || !h) return kKitBadPicture;
    uint32_t type = 0;
    if (!bits.read(2, &type) || type > 2) return kKitBadPicture;
    out->type = int32_t(type);
    out->width = int32_t(w);
    out->height = int32_t(h);
    return kKitOk;
}

SparkKitDecoder* sparkCreateDecoder(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    auto* decoder = new SparkKitDecoder;
    if (!decoder->decoder.open(static_cast<AVCodecID>(kSparkCodecNumber))) {
        decoder->decoder.close();
        delete decoder;
        return nullptr;
    }
    decoder->width = width;
    decoder->height = height;
    sparkAcquireTables();
    return decoder;
}

void sparkDestroyDecoder(SparkKitDecoder* decoder) {
    if (!decoder) return;
    decoder->decoder.close();
    sparkReleaseTables();
    delete decoder;
}

int32_t sparkDecode(SparkKitDecoder* decoder, const uint8_t* data, int32_t length, VideoKitPicture* out) {
    if (!decoder) return kKitNoInstance;
    SparkPictureHeader header;
    if (int32_t r = sparkParseHeader(data, length, &header)) return r;
    if (header.width != decoder->width || header.height != decoder->height) return kKitSizeChanged;
    if (decoder->decoder.decode(data, length) != 0) return kKitFailed;
    if (out) decoder->decoder.picture(out);
    return kKitOk;
}

// The decoder has no deblocking stage of its own; the option is kept.
int32_t sparkSetDeblocking(SparkKitDecoder* decoder, int32_t value) {
    if (!decoder) return kKitNoInstance;
    decoder->deblocking = value;
    return kKitOk;
}

SparkKitEncoder* sparkCreateEncoder(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(kSparkCodecNumber));
    if (!codec) return nullptr;
    auto* encoder = new SparkKitEncoder;
    encoder->width = width;
    encoder->height = height;
    encoder->context = avcodec_alloc_context3(codec);
    encoder->packet = av_packet_alloc();
    encoder->frame = av_frame_alloc();
    bool ok = encoder->context && encoder->packet && encoder->frame;
    if (ok) {
        AVCodecContext* c = encoder->context;
        c->width = width;
        c->height = height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = AVRational{1, 1000};
        c->framerate = AVRational{15, 1};
        c->gop_size = 600; // the largest the format takes: key frames come when asked for
        c->max_b_frames = 0;
        c->thread_count = 1;
        c->flags |= AV_CODEC_FLAG_QSCALE;
        ok = avcodec_open2(c, codec, nullptr) >= 0;
    }
    if (!ok) {
        av_frame_free(&encoder->frame);
        av_packet_free(&encoder->packet);
        avcodec_free_context(&encoder->context);
        delete encoder;
        return nullptr;
    }
    return encoder;
}

void sparkDestroyEncoder(SparkKitEncoder* encoder) {
    if (!encoder) return;
    av_frame_free(&encoder->frame);
    av_packet_free(&encoder->packet);
    avcodec_free_context(&encoder->context);
    delete encoder;
}

int32_t sparkEncode(SparkKitEncoder* encoder, const SparkEncodeRequest& request, SparkEncodeResult* out) {
    if (!encoder) return kKitNoInstance;
    if (!request.output || request.outputCapacity <= 0 || !out) return kKitOutputTooSmall;
    // A bound of 0 leaves the kit's own: 2 to 31.
    const int32_t lowest = encoder->parameters[1] > 0 ? std::clamp(encoder->parameters[1], 1, 31) : 2;
    const int32_t highest = encoder->parameters[2] > 0 ? std::clamp(encoder->parameters[2], lowest, 31) : 31;
    int32_t q = encoder->quantiser;
    if (request.quality > 0) q = 31 - std::min(request.quality, 100) * 29 / 100;
    q = std::clamp(q, lowest, highest);
    AVFrame* f = encoder->frame;
    av_frame_unref(f);
    f->format = AV_PIX_FMT_YUV420P;
    f->width = encoder->width;
    f->height = encoder->height;
    for (int32_t i = 0; i < 3; ++i) {
        f->data[i] = const_cast<uint8_t*>(request.planes[i]);
        f->linesize[i] = request.strides[i];
    }
    f->pts = encoder->pts++;
    f->quality = q * FF_QP2LAMBDA;
    f->pict_type = request.keyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(encoder->context, f) < 0) return kKitFailed;
    for (int32_t i = 0; i < 3; ++i) f->data[i] = nullptr;
    if (avcodec_receive_packet(encoder->context, encoder->packet) < 0) return kKitFailed;
    AVPacket* p = encoder->packet;
    int32_t result = kKitOk;
    if (p->size > request.outputCapacity) {
        result = kKitOutputTooSmall;
    } else {
        std::memcpy(request.output, p->data, size_t(p->size));
        out->length = p->size;
        out->reported = q;
        out->pictureType = (p->flags & AV_PKT_FLAG_KEY) ? 0 : 1;
    }
    // Without a quality the quantiser follows the bytes a frame may take.
    if (request.quality <= 0 && request.frameBytes > 0) {
        const int32_t target = request.frameBytes;
        if (p->size > target + target / 10)
            encoder->quantiser = std::min(q + 1, highest);
        else if (p->size < target - target / 10)
            encoder->quantiser = std::max(q - 1, lowest);
    }
    av_packet_unref(p);
    return result;
}

void sparkGetParameters(const SparkKitEncoder* encoder, int32_t out[6]) {
    if (encoder) std::copy(encoder->parameters, encoder->parameters + 6, out);
}

void sparkSetParameters(SparkKitEncoder* encoder, const int32_t values[6]) {
    if (encoder) std::copy(values, values + 6, encoder->parameters);
}

const SparkKit kSparkKit = {sparkAcquireTables,  sparkReleaseTables,  sparkTableHolders, sparkCreateDecoder,
                            sparkDestroyDecoder, sparkParseHeader,    sparkDecode,       sparkSetDeblocking,
                            sparkCreateEncoder,  sparkDestroyEncoder, sparkEncode,       sparkGetParameters,
                            sparkSetParameters};

} // namespace

const SparkKit& videoKitSpark() {
    return kSparkKit;
}

} // namespace hostcodeckits
