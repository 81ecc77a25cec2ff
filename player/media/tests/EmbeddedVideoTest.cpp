// Embedded Spark video in a display list: the node makes its decoder
// through the host, decodes up to the frame of its ratio and shows the
// decoder's bitmap over its character's bounds, within 2 per channel of
// libavcodec's decoding converted by libswscale; a change of the picture
// size shows the new frame in the same render.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "player/display/tests/RenderTestSupport.h"
#include "player/media/CameraPreviewCodec.h"
#include "player/media/SparkVideoCodec.h"
#include "player/media/VideoDecoderHandle.h"
#include "player/media/Vp6VideoCodec.h"
#include "player/media/tests/FakeVp6Kit.h"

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
    int32_t processorCount() const override { return processors; }
    int32_t playing = 0;
    int32_t processors = 1;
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
    // The frame tables of the video characters go with their records, once
    // the nodes that play them have gone.
    void TearDown() override {
        RenderTest::TearDown();
        for (CharacterRecord& c : characters)
            if (c.kind == kVideoChar) c.releaseContent();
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

// The timeline stops the video at each seek: the walk to the frame sent to
// (forward inside a key frame's run, back, forward over a key frame) shows
// that frame's picture, and a redraw of the stopped video keeps it.
TEST_F(EmbeddedVideoTest, AStoppedVideoSentToAFrameShowsThatFramesPicture) {
    const auto packets = encodeFrames(kWidth, kHeight, 6, 0);
    ASSERT_EQ(packets.size(), 6u);
    const auto want = referencePictures(packets);
    SObject* n = place(video(packets), 1);
    list->render();
    auto* codec = static_cast<VideoCodec*>(n->auxRead()->videoDecoder);
    for (uint16_t frame : {3, 1, 5}) {
        codec->setPlayState(0, 0);
        n->setRatio(frame);
        n->invalidate(kNodeChanged);
        list->render();
        EXPECT_LE(worstAgainst(want[frame]), 2) << "frame " << frame;
        EXPECT_EQ(codec->playState().state, 3) << "frame " << frame;
    }
    n->invalidate(kNodeChanged);
    list->render();
    EXPECT_LE(worstAgainst(want[5]), 2);
    EXPECT_EQ(videoHost.playing, 0);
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

// A VP6 key frame of the fake kit: rows and columns of macroblocks.
std::vector<uint8_t> vp6Frame(bool key, int rows, int columns) {
    return {uint8_t(key ? 0x00 : 0x80), uint8_t(rows), uint8_t(columns)};
}

// A stream message's payload: frame byte, cropping byte, the frame (with
// codec 5, the alpha offset, the frame and the alpha frame).
std::vector<uint8_t> vp6Message(int codec, uint8_t cropping, const std::vector<uint8_t>& frame,
                                const std::vector<uint8_t>& alpha = {}) {
    std::vector<uint8_t> out{uint8_t(0x10 | codec), cropping};
    if (codec == 5) {
        const size_t n = frame.size();
        out.insert(out.end(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    }
    out.insert(out.end(), frame.begin(), frame.end());
    out.insert(out.end(), alpha.begin(), alpha.end());
    return out;
}

TEST_F(EmbeddedVideoTest, Vp6MessagesRefusalsCroppingAndAlphaPairing) {
    FakeVp6 fake;
    gFakeVp6 = &fake;
    fake.width = 336;
    fake.height = 256;
    Host host;
    Vp6VideoCodec codec(&host, nullptr, 0, &fakeVp6Kit());
    EXPECT_EQ(codec.codecId(0), 4);
    EXPECT_EQ(codec.codecId(1), 5);
    EXPECT_EQ(codec.codecId(2), -1);
    // A payload starting below 16 (frame type 0), or another message type,
    // fails before anything is made.
    std::vector<uint8_t> bad = vp6Message(4, 0, vp6Frame(true, 16, 21));
    bad[0] = 0x04;
    EXPECT_FALSE(codec.decodeMessage(nullptr, 9, bad.data(), int32_t(bad.size()), false, false));
    const auto plain = vp6Message(4, 0x84, vp6Frame(true, 16, 21));
    EXPECT_FALSE(codec.decodeMessage(nullptr, 8, plain.data(), int32_t(plain.size()), false, false));
    EXPECT_EQ(codec.mainHandle(), nullptr);
    EXPECT_EQ(codec.workerMode(), Vp6VideoCodec::kWorkerUndecided);
    EXPECT_EQ(fake.decodes, 0);
    // An alpha offset past the data fails without a decode.
    auto past = vp6Message(5, 0x84, vp6Frame(true, 16, 21), vp6Frame(true, 16, 21));
    past[4] = 0x40;
    EXPECT_FALSE(codec.decodeMessage(nullptr, 9, past.data(), int32_t(past.size()), false, false));
    EXPECT_EQ(fake.decodes, 0);
    // Adjustments 8 and 4 on a 336 x 256 key frame display 328 x 252; the
    // alpha picture becomes the main handle's alpha plane.
    const auto withAlpha = vp6Message(5, 0x84, vp6Frame(true, 16, 21), vp6Frame(true, 16, 21));
    ASSERT_TRUE(codec.decodeMessage(nullptr, 9, withAlpha.data(), int32_t(withAlpha.size()), false, false));
    EXPECT_EQ(codec.displayWidth(), 328);
    EXPECT_EQ(codec.displayHeight(), 252);
    ASSERT_NE(codec.mainHandle(), nullptr);
    ASSERT_NE(codec.alphaHandle(), nullptr);
    EXPECT_EQ(codec.mainHandle()->width, 328);
    EXPECT_EQ(codec.mainHandle()->planes[VideoDecoderHandle::kAlpha],
              codec.alphaHandle()->planes[VideoDecoderHandle::kY]);
    EXPECT_EQ(fake.alphaStrideSeen, 336);
    EXPECT_TRUE(fake.alpha);
    EXPECT_EQ(fake.decodes, 2);
    // One processor: no worker, the automatic budget 70.
    EXPECT_EQ(codec.workerMode(), Vp6VideoCodec::kNoWorker);
    EXPECT_FALSE(codec.workerRunning());
    EXPECT_EQ(fake.lastBudget, 70);
    // An inter frame keeps the size; a plain frame drops the alpha handle.
    const auto inter = vp6Message(4, 0x00, vp6Frame(false, 1, 1));
    ASSERT_TRUE(codec.decodeMessage(nullptr, 9, inter.data(), int32_t(inter.size()), false, false));
    EXPECT_EQ(codec.displayWidth(), 328);
    EXPECT_EQ(codec.alphaHandle(), nullptr);
    EXPECT_EQ(codec.mainHandle()->planes[VideoDecoderHandle::kAlpha], nullptr);
    EXPECT_TRUE(codec.isKeyFrame(nullptr, vp6Frame(true, 1, 1).data(), 3));
    EXPECT_FALSE(codec.isKeyFrame(nullptr, vp6Frame(false, 1, 1).data(), 3));
    // A key frame whose cropping leaves less than nothing fails.
    const auto over = vp6Message(4, 0x0F, vp6Frame(true, 0, 0));
    EXPECT_FALSE(codec.decodeMessage(nullptr, 9, over.data(), int32_t(over.size()), false, false));
    std::string info;
    ASSERT_TRUE(codec.codecInfo(info));
    EXPECT_EQ(info, "Software,VP6,On2,,");
}

TEST_F(EmbeddedVideoTest, Vp6WorkerStartsOnTwoProcessorsAndStopsWithTheDecoder) {
    FakeVp6 fake;
    gFakeVp6 = &fake;
    Host host;
    host.processors = 2;
    auto codec = std::make_unique<Vp6VideoCodec>(&host, nullptr, 0, &fakeVp6Kit());
    const auto message = vp6Message(4, 0, vp6Frame(true, 15, 20));
    ASSERT_TRUE(codec->decodeMessage(nullptr, 9, message.data(), int32_t(message.size()), false, false));
    EXPECT_EQ(codec->workerMode(), Vp6VideoCodec::kWorkerRunning);
    EXPECT_TRUE(codec->workerRunning());
    EXPECT_EQ(fake.lastBudget, 140);
    // Decided once: a second message changes nothing.
    ASSERT_TRUE(codec->decodeMessage(nullptr, 9, message.data(), int32_t(message.size()), false, false));
    EXPECT_EQ(codec->decodedFrames(), 2);
    codec.reset();
}

TEST_F(EmbeddedVideoTest, EmbeddedVp6ShowsAtTheCharactersSizeWithItsDeblocking) {
    FakeVp6 fake;
    gFakeVp6 = &fake;
    // The header says 320 x 240; the character is 50 x 30.
    const std::vector<std::vector<uint8_t>> frames{vp6Frame(true, 15, 20)};
    const struct {
        int setting, fixed;
    } cases[] = {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, -1}, {7, -1}};
    for (const auto& k : cases) {
        fake = FakeVp6{};
        CharacterRecord* c = video(frames);
        c->videoCodec = 4;
        c->videoFlags = uint8_t(k.setting << 1);
        c->shapeBounds = SRECT{0, 50 * 20, 0, 30 * 20};
        SObject* n = place(c, 10 + k.setting);
        Host host;
        Vp6VideoCodec codec(&host, n, 0, &fakeVp6Kit());
        ASSERT_TRUE(codec.decodeFrame(n, frames[0].data(), int32_t(frames[0].size()))) << k.setting;
        EXPECT_EQ(codec.bitmap()->width(), 50);
        EXPECT_EQ(codec.bitmap()->height(), 30);
        EXPECT_EQ(codec.mainHandle()->width, 50);
        // Creation asks for automatic postprocessing once; the setting then
        // picks a fixed level or stays automatic.
        EXPECT_EQ(fake.lastFixed, k.fixed) << k.setting;
        EXPECT_EQ(fake.automaticCalls, k.setting >= 6 ? 2 : 1) << k.setting;
        // The fake's flat picture (Y 100, grey chroma) fills the bitmap.
        const uint32_t word = reinterpret_cast<const uint32_t*>(codec.bitmap()->bits())[0];
        EXPECT_EQ(word >> 24, 0xFFu);
        EXPECT_NEAR(int(word & 0xFF), 98, 2);
    }
}

TEST_F(EmbeddedVideoTest, ACameraPreviewFollowsWhatTheCameraEncodes) {
    Host host;
    VideoCodec* preview = previewCodecFor(nullptr, 0, &host);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->codecId(0), 0);
    std::string info;
    ASSERT_TRUE(preview->codecInfo(info));
    EXPECT_EQ(info, "Software,RGB,Corvane,,");
    EXPECT_EQ(previewCodecFor(preview, 0, &host), preview);
    // Encoding Spark: a Spark decoder replaces it, and the old one goes.
    VideoCodec* spark = previewCodecFor(preview, 2, &host);
    ASSERT_NE(spark, preview);
    EXPECT_EQ(spark->codecId(0), 2);
    EXPECT_EQ(host.playing, 1);
    ASSERT_TRUE(spark->codecInfo(info));
    EXPECT_EQ(info, "Software,Sorenson,Sorenson,,");
    VideoCodec* back = previewCodecFor(spark, 0, &host);
    EXPECT_EQ(back->codecId(0), 0);
    back->dropRef();
    EXPECT_EQ(host.playing, 0);
}

// A VP6 key frame as the format writes it (quantiser byte, version 8 with
// profile 3, coded and shown macroblock rows and columns) over seeded
// bytes, which the decoder turns into some picture.
std::vector<uint8_t> seededVp6KeyFrame(int rows, int columns, uint32_t seed, size_t coded) {
    std::vector<uint8_t> f{48, 0x46, uint8_t(rows), uint8_t(columns), uint8_t(rows), uint8_t(columns)};
    for (size_t i = 0; i < coded; ++i) {
        seed = seed * 1103515245u + 12345u;
        f.push_back(uint8_t(seed >> 16));
    }
    return f;
}

TEST_F(EmbeddedVideoTest, Vp6AlphaPictureMustCoverTheShownSize) {
    Host host;
    const auto main = seededVp6KeyFrame(4, 5, 1, 6000);
    const auto small = seededVp6KeyFrame(2, 2, 2, 3000);
    const auto same = seededVp6KeyFrame(4, 5, 3, 6000);
    // Each frame decodes on its own with the platform's kit.
    for (const auto* frame : {&main, &small, &same}) {
        Vp6VideoCodec plain(&host, nullptr, 0);
        const auto message = vp6Message(4, 0, *frame);
        ASSERT_TRUE(plain.decodeMessage(nullptr, 9, message.data(), int32_t(message.size()), false, false));
    }
    Vp6VideoCodec codec(&host, nullptr, 0);
    const auto good = vp6Message(5, 0x21, main, same);
    ASSERT_TRUE(codec.decodeMessage(nullptr, 9, good.data(), int32_t(good.size()), false, false));
    EXPECT_EQ(codec.displayWidth(), 78);
    EXPECT_EQ(codec.displayHeight(), 63);
    EXPECT_NE(codec.mainHandle()->planes[VideoDecoderHandle::kAlpha], nullptr);
    // A 32 x 32 alpha picture under an 80 x 64 frame: refused, never read
    // past its plane.
    const auto bad = vp6Message(5, 0, main, small);
    EXPECT_FALSE(codec.decodeMessage(nullptr, 9, bad.data(), int32_t(bad.size()), false, false));
}

} // namespace
} // namespace player
