// The video codec base: play state and the embedded-frame gate, the colour
// matrix, the decoder choice and its log line, the large-frame rule, the
// node's surface on the software and GPU roads, the banded YUV to bitmap
// conversion on the background pool, and the YUV frame buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gc/GCSpinLock.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/PlayerTrace.h"
#include "player/media/VideoCodec.h"
#include "player/media/VideoDecoderHandle.h"
#include "player/media/YuvFrameBuffer.h"

namespace player {
namespace {

struct FakeHost : VideoCodecHost {
    void videoStarted(int32_t direction) override { playing += direction ? 1 : -1; }
    bool pausedForVideo() const override { return paused; }
    bool allowsParallelConversion() const override { return pool != nullptr; }
    BackgroundThreadManager* backgroundThreads() const override { return pool; }
    bool isTrustedDomainContent() const override { return trusted; }
    int32_t stageWidth() const override { return 1024; }
    int32_t stageHeight() const override { return 768; }
    VideoDisplayContext* videoDisplayContext(SObject*) override { return context; }
    void* stageVideoEntry(SObject* node) override { return node && node == stageNode ? &entry : nullptr; }
    void dispatchVideoRenderState(SObject*, const char* status, const char* info) override {
        events.push_back(std::string(status) + "|" + (info ? info : "-"));
    }
    int32_t playing = 0;
    bool paused = false;
    bool trusted = false;
    BackgroundThreadManager* pool = nullptr;
    VideoDisplayContext* context = nullptr;
    SObject* stageNode = nullptr;
    int32_t entry = 0;
    std::vector<std::string> events;
};

// A picture of random planes behind a decoder handle.
struct Picture {
    Picture(int32_t w, int32_t h) {
        std::mt19937 rng(uint32_t(w * 7 + h));
        y.resize(size_t(w) * h);
        u.resize(size_t((w + 1) / 2) * ((h + 1) / 2));
        v.resize(u.size());
        for (auto* plane : {&y, &u, &v})
            for (auto& b : *plane) b = uint8_t(rng());
        planes[0] = y.data();
        planes[1] = u.data();
        planes[2] = v.data();
        handle.planes = planes;
        handle.width = w;
        handle.height = h;
        handle.yStride = w;
        handle.chromaStride = (w + 1) / 2;
        handle.converter = createColorConverter(0, 0);
    }
    ~Picture() { destroyColorConverter(handle.converter); }
    std::vector<uint8_t> y, u, v;
    const uint8_t* planes[4] = {};
    VideoDecoderHandle handle;
};

struct Band {
    int32_t first, end;
    bool caller;
};

class TestCodec : public VideoCodec {
public:
    explicit TestCodec(VideoCodecHost* host) : VideoCodec(host, 0) {}
    // Non-empty frames are key frames.
    bool isKeyFrame(SObject*, const uint8_t*, int32_t size) override {
        ++decodes;
        return size > 0;
    }
    const VideoDecoderHandle* currentPicture() const override { return picture ? &picture->handle : nullptr; }
    bool codecInfo(std::string& out) const override {
        out = "Software,Test,Maker,,";
        return true;
    }
    void convertBand(const VideoDecoderHandle* p, uint8_t* pixels, int32_t stride, int32_t width,
                     int32_t first, int32_t end) const override {
        {
            std::lock_guard<std::mutex> hold(bandsLock);
            bands.push_back({first, end, std::this_thread::get_id() == caller});
        }
        VideoCodec::convertBand(p, pixels, stride, width, first, end);
    }
    int32_t decodes = 0;
    Picture* picture = nullptr;
    mutable std::mutex bandsLock;
    mutable std::vector<Band> bands;
    std::thread::id caller = std::this_thread::get_id();
};

TEST(VideoCodec, PlayStateCountsPlayingVideosAndGatesEmbeddedFrames) {
    FakeHost host;
    auto* codec = new TestCodec(&host);
    codec->addRef();
    EXPECT_EQ(host.playing, 1);
    EXPECT_EQ(codec->playState().state, 1);
    const uint8_t frame[4] = {};
    // Playing: frames pass without a decode.
    EXPECT_TRUE(codec->decodeGate(nullptr, frame, 4));
    EXPECT_EQ(codec->decodes, 0);
    codec->setPlayState(0, 0);
    EXPECT_EQ(codec->playState().state, 2);
    EXPECT_EQ(host.playing, 0);
    codec->setPlayState(0, 0);
    EXPECT_EQ(host.playing, 0);
    // Stopped, a frame shown: state 3 holds frames back unless paused.
    codec->markFrameShown(true);
    EXPECT_EQ(codec->playState().state, 3);
    EXPECT_FALSE(codec->decodeGate(nullptr, frame, 4));
    host.paused = true;
    EXPECT_TRUE(codec->decodeGate(nullptr, frame, 4));
    EXPECT_EQ(codec->decodes, 1);
    host.paused = false;
    // A stop of a video stopped on a shown frame is a seek of it: the next
    // frame shows.
    codec->setPlayState(0, 0);
    EXPECT_EQ(codec->playState().state, 2);
    EXPECT_EQ(host.playing, 0);
    EXPECT_TRUE(codec->decodeGate(nullptr, frame, 4));
    // (1, 0) on a stopped object plays and counts; (1, 1) decodes the next
    // frame first.
    codec->setPlayState(1, 0);
    EXPECT_EQ(codec->playState().state, 1);
    EXPECT_EQ(host.playing, 1);
    codec->setPlayState(1, 1);
    EXPECT_EQ(codec->playState().state, 0);
    EXPECT_FALSE(codec->decodeGate(nullptr, frame, 0));
    EXPECT_EQ(codec->playState().state, 0);
    EXPECT_TRUE(codec->decodeGate(nullptr, frame, 4));
    EXPECT_EQ(codec->playState().state, 1);
    // Suspension stops counting and defers changes; resumption plays again.
    codec->suspend();
    EXPECT_EQ(host.playing, 0);
    codec->setPlayState(0, 0);
    EXPECT_EQ(codec->playState().state, 2);
    codec->setPlayState(1, 0);
    codec->resume();
    EXPECT_EQ(codec->playState().state, 0);
    EXPECT_EQ(host.playing, 1);
    codec->dropRef();
    EXPECT_EQ(host.playing, 0);
}

TEST(VideoCodec, ColourMatrices) {
    double m[9];
    VideoCodec::conversionMatrix(0, true, m);
    EXPECT_DOUBLE_EQ(m[8], 1.402); // red from Cr
    EXPECT_DOUBLE_EQ(m[1], 1.772); // blue from Cb
    EXPECT_NEAR(m[4], -0.344136, 1e-6);
    EXPECT_NEAR(m[5], -0.714136, 1e-6);
    VideoCodec::conversionMatrix(0, false, m);
    EXPECT_NEAR(m[0], 1.1643835, 1e-9);
    EXPECT_NEAR(m[8], 1.402 * 1.1383928571428572, 1e-9);
    // BT.709's primaries and the XYZ to BT.709 step nearly cancel.
    float f[9];
    VideoCodec::frameColourMatrix(1, true, f);
    VideoCodec::conversionMatrix(1, true, m);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(f[i], m[i], 0.01) << i;
    FakeHost host;
    TestCodec codec(&host);
    codec.setColourMatrix(2, true);
    EXPECT_EQ(codec.lumaOffset(), 0);
    EXPECT_EQ(codec.colourFlags(), 0x12);
    codec.setColourMatrix(7, false);
    EXPECT_EQ(codec.lumaOffset(), 16);
    EXPECT_EQ(codec.colourFlags(), 0);
}

std::vector<std::string> gTraced;

TEST(VideoCodec, ChoosesTheSoftwareDecoderAndLogsIt) {
    FakeHost host;
    TestCodec codec(&host);
    const uint32_t mask = traceMask();
    setTraceMask(mask | 2u);
    setTraceSink([](int32_t category, const char* text) {
        if (category == 1) gTraced.push_back(text);
    });
    codec.chooseDecoder(nullptr, 2);
    setTraceSink(nullptr);
    setTraceMask(mask);
    ASSERT_EQ(gTraced.size(), 1u);
    EXPECT_EQ(gTraced[0], "INFO: SW decoder(2) has been enabled\r\n");
    EXPECT_EQ(codec.hardwareDecoder(), nullptr);
}

struct CountedDecoder : HardwareVideoDecoder {
    explicit CountedDecoder(int* deleted, int32_t answer = 1) : deleted_(deleted), answer_(answer) {}
    ~CountedDecoder() override { ++*deleted_; }
    int32_t largeFrameAnswer() const override { return answer_; }
    int* deleted_;
    int32_t answer_;
};

struct FakeContext : VideoDisplayContext {
    // Keeps the first pixel of each plane it is given.
    struct Surface : VideoSurface {
        Surface(int32_t w, int32_t h) : w(w), h(h) {}
        int32_t width() const override { return w; }
        int32_t height() const override { return h; }
        bool isValid() const override { return valid; }
        bool deliverPlanes(const uint8_t* const planes[4], const int32_t strides[3], int32_t width,
                           int32_t height, int32_t, bool) override {
            if (width != w || height != h) return false;
            firstBytes = {planes[0][0], planes[1][0], planes[2][0]};
            lumaStride = strides[0];
            return true;
        }
        void commit() override { ++commits; }
        int32_t w, h;
        bool valid = true;
        std::vector<uint8_t> firstBytes;
        int32_t lumaStride = 0, commits = 0;
    };
    int32_t kind() const override { return 2; }
    VideoSurface* createRgbSurface(int32_t w, int32_t h, uint32_t f) override {
        flags = f;
        ++created;
        return failSurfaces ? nullptr : new Surface(w, h);
    }
    VideoSurface* createYuvSurface(int32_t w, int32_t h, uint32_t) override {
        return failSurfaces ? nullptr : new Surface(w, h);
    }
    VideoTexture* createYuvTexture() override { return nullptr; }
    HardwareVideoDecoder* stageVideoDecoder(int32_t, int32_t) override { return nullptr; }
    HardwareVideoDecoder* hardwareDecoder(int32_t codec, int32_t flag) override {
        return codec == 7 && flag == 1 ? new CountedDecoder(&deleted, answer) : nullptr;
    }
    int32_t answer = 1;
    bool failSurfaces = false;
    uint32_t flags = 0;
    int32_t created = 0;
    int deleted = 0;
};

TEST(VideoCodec, HardwareDecodersOnlyForWhatTheContextOffers) {
    FakeHost host;
    FakeContext context;
    host.context = &context;
    {
        TestCodec codec(&host);
        codec.chooseDecoder(nullptr, 4);
        EXPECT_EQ(codec.hardwareDecoder(), nullptr);
        codec.chooseDecoder(nullptr, 7);
        ASSERT_NE(codec.hardwareDecoder(), nullptr);
        // Released once, however often asked.
        EXPECT_EQ(codec.releaseHardwareDecoder(), 0);
        EXPECT_EQ(codec.releaseHardwareDecoder(), 0);
        EXPECT_EQ(context.deleted, 1);
        codec.chooseDecoder(nullptr, 7);
    }
    EXPECT_EQ(context.deleted, 2);
}

class VideoCodecNodeTest : public DisplayTest {
protected:
    SObject* videoNode() {
        video.kind = kVideoChar;
        SObject* n = node();
        n->kind = kVideoChar;
        n->character = &video;
        return n;
    }
    CharacterRecord video;
};

TEST_F(VideoCodecNodeTest, LargeFramesAgainstTheStage) {
    FakeHost host;
    TestCodec codec(&host);
    SObject* n = videoNode();
    EXPECT_TRUE(codec.isLargeFrame(1024, 845, n));
    EXPECT_FALSE(codec.isLargeFrame(1024, 844, n));
    host.stageNode = n;
    EXPECT_TRUE(codec.isLargeFrame(16, 16, n));
    host.stageNode = nullptr;
    // A hardware decoder's own answer: 2 no, 3 yes, 1 the stage rule.
    FakeContext context;
    host.context = &context;
    context.answer = 3;
    codec.chooseDecoder(n, 7);
    EXPECT_TRUE(codec.isLargeFrame(16, 16, n));
    codec.releaseHardwareDecoder();
    context.answer = 2;
    codec.chooseDecoder(n, 7);
    EXPECT_FALSE(codec.isLargeFrame(4000, 4000, n));
    // Any other answer repeats the stored one.
    codec.releaseHardwareDecoder();
    context.answer = 5;
    codec.chooseDecoder(n, 7);
    EXPECT_FALSE(codec.isLargeFrame(4000, 4000, n));
}

TEST_F(VideoCodecNodeTest, SoftwareSurfaceAndItsLimits) {
    FakeHost host;
    host.trusted = true;
    TestCodec codec(&host);
    SObject* n = videoNode();
    codec.updateSurface(n, 176, 144, false, false, kBitmapArgb32);
    SBitmapCore* bitmap = codec.bitmap();
    ASSERT_NE(bitmap->bits(), nullptr);
    EXPECT_EQ(bitmap->format(), kBitmapArgb32);
    EXPECT_EQ(bitmap->width(), 176);
    EXPECT_EQ(bitmap->height(), 144);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(bitmap->bits())[176 * 144 - 1], 0u);
    EXPECT_EQ(n->auxRead()->videoFrame, bitmap);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0], "software|Software,Test,Maker,,");
    // The same size again: nothing new, no second event.
    codec.updateSurface(n, 176, 144, false, false, kBitmapArgb32);
    EXPECT_EQ(host.events.size(), 1u);
    // A frame 32,767 high gets no surface; 32,766 wide is still taken.
    codec.updateSurface(n, 16, 32767, false, false, kBitmapArgb32);
    EXPECT_EQ(bitmap->bits(), nullptr);
    codec.updateSurface(n, 32767, 16, false, false, kBitmapArgb32);
    EXPECT_EQ(bitmap->bits(), nullptr);
    host.trusted = false;
    codec.updateSurface(n, 32766, 2, false, false, kBitmapArgb32);
    EXPECT_NE(bitmap->bits(), nullptr);
    EXPECT_EQ(host.events.back(), "software|-");
    // A large frame asks for the GPU; without a GPU context it still gets
    // real pixels.
    codec.updateSurface(n, 200, 100, true, false, kBitmapArgb32);
    EXPECT_EQ(bitmap->format(), kBitmapArgb32);
    EXPECT_NE(bitmap->bits(), nullptr);
}

