// Stream decoding: a 1280 x 720 Spark stream and a screen video 2 stream of
// the same size, made by libavcodec's encoders and written as tag-stream
// files, decoded through the decode pipeline and its threads with every
// frame converted into a 32-bit bitmap, beside `ffmpeg -threads 1 -i FILE
// -pix_fmt bgra -f null -` on the same file in the same run (frames a
// second; the pipeline should reach at least 0.8 of ffmpeg's rate).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "host/codeckits/VideoKits.h"
#include "player/media/ColorConverter.h"
#include "player/stream/DecodePipeline.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using namespace player;
using namespace player::VantelVideo;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Stream {
    int codec = 0;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<bool> keys;
    std::string file;
};

void paint(AVFrame* f, int n, bool bgr) {
    for (int y = 0; y < f->height; ++y) {
        uint8_t* row = f->data[0] + y * f->linesize[0];
        for (int x = 0; x < f->width; ++x) {
            const bool box = x >= n * 16 && x < n * 16 + 200 && y >= 100 && y < 300;
            if (bgr) {
                row[x * 3] = box ? 40 : uint8_t(x / 5);
                row[x * 3 + 1] = box ? 220 : uint8_t(y / 3);
                row[x * 3 + 2] = box ? 90 : uint8_t((x + y) / 8);
            } else {
                row[x] = uint8_t(x / 2 + y / 3 + n * 3);
            }
        }
    }
    if (!bgr)
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < f->height / 2; ++y)
                std::memset(f->data[p] + y * f->linesize[p], 110 + p * 20 + n % 7, size_t(f->width / 2));
}

void writeStreamFile(Stream& s) {
    char name[] = "/tmp/bench_stream_decode_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    FILE* out = fdopen(fd, "wb");
    const uint8_t header[] = {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0};
    fwrite(header, 1, sizeof header, out);
    for (size_t i = 0; i < s.packets.size(); ++i) {
        const uint32_t size = uint32_t(s.packets[i].size() + 1);
        const uint32_t t = uint32_t(i * 40);
        const uint8_t tag[] = {9,
                               uint8_t(size >> 16),
                               uint8_t(size >> 8),
                               uint8_t(size),
                               uint8_t(t >> 16),
                               uint8_t(t >> 8),
                               uint8_t(t),
                               uint8_t(t >> 24),
                               0,
                               0,
                               0,
                               uint8_t((s.keys[i] ? 0x10 : 0x20) | s.codec)};
        fwrite(tag, 1, sizeof tag, out);
        fwrite(s.packets[i].data(), 1, s.packets[i].size(), out);
        const uint32_t back = size + 11;
        const uint8_t trailer[] = {uint8_t(back >> 24), uint8_t(back >> 16), uint8_t(back >> 8),
                                   uint8_t(back)};
        fwrite(trailer, 1, 4, out);
    }
    fclose(out);
    s.file = name;
}

struct Streams {
    Stream both[2];
    ~Streams() {
        for (Stream& s : both)
            if (!s.file.empty()) unlink(s.file.c_str());
    }
};

