// Embedded Spark video in a display list: the node makes its decoder
// through the host, decodes up to the frame of its ratio and shows the
// decoder's bitmap over its character's bounds, within 2 per channel of
// libavcodec's decoding converted by libswscale; a change of the picture
// size shows the new frame in the same render.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/display/tests/RenderTestSupport.h"
#include "player/media/SparkVideoCodec.h"
#include "player/media/VideoDecoderHandle.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace player {
namespace {

struct Host : VideoCodecHost {
    void videoStarted(int32_t direction) override { playing += direction ? 1 : -1; }
    int32_t stageWidth() const override { return 64; }
    int32_t stageHeight() const override { return 48; }
    int32_t playing = 0;
};

std::vector<std::vector<uint8_t>> encodeFrames(int w, int h, int frames, int first) {
    const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(hostcodeckits::kSparkCodecNumber));
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = w;
    c->height = h;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {1, 15};
    c->gop_size = 4;
    c->bit_rate = 300000;
    avcodec_open2(c, codec, nullptr);
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = w;
    f->height = h;
    av_frame_get_buffer(f, 0);
    AVPacket* p = av_packet_alloc();
    std::vector<std::vector<uint8_t>> out;
    for (int n = first; n < first + frames; ++n) {
        av_frame_make_writable(f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                f->data[0][y * f->linesize[0] + x] = uint8_t(16 + (x * 3 + y * 2 + n * 11) % 200);
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
                f->data[1][y * f->linesize[1] + x] = uint8_t(80 + (x * 2 + n) % 90);
                f->data[2][y * f->linesize[2] + x] = uint8_t(170 - (y * 3 + n) % 90);
            }
        f->pts = n;
        avcodec_send_frame(c, f);
        while (avcodec_receive_packet(c, p) == 0) {
            out.emplace_back(p->data, p->data + p->size);
            av_packet_unref(p);
        }
    }
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return out;
}

// libavcodec's pictures of the packets as BGRA by libswscale (given 4:4:4
// so that its chroma siting does not enter).
std::vector<std::vector<uint32_t>> referencePictures(const std::vector<std::vector<uint8_t>>& packets) {
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(hostcodeckits::kSparkCodecNumber));
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_open2(c, codec, nullptr);
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    std::vector<std::vector<uint32_t>> out;
    for (const auto& packet : packets) {
        av_new_packet(p, int(packet.size()));
        std::memcpy(p->data, packet.data(), packet.size());
        avcodec_send_packet(c, p);
        av_packet_unref(p);
        if (avcodec_receive_frame(c, f) != 0) {
            out.emplace_back();
            continue;
        }
        const int w = f->width, h = f->height;
        std::vector<uint8_t> u(size_t(w) * h), v(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                u[size_t(y) * w + x] = f->data[1][(y / 2) * f->linesize[1] + x / 2];
                v[size_t(y) * w + x] = f->data[2][(y / 2) * f->linesize[2] + x / 2];
            }
        std::vector<uint32_t> rgb(size_t(w) * h);
        SwsContext* sws =
            sws_getContext(w, h, AV_PIX_FMT_YUV444P, w, h, AV_PIX_FMT_BGRA,
                           SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
        const int* table = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(sws, table, 0, table, 1, 0, 1 << 16, 1 << 16);
        const uint8_t* src[4] = {f->data[0], u.data(), v.data(), nullptr};
        const int srcStride[4] = {f->linesize[0], w, w, 0};
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(rgb.data()), nullptr, nullptr, nullptr};
        const int dstStride[4] = {w * 4, 0, 0, 0};
        sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
        sws_freeContext(sws);
        out.push_back(std::move(rgb));
    }
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return out;
}

class EmbeddedVideoTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        host->videoDecoders = [this](SObject* node, int32_t codec) -> VideoDecoderRef* {
            ++made;
            return createVideoCodec(node, codec, &videoHost);
        };
    }
    // A video character of the packets over the whole surface.
    CharacterRecord* video(const std::vector<std::vector<uint8_t>>& packets) {
        CharacterRecord& c = characters.emplace_back();
        c.kind = kVideoChar;
        c.content = &content;
        c.videoCodec = 2;
        c.videoFrames = uint16_t(packets.size());
        c.videoBlocks[0] = new uint8_t[packets.size() * sizeof(const uint8_t*)];
        c.videoBlocks[1] = new uint8_t[packets.size() * sizeof(int32_t)];
        for (size_t i = 0; i < packets.size(); ++i) {
            c.videoFrameData()[i] = packets[i].data();
            c.videoFrameLengths()[i] = int32_t(packets[i].size());
        }
        c.shapeBounds = SRECT{0, kWidth * 20, 0, kHeight * 20};
        c.edgeBounds = c.shapeBounds;
        return &c;
    }
    // The largest channel difference of the surface against a picture of
    // the surface's size.
    int worstAgainst(const std::vector<uint32_t>& want) {
        int worst = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int shift : {0, 8, 16})
                    worst = std::max(worst, std::abs(int((pixel(x, y) >> shift) & 0xFF) -
                                                     int((want[size_t(y) * kWidth + x] >> shift) & 0xFF)));
        return worst;
    }
    Host videoHost;
    int made = 0;
};