TEST_F(VideoCodecNodeTest, GpuRoadOnAContextOfKindTwoFallsBackWhenSurfacesFail) {
    FakeHost host;
    FakeContext context;
    host.context = &context;
    TestCodec codec(&host);
    SObject* n = videoNode();
    codec.updateSurface(n, 320, 240, true, false, kBitmapArgb32);
    ASSERT_NE(codec.rgbSurface(), nullptr);
    EXPECT_EQ(context.flags, 0x1000u);
    EXPECT_EQ(codec.bitmap()->format(), kBitmapExternal);
    codec.updateSurface(n, 320, 240, true, true, kBitmapArgb32);
    EXPECT_EQ(context.created, 1);
    codec.updateSurface(n, 640, 480, true, true, kBitmapArgb32);
    EXPECT_EQ(context.flags, 0x9000u);
    // A failure gives the GPU up for good: the software bitmap is used.
    context.failSurfaces = true;
    codec.updateSurface(n, 100, 70, true, false, kBitmapArgb32);
    EXPECT_TRUE(codec.gpuFailed());
    EXPECT_EQ(codec.rgbSurface(), nullptr);
    EXPECT_EQ(codec.bitmap()->format(), kBitmapArgb32);
    EXPECT_NE(codec.bitmap()->bits(), nullptr);
    context.failSurfaces = false;
    codec.updateSurface(n, 120, 70, true, false, kBitmapArgb32);
    EXPECT_EQ(codec.rgbSurface(), nullptr);
}