Stream& stream(int codec) {
    static Streams all;
    Stream* streams = all.both;
    Stream& s = streams[codec == 2 ? 0 : 1];
    if (!s.packets.empty()) return s;
    s.codec = codec;
    const bool bgr = codec == 6;
    const AVCodec* encoder =
        avcodec_find_encoder(bgr ? AV_CODEC_ID_FLASHSV2 : AVCodecID(hostcodeckits::kSparkCodecNumber));
    AVCodecContext* c = avcodec_alloc_context3(encoder);
    c->width = kWidth;
    c->height = kHeight;
    c->pix_fmt = bgr ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_YUV420P;
    c->time_base = {1, 25};
    c->gop_size = 25;
    c->max_b_frames = 0;
    c->bit_rate = 2000000;
    if (avcodec_open2(c, encoder, nullptr) != 0) std::abort();
    AVFrame* f = av_frame_alloc();
    f->format = c->pix_fmt;
    f->width = kWidth;
    f->height = kHeight;
    av_frame_get_buffer(f, 0);
    AVPacket* pkt = av_packet_alloc();
    const int frames = 50;
    for (int n = 0; n <= frames; ++n) {
        if (n < frames) {
            av_frame_make_writable(f);
            paint(f, n, bgr);
            f->pts = n;
        }
        avcodec_send_frame(c, n < frames ? f : nullptr);
        while (avcodec_receive_packet(c, pkt) == 0) {
            s.packets.emplace_back(pkt->data, pkt->data + pkt->size);
            s.keys.push_back(pkt->flags & AV_PKT_FLAG_KEY);
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&c);
    writeStreamFile(s);
    return s;
}

// Decodes the stream through the pipeline; every frame into a bitmap.
int64_t decodeThroughPipeline(const Stream& s, std::vector<uint32_t>& bitmap, ColorConverter* converter) {
    PipelineHost host(nullptr, false, nullptr);
    auto* pipeline = new DecodePipeline(nullptr);
    DecoderConfig format;
    format.videoCodec = s.codec;
    format.host = &host;
    format.queueLimitMs = 0;
    ComponentOpenInfo info;
    if (!pipeline->configure(format, info)) std::abort();
    int64_t shown = 0;
    auto take = [&] {
        DecodedFrame frame;
        if (!pipeline->getFrame(0x7FFFFFFF, frame, true)) return false;
        if (frame.buffer) {
            RgbImage image{3, kWidth, kHeight, 0, kWidth * 4, reinterpret_cast<uint8_t*>(bitmap.data())};
            YuvFrameBuffer* b = frame.buffer;
            convertYuv420ToRgb32(converter, frame.width, frame.height, b->stride(0), b->stride(1),
                                 b->plane(0), b->plane(1), b->plane(2), &image);
        } else if (auto* surface = static_cast<PixelSurface*>(frame.surface)) {
            std::memcpy(bitmap.data(), surface->pixels.data(), surface->pixels.size() * 4);
        }
        benchmark::DoNotOptimize(bitmap.data());
        pipeline->releaseFrame(frame);
        ++shown;
        return true;
    };
    for (size_t i = 0; i < s.packets.size(); ++i) {
        std::vector<uint8_t> bytes{uint8_t((s.keys[i] ? 0x10 : 0x20) | s.codec)};
        bytes.insert(bytes.end(), s.packets[i].begin(), s.packets[i].end());
        DecodeUnit* unit = DecodeUnit::copyOf(DecodeUnit::kVideo, int32_t(i) * 40, bytes.data(),
                                              int32_t(bytes.size()), s.keys[i] ? 1 : 2);
        while (!pipeline->push(unit, 0))
            if (!take()) usleep(100);
    }
    while (shown < int64_t(s.packets.size()))
        if (!take()) usleep(100);
    pipeline->release();
    return shown;
}

void BM_PipelineDecode(benchmark::State& state) {
    benchsupport::benchHeap(1024);
    const Stream& s = stream(int(state.range(0)));
    std::vector<uint32_t> bitmap(size_t(kWidth) * kHeight);
    ColorConverter* converter = createColorConverter(0, 0);
    int64_t frames = 0;
    for (auto _ : state) frames += decodeThroughPipeline(s, bitmap, converter);
    destroyColorConverter(converter);
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PipelineDecode)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_FfmpegDecode(benchmark::State& state) {
    const Stream& s = stream(int(state.range(0)));
    if (s.file.empty() || std::system("command -v ffmpeg > /dev/null 2>&1") != 0) {
        state.SkipWithError("no ffmpeg program");
        return;
    }
    const std::string command =
        "ffmpeg -v error -threads 1 -i " + s.file + " -pix_fmt bgra -f null - 2>/dev/null";
    int64_t frames = 0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        frames += int64_t(s.packets.size());
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegDecode)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
