// The VP6 and Spark adapters: Spark streams from libavcodec's encoder
// through the decoder handle against libavcodec's own decoding, the
// encoder handle's pictures back through libavcodec, and the VP6 contract on
// a recording kit (no VP6 encoder exists here to make real streams).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "player/media/SparkVideoEncoder.h"
#include "player/media/StreamMessage.h"
#include "player/media/VideoDecoderHandle.h"
#include "player/media/VideoEncoderHandle.h"
#include "player/media/tests/FakeVp6Kit.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace player {
namespace {

using hostcodeckits::VideoKitPicture;

// A moving picture: luma and chroma gradients shifted by the frame number.
void fillPicture(int w, int h, int n, std::vector<uint8_t>& y, std::vector<uint8_t>& u,
                 std::vector<uint8_t>& v) {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    y.resize(size_t(w) * h);
    u.resize(size_t(cw) * ch);
    v.resize(u.size());
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) y[size_t(r) * w + x] = uint8_t((x * 4 + r * 2 + n * 5) & 0xFF);
    for (int r = 0; r < ch; ++r)
        for (int x = 0; x < cw; ++x) {
            u[size_t(r) * cw + x] = uint8_t(64 + ((x + n) * 3) % 128);
            v[size_t(r) * cw + x] = uint8_t(192 - ((r + n) * 2) % 128);
        }
}

std::vector<std::vector<uint8_t>> encodeSpark(int w, int h, int frames) {
    const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(hostcodeckits::kSparkCodecNumber));
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = w;
    c->height = h;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {1, 15};
    c->gop_size = 5;
    c->max_b_frames = 0;
    c->bit_rate = 400000;
    EXPECT_EQ(avcodec_open2(c, codec, nullptr), 0);
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    std::vector<uint8_t> y, u, v;
    std::vector<std::vector<uint8_t>> out;
    for (int n = 0; n < frames; ++n) {
        fillPicture(w, h, n, y, u, v);
        f->format = AV_PIX_FMT_YUV420P;
        f->width = w;
        f->height = h;
        f->data[0] = y.data();
        f->data[1] = u.data();
        f->data[2] = v.data();
        f->linesize[0] = w;
        f->linesize[1] = f->linesize[2] = (w + 1) / 2;
        f->pts = n;
        EXPECT_EQ(avcodec_send_frame(c, f), 0);
        while (avcodec_receive_packet(c, p) == 0) {
            out.emplace_back(p->data, p->data + p->size);
            av_packet_unref(p);
        }
    }
    av_packet_free(&p);
    f->data[0] = f->data[1] = f->data[2] = nullptr;
    av_frame_free(&f);
    avcodec_free_context(&c);
    return out;
}

// libavcodec's own decoding of the packets, one picture each.
class ReferenceDecoder {
public:
    ReferenceDecoder() {
        const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(hostcodeckits::kSparkCodecNumber));
        c_ = avcodec_alloc_context3(codec);
        c_->thread_count = 1;
        avcodec_open2(c_, codec, nullptr);
        f_ = av_frame_alloc();
        p_ = av_packet_alloc();
    }
    ~ReferenceDecoder() {
        av_frame_free(&f_);
        av_packet_free(&p_);
        avcodec_free_context(&c_);
    }
    const AVFrame* decode(const std::vector<uint8_t>& data) {
        av_new_packet(p_, int(data.size()));
        std::memcpy(p_->data, data.data(), data.size());
        avcodec_send_packet(c_, p_);
        av_packet_unref(p_);
        av_frame_unref(f_);
        return avcodec_receive_frame(c_, f_) == 0 ? f_ : nullptr;
    }

private:
    AVCodecContext* c_;
    AVFrame* f_;
    AVPacket* p_;
};

bool samePlane(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int w, int h) {
    for (int r = 0; r < h; ++r)
        if (std::memcmp(a + ptrdiff_t(r) * aStride, b + ptrdiff_t(r) * bStride, size_t(w)) != 0) return false;
    return true;
}