std::vector<uint8_t> convertWith(TestCodec& codec, Picture& picture);

TEST_F(VideoCodecNodeTest, FrameSinksTakeTheFrameFallBackToTheBitmapAndRefresh) {
    FakeHost host;
    FakeContext context;
    host.context = &context;
    TestCodec codec(&host);
    Picture picture(100, 70);
    codec.picture = &picture;
    SObject* n = videoNode();
    codec.updateSurface(n, 100, 70, true, false, kBitmapArgb32);
    auto* sink = static_cast<FakeContext::Surface*>(codec.frameSinkSurface());
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink, codec.sinkA());
    EXPECT_EQ(codec.bitmap()->bits(), nullptr);
    ASSERT_TRUE(codec.deliverToSink(sink, &picture.handle));
    EXPECT_EQ(sink->firstBytes, (std::vector<uint8_t>{picture.y[0], picture.u[0], picture.v[0]}));
    EXPECT_EQ(sink->lumaStride, 100);
    EXPECT_EQ(sink->commits, 1);
    EXPECT_EQ(codec.sinkFrames(), 1);
    // A picture smaller than the sink (a size change not shown yet) is not
    // read past its end.
    Picture small(64, 70);
    EXPECT_FALSE(codec.deliverToSink(sink, &small.handle));
    EXPECT_EQ(sink->commits, 1);

    // A software draw needs pixels: the current picture goes into the
    // bitmap, and the GPU road stays closed until a refresh.
    ASSERT_TRUE(codec.fallBackToBitmap(n));
    EXPECT_TRUE(codec.bitmapFallback());
    EXPECT_EQ(codec.frameSinkSurface(), nullptr);
    ASSERT_EQ(codec.bitmap()->format(), kBitmapArgb32);
    std::vector<uint8_t> pixels(codec.bitmap()->bits(), codec.bitmap()->bits() + 100 * 4 * 70);
    EXPECT_EQ(pixels, convertWith(codec, picture));
    codec.updateSurface(n, 100, 70, true, false, kBitmapArgb32);
    EXPECT_EQ(codec.frameSinkSurface(), nullptr);
    // The refresh shows the sink kept aside again, given the current
    // picture: a video drawn into a bitmap every frame keeps its one sink.
    ASSERT_TRUE(codec.refreshGpuFrame(n));
    EXPECT_FALSE(codec.bitmapFallback());
    EXPECT_EQ(codec.frameSinkSurface(), sink);
    EXPECT_EQ(sink->commits, 2);
    EXPECT_EQ(context.created, 1);
    // A sink whose context went is made again in the one there now.
    sink->valid = false;
    ASSERT_TRUE(codec.refreshGpuFrame(n));
    EXPECT_EQ(context.created, 2);
    EXPECT_EQ(static_cast<FakeContext::Surface*>(codec.frameSinkSurface())->commits, 1);
    // No GPU context: nothing to refresh.
    host.context = nullptr;
    EXPECT_FALSE(codec.refreshGpuFrame(n));
}

