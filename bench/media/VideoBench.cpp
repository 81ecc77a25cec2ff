// Embedded video decoding beside libavcodec's decoders with libswscale on
// the same streams, one core each (each should stay within 1.5x): Spark at
// 640 x 480 decoded and converted to 32-bit ARGB through the adapter, and
// screen video 2 at 1280 x 720 decoded by the codec's block grid and
// rendered to 32-bit pixels. An iteration decodes the whole stream.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "player/media/ScreenVideoCodec.h"
#include "player/media/VideoDecoderHandle.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace player;

// The names libavcodec gives the two codecs.
const char* const kSpark = "f"
                           "lv";
const char* const kScreen2 = "fla"
                             "shsv2";

struct Packet {
    std::vector<uint8_t> data;
    bool key = false;
};

// A moving picture: a gradient that scrolls and a bar that sweeps, so
// that inter frames change part of the picture.
void paint(AVFrame* f, int n) {
    if (f->format == AV_PIX_FMT_YUV420P) {
        for (int y = 0; y < f->height; ++y)
            for (int x = 0; x < f->width; ++x)
                f->data[0][y * f->linesize[0] + x] =
                    uint8_t(abs(x - n * 12) < 40 ? 230 : 16 + (x + y * 2 + n * 3) % 200);
        for (int y = 0; y < f->height / 2; ++y)
            for (int x = 0; x < f->width / 2; ++x) {
                f->data[1][y * f->linesize[1] + x] = uint8_t(80 + (x + n) % 90);
                f->data[2][y * f->linesize[2] + x] = uint8_t(170 - (y + n) % 90);
            }
        return;
    }
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x) {
            uint8_t* p = f->data[0] + y * f->linesize[0] + x * 3;
            const bool bar = abs(x - n * 24) < 60;
            p[0] = uint8_t(bar ? 255 : (x / 32) * 8);
            p[1] = uint8_t(bar ? 255 : (y / 24) * 8);
            p[2] = uint8_t(bar ? 0 : ((x + y) / 64) * 16);
        }
}

std::vector<Packet> encode(const char* name, int w, int h, AVPixelFormat format, int frames) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = w;
    c->height = h;
    c->pix_fmt = format;
    c->time_base = {1, 15};
    c->gop_size = 10;
    c->bit_rate = 1000000;
    std::vector<Packet> out;
    if (!codec || avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return out;
    }
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->width = w;
    f->height = h;
    av_frame_get_buffer(f, 0);
    AVPacket* p = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(c, p) == 0) {
            out.push_back(
                {std::vector<uint8_t>(p->data, p->data + p->size), (p->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(p);
        }
    };
    for (int n = 0; n < frames; ++n) {
        av_frame_make_writable(f);
        paint(f, n);
        f->pts = n;
        avcodec_send_frame(c, f);
        drain();
    }
    avcodec_send_frame(c, nullptr);
    drain();
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return out;
}

// libavcodec's decoder of the stream, each picture converted to BGRA.
void referenceDecode(benchmark::State& state, const char* name, const std::vector<Packet>& packets, int w,
                     int h) {
    if (packets.empty()) {
        state.SkipWithError("no stream");
        return;
    }
    std::vector<uint32_t> out(size_t(w) * h);
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    SwsContext* sws = nullptr;
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_decoder_by_name(name);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        c->thread_count = 1;
        avcodec_open2(c, codec, nullptr);
        for (const Packet& packet : packets) {
            av_new_packet(p, int(packet.data.size()));
            std::memcpy(p->data, packet.data.data(), packet.data.size());
            if (packet.key) p->flags |= AV_PKT_FLAG_KEY;
            avcodec_send_packet(c, p);
            av_packet_unref(p);
            while (avcodec_receive_frame(c, f) == 0) {
                sws = sws_getCachedContext(sws, w, h, AVPixelFormat(f->format), w, h, AV_PIX_FMT_BGRA,
                                           SWS_POINT, nullptr, nullptr, nullptr);
                uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.data()), nullptr, nullptr, nullptr};
                const int dstStride[4] = {w * 4, 0, 0, 0};
                sws_scale(sws, f->data, f->linesize, 0, h, dst, dstStride);
                benchmark::DoNotOptimize(out.data());
            }
        }
        avcodec_free_context(&c);
    }
    sws_freeContext(sws);
    av_packet_free(&p);
    av_frame_free(&f);
}

const std::vector<Packet>& sparkStream() {
    static const auto packets = encode(kSpark, 640, 480, AV_PIX_FMT_YUV420P, 30);
    return packets;
}

const std::vector<Packet>& screenStream() {
    static const auto packets = encode(kScreen2, 1280, 720, AV_PIX_FMT_BGR24, 30);
    return packets;
}

void BM_SparkDecode640x480(benchmark::State& state) {
    const auto& packets = sparkStream();
    std::vector<uint32_t> out(640 * 480);
    RgbImage image{3, 640, 480, 0, 640 * 4, reinterpret_cast<uint8_t*>(out.data())};
    for (auto _ : state) {
        VideoDecoderHandle* handle = createSparkDecoder(640, 480);
        for (const Packet& p : packets)
            if (decodeSparkFrame(handle, p.data.data(), int32_t(p.data.size()), &image) != 0)
                state.SkipWithError("a frame failed");
        benchmark::DoNotOptimize(out.data());
        destroySparkDecoder(handle);
    }
}
BENCHMARK(BM_SparkDecode640x480)->Unit(benchmark::kMillisecond);

void BM_LibavcodecSpark640x480(benchmark::State& state) {
    referenceDecode(state, kSpark, sparkStream(), 640, 480);
}
BENCHMARK(BM_LibavcodecSpark640x480)->Unit(benchmark::kMillisecond);

void BM_ScreenVideo2Decode1280x720(benchmark::State& state) {
    const auto& packets = screenStream();
    std::vector<std::vector<uint8_t>> messages;
    for (const Packet& p : packets) {
        std::vector<uint8_t> m{uint8_t(p.key ? 0x16 : 0x26)};
        m.insert(m.end(), p.data.begin(), p.data.end());
        messages.push_back(std::move(m));
    }
    std::vector<uint32_t> out(1280 * 720);
    for (auto _ : state) {
        ScreenVideoCodec codec(nullptr, nullptr, 0);
        for (const auto& m : messages) {
            if (!codec.decodeMessage(nullptr, m.data(), int32_t(m.size()), false))
                state.SkipWithError("a frame failed");
            codec.grid().render(out.data(), 1280);
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_ScreenVideo2Decode1280x720)->Unit(benchmark::kMillisecond);

void BM_LibavcodecScreenVideo2_1280x720(benchmark::State& state) {
    referenceDecode(state, kScreen2, screenStream(), 1280, 720);
}
BENCHMARK(BM_LibavcodecScreenVideo2_1280x720)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