TEST(SparkAdapter, StreamsDecodeToLibavcodecsOwnPlanes) {
    for (auto [w, h] : {std::pair{176, 144}, {100, 70}}) {
        const auto packets = encodeSpark(w, h, 12);
        ASSERT_EQ(packets.size(), 12u);
        VideoDecoderHandle* handle = createSparkDecoder(w, h);
        ASSERT_NE(handle, nullptr);
        ReferenceDecoder reference;
        std::vector<uint32_t> rgb(size_t(w) * h);
        RgbImage image{3, w, h, 0, w * 4, reinterpret_cast<uint8_t*>(rgb.data())};
        for (size_t i = 0; i < packets.size(); ++i) {
            int32_t type = -1, pw = 0, ph = 0;
            ASSERT_EQ(
                parseSparkHeader(handle, packets[i].data(), int32_t(packets[i].size()), &type, &pw, &ph), 0);
            EXPECT_EQ(pw, w);
            EXPECT_EQ(ph, h);
            EXPECT_EQ(type, i % 5 == 0 ? 0 : 1) << i;
            ASSERT_EQ(decodeSparkFrame(handle, packets[i].data(), int32_t(packets[i].size()), &image), 0)
                << i;
            const AVFrame* f = reference.decode(packets[i]);
            ASSERT_NE(f, nullptr);
            const uint8_t* planes[4];
            int32_t ys = 0, cs = 0, as = -1;
            sparkFrameInfo(handle, planes, &ys, &cs, &as);
            EXPECT_EQ(planes[3], nullptr);
            EXPECT_EQ(as, 0);
            EXPECT_TRUE(samePlane(planes[0], ys, f->data[0], f->linesize[0], w, h)) << i;
            EXPECT_TRUE(samePlane(planes[1], cs, f->data[1], f->linesize[1], (w + 1) / 2, (h + 1) / 2)) << i;
            EXPECT_TRUE(samePlane(planes[2], cs, f->data[2], f->linesize[2], (w + 1) / 2, (h + 1) / 2)) << i;
            // The output image holds the converted frame.
            uint32_t pixel = 0;
            readFramePixel32(handle, w - 1, h - 1, &pixel);
            EXPECT_EQ(rgb.back(), pixel);
        }
        destroySparkDecoder(handle);
    }
}

TEST(SparkAdapter, SizeChangesRefusalsAndOptions) {
    const auto small = encodeSpark(176, 144, 1);
    VideoDecoderHandle* handle = createSparkDecoder(320, 240);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(decodeSparkFrame(handle, small[0].data(), int32_t(small[0].size()), nullptr), 30);
    EXPECT_FALSE(handle->hasFrame());
    const uint8_t garbage[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11};
    EXPECT_EQ(decodeSparkFrame(handle, garbage, sizeof garbage, nullptr), 12);
    EXPECT_EQ(decodeSparkFrame(handle, small[0].data(), 0, nullptr), 12);
    EXPECT_EQ(decodeSparkFrame(handle, small[0].data(), 3, nullptr), 12);
    EXPECT_EQ(decodeSparkFrame(nullptr, small[0].data(), 3, nullptr), 49);
    EXPECT_EQ(setSparkOption(handle, {SparkOption::kDeblocking, 2}), 0);
    EXPECT_EQ(setSparkOption(handle, {7, 1}), 16);
    destroySparkDecoder(handle);
    // Pictures above 32,766 get no handle.
    EXPECT_EQ(createSparkDecoder(32767, 16), nullptr);
    EXPECT_EQ(createSparkDecoder(16, 32767), nullptr);
    VideoDecoderHandle* largest = createSparkDecoder(32766, 16);
    EXPECT_NE(largest, nullptr);
    destroySparkDecoder(largest);
}