// Converts a picture into a fresh 32-bit bitmap and returns its pixels.
std::vector<uint8_t> convertWith(TestCodec& codec, Picture& picture) {
    SBitmapCore bitmap;
    bitmap.allocateBits(kBitmapArgb32, picture.handle.width, picture.handle.height, nullptr, false, true);
    codec.picture = &picture;
    EXPECT_TRUE(codec.convertYuvToBitmap(&bitmap));
    return std::vector<uint8_t>(bitmap.bits(), bitmap.bits() + size_t(bitmap.rowBytes()) * bitmap.height());
}

TEST_F(VideoCodecNodeTest, TallFramesConvertInBandsOnIdleBackgroundThreads) {
    // The pool's threads run in heap frames: the fixture's collector gives
    // them the heap.
    HXgc::GCSpinLock lock;
    // Four processors: four pool threads, of which the last stays free.
    BackgroundThreadManager pool(lock, 4);
    // A thread is waited for only once it runs.
    for (int i = 0; i < pool.count(); ++i)
        for (int tries = 0; tries < 2000 && !pool.thread(i)->isRunning(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FakeHost host;
    Picture large(1920, 1080);
    TestCodec alone(&host);
    const std::vector<uint8_t> single = convertWith(alone, large);
    ASSERT_EQ(alone.bands.size(), 1u);

    host.pool = &pool;
    TestCodec banded(&host);
    const std::vector<uint8_t> parallel = convertWith(banded, large);
    EXPECT_EQ(parallel, single);
    std::vector<Band> bands = banded.bands;
    std::sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.first < b.first; });
    ASSERT_EQ(bands.size(), 4u);
    const int32_t edges[5] = {0, 270, 540, 810, 1080};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bands[i].first, edges[i]);
        EXPECT_EQ(bands[i].end, edges[i + 1]);
        EXPECT_EQ(bands[i].caller, i == 3) << i;
    }
    // Below 480 rows the caller converts alone.
    Picture short479(640, 479);
    TestCodec small(&host);
    convertWith(small, short479);
    ASSERT_EQ(small.bands.size(), 1u);
    EXPECT_EQ(small.bands[0].first, 0);
    EXPECT_EQ(small.bands[0].end, 479);
    EXPECT_TRUE(small.bands[0].caller);
    // The conversion is the colour converter's.
    const uint32_t first = reinterpret_cast<const uint32_t*>(parallel.data())[1921];
    EXPECT_EQ(first, convertYuvPixel(large.handle.converter, large.y[1921], large.u[0], large.v[0]));
}