TEST_F(EmbeddedVideoTest, EveryFrameShowsLibavcodecsPicture) {
    const auto packets = encodeFrames(kWidth, kHeight, 6, 0);
    ASSERT_EQ(packets.size(), 6u);
    const auto want = referencePictures(packets);
    SObject* n = place(video(packets), 1);
    for (uint16_t frame = 0; frame < 6; ++frame) {
        n->setRatio(frame);
        n->invalidate(kNodeChanged);
        list->render();
        EXPECT_LE(worstAgainst(want[frame]), 2) << "frame " << frame;
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(videoHost.playing, 1);
    // Going back decodes again from the first frame.
    n->setRatio(2);
    n->invalidate(kNodeChanged);
    list->render();
    EXPECT_LE(worstAgainst(want[2]), 2);
    auto* codec = static_cast<SparkVideoCodec*>(n->auxRead()->videoDecoder);
    EXPECT_EQ(codec->decodedFrames(), 6 + 3);
    std::string info;
    ASSERT_TRUE(codec->codecInfo(info));
    EXPECT_EQ(info, "Software,Sorenson,Sorenson,,");
}

TEST_F(EmbeddedVideoTest, APictureSizeChangeShowsTheNewFrameInTheSameRender) {
    auto packets = encodeFrames(kWidth, kHeight, 2, 0);
    const auto smaller = encodeFrames(32, 24, 2, 5);
    packets.insert(packets.end(), smaller.begin(), smaller.end());
    SObject* n = place(video(packets), 1);
    n->setRatio(1);
    list->render();
    auto* codec = static_cast<SparkVideoCodec*>(n->auxRead()->videoDecoder);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->handle()->width, kWidth);
    n->setRatio(2);
    n->invalidate(kNodeChanged);
    list->render();
    ASSERT_NE(codec->handle(), nullptr);
    EXPECT_EQ(codec->handle()->width, 32);
    EXPECT_EQ(codec->bitmap()->width(), 32);
    // The 32 x 24 frame fills the 64 x 48 bounds: each of its pixels covers
    // two by two of the surface's.
    const auto want = referencePictures(smaller);
    int worst = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int shift : {0, 8, 16})
                worst = std::max(worst, std::abs(int((pixel(x, y) >> shift) & 0xFF) -
                                                 int((want[0][size_t(y / 2) * 32 + x / 2] >> shift) & 0xFF)));
    EXPECT_LE(worst, 2);
}

TEST_F(EmbeddedVideoTest, SparkDecoderRefusalsAndDeblocking) {
    Host host;
    SparkVideoCodec codec(&host, nullptr, 0);
    ASSERT_NE(codec.handle(), nullptr);
    EXPECT_EQ(codec.handle()->width, 320);
    EXPECT_EQ(codec.codecId(0), 2);
    EXPECT_EQ(codec.codecId(1), -1);
    // A header announcing 32,767 pixels: the decode fails and no handle
    // is left.
    uint8_t wide[] = {0x00, 0x00, 0x80, 0x00, 0xBF, 0xFF, 0x80, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};
    int32_t type = 0, w = 0, h = 0;
    ASSERT_EQ(parseSparkHeader(nullptr, wide, sizeof wide, &type, &w, &h), 0);
    ASSERT_EQ(w, 32767);
    EXPECT_FALSE(codec.decode(nullptr, wide, sizeof wide, false, false));
    EXPECT_EQ(codec.handle(), nullptr);
    EXPECT_FALSE(codec.decode(nullptr, wide, sizeof wide, false, false));
    // Deblocking settings 1 and 5 (bits 1 to 3 of the flags) give options
    // 1 and 2.
    const auto packets = encodeFrames(kWidth, kHeight, 1, 0);
    for (auto [setting, option] : {std::pair{0, 0}, {1, 1}, {5, 2}}) {
        CharacterRecord* c = video(packets);
        c->videoFlags = uint8_t(setting << 1);
        SObject* n = place(c, 2 + setting);
        SparkVideoCodec per(&host, n, 0);
        EXPECT_TRUE(per.decode(n, packets[0].data(), int32_t(packets[0].size()), false, false));
        EXPECT_EQ(per.lastDeblocking(), option) << setting;
    }
}

} // namespace
} // namespace player