TEST(SparkEncoder, PicturesDecodeInLibavcodec) {
    const int w = 176, h = 144;
    VideoEncoderHandle* encoder = createSparkEncoder(w, h);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->paddedWidth, 176);
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    ReferenceDecoder reference;
    std::vector<uint8_t> out(200000);
    for (int n = 0; n < 4; ++n) {
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &pixels[(size_t(r) * w + x) * 4];
                p[0] = uint8_t(x + n), p[1] = uint8_t(r * 2), p[2] = uint8_t(128 + n * 10), p[3] = 255;
            }
        RgbImage image{3, w, h, 0, w * 4, pixels.data()};
        int32_t length = int32_t(out.size()), reported = 0, type = -1;
        ASSERT_EQ(encodeSparkFrame(encoder, &image, n == 0 || n == 3, 0, 80, 15, out.data(), &length,
                                   &reported, &type),
                  0);
        EXPECT_EQ(type, n == 0 || n == 3 ? 0 : 1) << n;
        EXPECT_GT(length, 0);
        const AVFrame* f = reference.decode(std::vector<uint8_t>(out.begin(), out.begin() + length));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->width, w);
        EXPECT_EQ(f->height, h);
        // Luma near the encoder's input plane.
        int64_t error = 0;
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                error +=
                    std::abs(int(f->data[0][r * f->linesize[0] + x]) - int(encoder->planes[0][r * 176 + x]));
        EXPECT_LT(double(error) / (w * h), 4.0) << n;
    }
    // Format 4 input is refused and nothing is written; so is an image of
    // another size than the encoder's.
    RgbImage wrongFormat{4, w, h, 0, w * 4, pixels.data()};
    int32_t length = int32_t(out.size());
    std::memset(out.data(), 0x5A, 16);
    EXPECT_EQ(encodeSparkFrame(encoder, &wrongFormat, true, 0, 80, 15, out.data(), &length, nullptr, nullptr),
              6);
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(length, int32_t(out.size()));
    RgbImage wrongSize{3, w + 16, h, 0, (w + 16) * 4, pixels.data()};
    EXPECT_EQ(encodeSparkFrame(encoder, &wrongSize, true, 0, 80, 15, out.data(), &length, nullptr, nullptr),
              6);

    // Parameter blocks: size word 28, else 16 and nothing changes.
    int32_t block[7] = {28};
    ASSERT_EQ(getSparkEncoderParams(encoder, block), 0);
    int32_t changed[7] = {28, 10, 3, 20, 1, 2, 9};
    ASSERT_EQ(setSparkEncoderParams(encoder, changed), 0);
    int32_t bad[7] = {24, 99, 99, 99, 99, 99, 99};
    EXPECT_EQ(setSparkEncoderParams(encoder, bad), 16);
    EXPECT_EQ(getSparkEncoderParams(encoder, bad), 16);
    int32_t now[7] = {28};
    ASSERT_EQ(getSparkEncoderParams(encoder, now), 0);
    EXPECT_EQ(std::vector<int32_t>(now, now + 7), std::vector<int32_t>(changed, changed + 7));
    destroySparkEncoder(encoder);
}