TEST(VideoCodec, PlaneBuffersAndFactory) {
    FakeHost host;
    TestCodec codec(&host);
    uint8_t* a = codec.planeBuffer(100, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(codec.planeBuffer(64, 3), a);
    EXPECT_EQ(codec.planeBuffer(10, 16), nullptr);
    EXPECT_TRUE(codec.planeParametersChanged(5, 10, 3));
    EXPECT_FALSE(codec.planeParametersChanged(5, 8, 3));
    EXPECT_TRUE(codec.planeParametersChanged(5, 11, 3));
    EXPECT_TRUE(codec.planeParametersChanged(-1, 0, 3));
    EXPECT_TRUE(codec.planeParametersChanged(-1, 0, 3));
    codec.planeBuffer(200, 3);
    EXPECT_TRUE(codec.planeParametersChanged(5, 0, 3));
    EXPECT_EQ(createVideoCodec(nullptr, 7, &host), nullptr);
    EXPECT_EQ(createVideoCodec(nullptr, 0, &host), nullptr);
}

struct BufferHost : FrameOutputHost {
    YuvFrameBuffer* frameBuffer(int32_t, int32_t, int32_t format) override {
        EXPECT_EQ(format, 3);
        return &buffer;
    }
    YuvFrameBuffer buffer;
};

TEST(YuvFrameBuffer, OneBlockCopiesAndReferences) {
    Picture picture(33, 17);
    YuvFrameBuffer buffer;
    buffer.setHeight(17);
    ASSERT_TRUE(buffer.allocate(40, 20, 40, 16));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.plane(0)) % 16, 0u);
    EXPECT_EQ(buffer.plane(1), buffer.plane(0) + 40 * 17);
    EXPECT_EQ(buffer.plane(2), buffer.plane(1) + 20 * 9);
    EXPECT_EQ(buffer.plane(3), buffer.plane(2) + 20 * 9);
    EXPECT_FALSE(buffer.allocate(40, 20, 0, 3));

    BufferHost host;
    DecodedFrame frame;
    frame.matrixType = 1;
    ASSERT_TRUE(outputFrame(frame, &picture.handle, &host, 0, 0, true));
    EXPECT_EQ(frame.buffer, &host.buffer);
    EXPECT_EQ(frame.width, 33);
    EXPECT_TRUE(host.buffer.ownsMemory());
    EXPECT_NE(host.buffer.plane(0), picture.y.data());
    EXPECT_EQ(std::memcmp(host.buffer.plane(2), picture.v.data(), picture.v.size()), 0);
    EXPECT_EQ(host.buffer.planeCount(), 1);
    EXPECT_EQ(host.buffer.matrixType(), 1);
    const ColorConverter* tables = host.buffer.conversionTables();
    EXPECT_EQ(tables->matrix, 1);
    EXPECT_EQ(host.buffer.conversionTables(), tables);
    EXPECT_EQ(host.buffer.lockPlanes().height, 17);
    EXPECT_EQ(host.buffer.uploads(), 1);
    ASSERT_TRUE(outputFrame(frame, &picture.handle, &host, 0, 0, false));
    EXPECT_EQ(host.buffer.plane(0), picture.y.data());
    EXPECT_FALSE(host.buffer.ownsMemory());
    // A picture larger than the decoder's is not copied.
    EXPECT_FALSE(host.buffer.copyFrom(&picture.handle, 34, 17));
}

} // namespace
} // namespace player