TEST(Vp6Adapter, FetchRefusesAFrameSmallerThanAsked) {
    FakeVp6 fake;
    gFakeVp6 = &fake;
    VideoDecoderHandle* handle = createVp6Decoder(&fakeVp6Kit());
    ASSERT_NE(handle, nullptr);
    const uint8_t frame[] = {0x20, 0x00};
    ASSERT_EQ(decodeVp6Frame(handle, frame, 2), 0);
    EXPECT_EQ(getVp6Frame(handle, nullptr, 330, 250, nullptr, nullptr), 7);
    EXPECT_FALSE(handle->hasFrame());
    EXPECT_EQ(handle->width, 0);
    ASSERT_EQ(getVp6Frame(handle, nullptr, 320, 240, nullptr, nullptr), 0);
    EXPECT_TRUE(handle->hasFrame());
    EXPECT_EQ(handle->width, 320);
    EXPECT_EQ(handle->yStride, 320);
    // A failed decode blocks fetches until the next success.
    fake.decodeResult = -3;
    EXPECT_EQ(decodeVp6Frame(handle, frame, 2), 7);
    EXPECT_EQ(getVp6Frame(handle, nullptr, 320, 240, nullptr, nullptr), 7);
    fake.decodeResult = 0;
    EXPECT_EQ(decodeVp6Frame(handle, frame, 2), 0);
    // A converting fetch into an output of another format gives 6.
    std::vector<uint32_t> rgb(320 * 240);
    RgbImage wrong{2, 320, 240, 0, 320 * 4, reinterpret_cast<uint8_t*>(rgb.data())};
    EXPECT_EQ(getVp6Frame(handle, &wrong, 320, 240, nullptr, nullptr), 6);
    // Headers: macroblocks times 16; a non-key frame does not parse.
    int32_t w = 0, h = 0;
    const uint8_t key[] = {0x10, 3, 5};
    EXPECT_EQ(parseVp6Header(handle, key, 3, &w, &h), 0);
    EXPECT_EQ(w, 5 * 16);
    EXPECT_EQ(h, 3 * 16);
    const uint8_t inter[] = {0x90, 3, 5};
    EXPECT_EQ(parseVp6Header(handle, inter, 3, &w, &h), 5);
    destroyVp6Decoder(handle);
}

TEST(Vp6Adapter, PostprocessingLevels) {
    FakeVp6 fake;
    gFakeVp6 = &fake;
    VideoDecoderHandle* handle = createVp6Decoder(&fakeVp6Kit());
    EXPECT_EQ(setVp6Postprocessing(handle, 3, false), 0);
    EXPECT_EQ(fake.lastFixed, 2);
    EXPECT_EQ(setVp6Postprocessing(handle, 3, true), 0);
    EXPECT_EQ(fake.fixedCalls, 1);
    EXPECT_EQ(fake.automaticCalls, 0);
    setVp6Postprocessing(handle, 7, false);
    EXPECT_EQ(fake.lastBudget, 70);
    setVp6Postprocessing(handle, 6, true);
    EXPECT_EQ(fake.lastBudget, 140);
    setVp6Postprocessing(handle, -1, false);
    EXPECT_EQ(handle->postprocessing, 0);
    EXPECT_EQ(fake.automaticCalls, 3);
    // 1 to 5 give fixed levels 0 to 4.
    for (int level = 1; level <= 5; ++level) {
        setVp6Postprocessing(handle, level, false);
        EXPECT_EQ(fake.lastFixed, level - 1);
    }
    destroyVp6Decoder(handle);
}

struct RowSink {
    int32_t rows = 0;
    int32_t alphaStride = -1;
};

TEST(Vp6Adapter, AlphaPairingGivesTheMainHandleTheAlphaPlane) {
    FakeVp6 fake;
    gFakeVp6 = &fake;
    fake.width = 64;
    fake.height = 32;
    VideoDecoderHandle* main = createVp6Decoder(&fakeVp6Kit());
    VideoDecoderHandle* alpha = createVp6Decoder(&fakeVp6Kit());
    const uint8_t frame[] = {0x20, 0x00};
    decodeVp6Frame(alpha, frame, 2);
    ASSERT_EQ(getVp6Frame(alpha, nullptr, 64, 32, nullptr, nullptr), 0);
    const uint8_t* alphaPlane = alpha->planes[VideoDecoderHandle::kY];
    pairVp6Alpha(main, alpha);
    EXPECT_TRUE(fake.alpha);
    EXPECT_EQ(main->alphaStride, 64);
    EXPECT_EQ(main->planes[VideoDecoderHandle::kAlpha], alphaPlane);
    // The kit gets the paired plane for direct delivery, and the rows go to
    // the sink through the callback.
    decodeVp6Frame(main, frame, 2);
    RowSink sink;
    auto callback = [](void* s, const VideoKitPicture& picture, int32_t, int32_t count) {
        static_cast<RowSink*>(s)->rows += count;
        static_cast<RowSink*>(s)->alphaStride = picture.strides[3];
    };
    ASSERT_EQ(getVp6Frame(main, nullptr, 64, 32, &sink, callback), 0);
    EXPECT_EQ(fake.alphaSeen, alphaPlane);
    EXPECT_EQ(sink.rows, 32);
    EXPECT_EQ(sink.alphaStride, 64);
    const uint8_t* planes[4];
    int32_t ys = 0, cs = 0, as = 0;
    vp6FrameInfo(main, planes, &ys, &cs, &as);
    EXPECT_EQ(planes[3], alphaPlane);
    EXPECT_EQ(as, 64);
    pairVp6Alpha(main, nullptr);
    EXPECT_EQ(main->planes[VideoDecoderHandle::kAlpha], nullptr);
    EXPECT_EQ(main->alphaStride, 0);
    destroyVp6Decoder(main);
    destroyVp6Decoder(alpha);
}

TEST(Vp6Adapter, RealKitCreatesAndRefusesGarbage) {
    VideoDecoderHandle* handle = createVp6Decoder();
    ASSERT_NE(handle, nullptr);
    const uint8_t garbage[] = {0x00, 0x47, 0x00, 0x01, 0xFF, 0x00, 0x13, 0x37, 0x99, 0x01};
    EXPECT_EQ(decodeVp6Frame(handle, garbage, sizeof garbage), 7);
    EXPECT_EQ(getVp6Frame(handle, nullptr, 16, 16, nullptr, nullptr), 7);
    EXPECT_EQ(decodeVp6Frame(handle, nullptr, 0), 7);
    int32_t w = 0, h = 0;
    EXPECT_EQ(parseVp6Header(handle, garbage, 3, &w, &h), 5);
    const uint8_t inter[] = {0x80, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(parseVp6Header(handle, inter, sizeof inter, &w, &h), 5);
    destroyVp6Decoder(handle);
}

TEST(FrameReaders, RowsAndPixelsStayInsideTheFrame) {
    const auto packets = encodeSpark(320, 240, 1);
    VideoDecoderHandle* handle = createSparkDecoder(320, 240);
    ASSERT_EQ(decodeSparkFrame(handle, packets[0].data(), int32_t(packets[0].size()), nullptr), 0);
    // 310.5 in 16.16 with 10 pixels: columns 310 to 319.
    const int32_t x = (310 << 16) | 0x8000, y = 7 << 16;
    std::vector<uint32_t> row(11, 0);
    readFrameRow32(handle, x, y, 10, row.data());
    for (int i = 0; i < 10; ++i) {
        uint32_t pixel = 0;
        readFramePixel32(handle, 310 + i, 7, &pixel);
        EXPECT_EQ(row[i], pixel) << i;
    }
    EXPECT_NE(row[0], 0xFF000000u);
    readFrameRow32(handle, x, y, 11, row.data());
    for (uint32_t word : row) EXPECT_EQ(word, 0xFF000000u);
    uint32_t pixel = 0;
    readFramePixel32(handle, 320, 0, &pixel);
    EXPECT_EQ(pixel, 0xFF000000u);
    readFramePixel32(handle, 0, 240, &pixel);
    EXPECT_EQ(pixel, 0xFF000000u);
    readFrameRow32(handle, -(1 << 16), 0, 4, row.data());
    EXPECT_EQ(row[0], 0xFF000000u);
    // The 16-bit readers zero-fill outside.
    std::vector<uint16_t> narrow(11, 0xFFFF);
    readFrameRow16(handle, x, y, 11, narrow.data(), kLayout565);
    for (uint16_t v : narrow) EXPECT_EQ(v, 0);
    readFrameRow16(handle, x, y, 10, narrow.data(), kLayout565);
    uint32_t first = 0;
    readFramePixel32(handle, 310, 7, &first);
    EXPECT_EQ(narrow[0], packRgb16(first, kLayout565));
    uint16_t single = 1;
    readFramePixel16(handle, 320, 0, &single, kLayout555);
    EXPECT_EQ(single, 0);
    // A handle without a frame converts nothing; an output of another
    // format gives 50.
    std::vector<uint32_t> rgb(320 * 240);
    RgbImage bad{2, 320, 240, 0, 320 * 3, reinterpret_cast<uint8_t*>(rgb.data())};
    EXPECT_EQ(convertHandleFrame(handle, &bad), 50);
    VideoDecoderHandle* empty = createSparkDecoder(320, 240);
    EXPECT_EQ(convertHandleFrame(empty, &bad), 0);
    destroySparkDecoder(empty);
    destroySparkDecoder(handle);
}

// Camera frames through the stream encoder: frame bytes, stamps, rate
// modes, bandwidth drops and encoders made again on a size change.
struct CameraPictures {
    // A picture of w x h pixels of the kind, changing with n; noisy ones
    // code to many bytes.
    const uint8_t* make(int w, int h, int n, int kind = 4, bool noisy = false) {
        const int bytes = kind == 4 ? 4 : 3;
        pixels.assign(size_t(w) * h * bytes, 0);
        uint32_t seed = 12345u + uint32_t(n);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &pixels[(size_t(r) * w + x) * bytes];
                seed = seed * 1103515245u + 12345u;
                const uint8_t noise = noisy ? uint8_t(seed >> 24) : 0;
                p[0] = uint8_t(x * 2 + n * 3) ^ noise, p[1] = uint8_t(r * 2) ^ noise, p[2] = uint8_t(128 + n);
                if (bytes == 4) p[3] = 255;
            }
        return pixels.data();
    }
    std::vector<uint8_t> pixels;
};

CameraFrame cameraFrame(const uint8_t* pixels, int w, int h, int interval, int bandwidth, int quality,
                        float fps = 10, int kind = 4) {
    CameraFrame f;
    f.keyFrameInterval = interval;
    f.bandwidth = bandwidth;
    f.quality = quality;
    f.width = w;
    f.height = h;
    f.frameRate = fps;
    f.pixels = pixels;
    f.pixelKind = kind;
    return f;
}

TEST(SparkVideoEncoder, KeyFramesEveryIntervalInMessagesLibavcodecDecodes) {
    double now = 1000;
    SparkVideoEncoder encoder([&] { return now; });
    CameraPictures pictures;
    EXPECT_EQ(encoder.encode(cameraFrame(nullptr, 160, 120, 5, 0, 80), nullptr), nullptr);
    ReferenceDecoder reference;
    std::vector<int> frameBytes;
    for (int n = 0; n < 11; ++n, now += 100) {
        int32_t reported = -1;
        std::unique_ptr<StreamMessage> m(
            encoder.encode(cameraFrame(pictures.make(160, 120, n), 160, 120, 5, 0, 80), &reported));
        ASSERT_NE(m, nullptr) << n;
        EXPECT_EQ(m->type(), 9);
        EXPECT_EQ(m->timestamp(), uint32_t(now));
        EXPECT_GT(reported, 0);
        frameBytes.push_back(m->payload()[0]);
        const std::vector<uint8_t> picture(m->payload() + 1, m->payload() + m->payloadLength());
        const AVFrame* f = reference.decode(picture);
        ASSERT_NE(f, nullptr) << n;
        EXPECT_EQ(f->width, 160);
        EXPECT_EQ(f->height, 120);
    }
    EXPECT_EQ(frameBytes,
              (std::vector<int>{0x12, 0x22, 0x22, 0x22, 0x22, 0x12, 0x22, 0x22, 0x22, 0x22, 0x12}));
    EXPECT_EQ(encoder.encodersMade(), 1);
    // The input: 32-bit rows bottom-up, four bytes a pixel.
    EXPECT_EQ(encoder.input().format, RgbImage::kFormatArgb32);
    EXPECT_EQ(encoder.input().stride, 640);
    EXPECT_EQ(encoder.input().bottomUp, 1);
    EXPECT_EQ(SparkVideoEncoder::frameByte(2), 0x32);
    EXPECT_EQ(SparkVideoEncoder::frameByte(7), 0x02);
}

TEST(SparkVideoEncoder, RateModesSizeChangesAndBandwidthDrops) {
    double now = 0;
    SparkVideoEncoder encoder([&] { return now; });
    CameraPictures pictures;
    // Quality 0: bandwidth mode, 16,384 bytes a second at 15 a second.
    delete encoder.encode(cameraFrame(pictures.make(176, 144, 0), 176, 144, 15, 16384, 0, 15), nullptr);
    EXPECT_EQ(encoder.bytesPerFrame(), 1092);
    EXPECT_EQ(encoder.qualityArgument(), 0);
    EXPECT_EQ(encoder.input().stride, 704);
    // A rate of 0 or below counts as 15 a second.
    for (float rate : {0.0f, -5.0f}) {
        SparkVideoEncoder unrated([&] { return now; });
        delete unrated.encode(cameraFrame(pictures.make(176, 144, 0), 176, 144, 15, 16384, 0, rate), nullptr);
        EXPECT_EQ(unrated.bytesPerFrame(), 1092) << rate;
    }
    delete encoder.encode(cameraFrame(pictures.make(176, 144, 1), 176, 144, 15, 16384, 50, 15), nullptr);
    EXPECT_EQ(encoder.bytesPerFrame(), 0);
    EXPECT_EQ(encoder.qualityArgument(), 50);
    // 24-bit pixels make the encoder again, three bytes a pixel.
    delete encoder.encode(cameraFrame(pictures.make(176, 144, 2, 3), 176, 144, 15, 16384, 50, 15, 3),
                          nullptr);
    EXPECT_EQ(encoder.encodersMade(), 2);
    EXPECT_EQ(encoder.input().format, RgbImage::kFormatRgb24);
    EXPECT_EQ(encoder.input().stride, 528);

    // 320 x 240 to 160 x 120 mid-interval: a new encoder, a key frame.
    for (int n = 0; n < 3; ++n)
        delete encoder.encode(cameraFrame(pictures.make(320, 240, n), 320, 240, 15, 0, 80), nullptr);
    std::unique_ptr<StreamMessage> smaller(
        encoder.encode(cameraFrame(pictures.make(160, 120, 3), 160, 120, 15, 0, 80), nullptr));
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(smaller->payload()[0], 0x12);
    EXPECT_EQ(encoder.encodersMade(), 4);

    // 1,000 bytes a second at quality 80: noisy frames of far more than
    // that are dropped while the sent rate is above it, and the first
    // frame sent after a drop is a key frame.
    SparkVideoEncoder limited([&] { return now; });
    int sent = 0, dropped = 0, keyAfterDrop = 0, interAfterDrop = 0;
    bool afterDrop = false;
    for (int n = 0; n < 200; ++n, now += 100) {
        std::unique_ptr<StreamMessage> m(limited.encode(
            cameraFrame(pictures.make(160, 120, n, 4, true), 160, 120, 30, 1000, 80), nullptr));
        if (!m) {
            ++dropped;
            afterDrop = true;
            continue;
        }
        ++sent;
        if (afterDrop) (m->payload()[0] == 0x12 ? keyAfterDrop : interAfterDrop) += 1;
        afterDrop = false;
    }
    EXPECT_GT(sent, 1);
    EXPECT_GT(dropped, sent);
    EXPECT_GT(keyAfterDrop, 0);
    EXPECT_EQ(interAfterDrop, 0);
}

} // namespace
} // namespace player
