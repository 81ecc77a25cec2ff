// The decode pipeline over its real threads: decoder selection and fall
// back through the table, the listener proxy, the host's frame objects,
// the lookahead, the end of the stream, flushes, and the software decoders
// on streams that libavcodec's encoders make, against libavcodec's own
// decoding.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "host/codeckits/VideoKits.h"
#include "player/foundation/tests/FoundationTestSupport.h"
#include "player/media/AudioDecompressor.h"
#include "player/media/PlatformVideoSession.h"
#include "player/media/ScreenVideoGrid.h"
#include "player/media/VideoDecoderHandle.h"
#include "player/stream/DecodePipeline.h"
#include "player/stream/PlatformVideoDecoder.h"
#include "player/stream/SoftwareDecoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

namespace player {
namespace VantelVideo {
namespace {

// Thread bodies run inside a heap frame: every test has a heap.
class DecoderSelectionTest : public player::testing::HeapFixture {};
class ListenerProxyTest : public player::testing::HeapFixture {};
class PipelineHostTest : public player::testing::HeapFixture {};
class DecodePipelineTest : public player::testing::HeapFixture {};
class SoftwareDecodersTest : public player::testing::HeapFixture {};

// Waits up to two seconds for the condition.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 400; ++i) {
        if (condition()) return true;
        usleep(5000);
    }
    return condition();
}

class RecordingListener : public DecoderEvents {
public:
    void decodeKindChanged(int32_t a, int32_t kind) override {
        std::lock_guard<std::mutex> hold(lock);
        kinds.emplace_back(a, kind);
    }
    void finished(int32_t kind) override {
        if (kind == kAudioKind) ++audioFinished;
        if (kind == kVideoKind) ++videoFinished;
    }
    void reinitRequired(int32_t kind, int32_t code) override {
        reinitKind = kind;
        reinitCode = code;
    }
    void backBufferSeek() override { ++backBufferSeeks; }
    std::mutex lock;
    std::vector<std::pair<int32_t, int32_t>> kinds;
    std::atomic<int32_t> audioFinished{0}, videoFinished{0}, reinitKind{0}, reinitCode{0}, backBufferSeeks{0};
};

// A platform decoder for codec 7 that the test scripts.
class ScriptedHardwareDecoder : public AtomicCountedComponent {
public:
    explicit ScriptedHardwareDecoder(const char* name, std::atomic<int32_t>* alive)
        : name_(name), alive_(alive) {
        ++*alive_;
    }
    ~ScriptedHardwareDecoder() override { --*alive_; }
    bool configure(const DecoderConfig& format, ComponentOpenInfo& info) override {
        listener = format.listener;
        std::strncpy(info.name, name_, sizeof info.name - 1);
        return true;
    }
    bool push(DecodeUnit* unit, int32_t) override {
        if (refuse) {
            if (listener) listener->reinitRequired(DecoderEvents::kVideoKind, 3);
            return false;
        }
        ++pushed;
        unit->release();
        return true;
    }
    void flushTo(int32_t) override {}
    DecoderEvents* listener = nullptr;
    std::atomic<bool> refuse{false};
    std::atomic<int32_t> pushed{0};

private:
    const char* name_;
    std::atomic<int32_t>* alive_;
};

class ScriptedHost : public PipelineHost {
public:
    explicit ScriptedHost(const char* name) : PipelineHost(nullptr, false, nullptr), name_(name) {}
    MediaComponent* platformDecoder(int32_t codec, int32_t audioCodec) override {
        if (codec != 7 || audioCodec != kNoCodec) return nullptr;
        last = new ScriptedHardwareDecoder(name_, &alive);
        return last;
    }
    std::atomic<int32_t> alive{0};
    ScriptedHardwareDecoder* last = nullptr;

private:
    const char* name_;
};

struct PipelineHandle {
    DecodePipeline* p = new DecodePipeline(nullptr);
    ~PipelineHandle() { p->release(); }
    DecodePipeline* operator->() { return p; }
};

DecoderConfig formatFor(int32_t video, int32_t audio, DecoderEvents* listener, PipelineHost* host) {
    DecoderConfig f;
    f.videoCodec = video;
    f.audioFormat = audio;
    f.listener = listener;
    f.host = host;
    f.queueLimitMs = 100;
    return f;
}

DecodeUnit* unitOf(int32_t kind, int32_t time, std::vector<uint8_t> bytes, int32_t frameClass = 0) {
    return DecodeUnit::copyOf(kind, time, bytes.data(), int32_t(bytes.size()), frameClass);
}

TEST_F(DecoderSelectionTest, TheTableRowsAndTheirChecks) {
    RecordingListener listener;
    {
        // No video: nothing selected, success.
        PipelineHandle p;
        ComponentOpenInfo info;
        EXPECT_TRUE(p->configure(formatFor(kNoCodec, kNoCodec, &listener, nullptr), info));
        EXPECT_EQ(p->videoDecoder(), nullptr);
    }
    {
        // AVC only has a hardware row.
        ScriptedHost host("Vendor");
        PipelineHandle p;
        ComponentOpenInfo info;
        DecoderConfig f = formatFor(7, kNoCodec, &listener, &host);
        f.softwareOnly = 1;
        EXPECT_FALSE(p->configure(f, info));
        EXPECT_EQ(host.last, nullptr);
    }
    {
        // A decoder naming the refused vendor is released under flag bit 0.
        ScriptedHost host("Broadcom VideoCore");
        PipelineHandle p;
        ComponentOpenInfo info;
        DecoderConfig f = formatFor(7, kNoCodec, &listener, &host);
        f.flags = DecoderConfig::kRefuseVendorFlag;
        EXPECT_FALSE(p->configure(f, info));
        EXPECT_NE(host.last, nullptr);
        EXPECT_EQ(host.alive.load(), 0);
        f.flags = 0;
        EXPECT_TRUE(p->configure(f, info));
        EXPECT_EQ(p->videoDecoder(), host.last);
        EXPECT_EQ(p->decoderRow(), 0);
    }
    {
        // VP6 from row 1; failing with code 3 walks rows 2 to 5 and the error
        // reaches the stream's listener.
        PipelineHost host(nullptr, false, nullptr);
        PipelineHandle p;
        ComponentOpenInfo info;
        ASSERT_TRUE(p->configure(formatFor(4, kNoCodec, &listener, &host), info));
        EXPECT_EQ(p->decoderRow(), 1);
        std::string text;
        EXPECT_TRUE(p->describe(text));
        EXPECT_EQ(text, "Software,VP6,On2,,");
        p->onVideoError(DecoderEvents::kVideoKind, 3);
        EXPECT_EQ(p->videoDecoder(), nullptr);
        EXPECT_EQ(listener.reinitKind.load(), 9);
        EXPECT_EQ(listener.reinitCode.load(), 3);
    }
}

TEST_F(DecoderSelectionTest, AFailingDecoderOnTheVideoThreadReachesTheListener) {
    RecordingListener listener;
    ScriptedHost host("Vendor");
    PipelineHandle p;
    ComponentOpenInfo info;
    ASSERT_TRUE(p->configure(formatFor(7, kNoCodec, &listener, &host), info));
    host.last->refuse = true;
    ASSERT_TRUE(p->push(unitOf(DecodeUnit::kVideo, 0, {0x17, 0x01, 0, 0, 0, 9}), 0));
    EXPECT_TRUE(eventually([&] { return listener.reinitCode.load() == 3; }));
    EXPECT_EQ(listener.reinitKind.load(), 9);
    EXPECT_EQ(listener.backBufferSeeks.load(), 0);
}

TEST_F(ListenerProxyTest, FinishedWaitsForTheEndAndKindPairsKeepTheLastValue) {
    RecordingListener listener;
    PipelineHandle p;
    ComponentOpenInfo info;
    ASSERT_TRUE(p->configure(formatFor(kNoCodec, kNoCodec, &listener, nullptr), info));
    p->proxy().finished(DecoderEvents::kVideoKind);
    EXPECT_EQ(listener.videoFinished.load(), 0);
    p->proxy().decodeKindChanged(640, 1);
    p->proxy().decodeKindChanged(0, 2);
    ASSERT_EQ(listener.kinds.size(), 2u);
    EXPECT_EQ(listener.kinds[1], std::make_pair(640, 2));
    // A reported failure is stored, not forwarded.
    p->proxy().reinitRequired(DecoderEvents::kAudioKind, 5);
    EXPECT_EQ(p->proxy().audioError.load(), 5);
    EXPECT_EQ(listener.reinitCode.load(), 0);
    p->endOfStream();
    p->proxy().finished(DecoderEvents::kVideoKind);
    EXPECT_EQ(listener.videoFinished.load(), 1);
}

class RecordingDisplay : public VideoDisplayContext {
public:
    int32_t kind() const override { return 2; }
    VideoSurface* createRgbSurface(int32_t, int32_t, uint32_t) override { return nullptr; }
    VideoSurface* createYuvSurface(int32_t, int32_t, uint32_t) override { return nullptr; }
    VideoTexture* createYuvTexture() override {
        ++textures;
        return nullptr;
    }
    HardwareVideoDecoder* stageVideoDecoder(int32_t, int32_t) override { return nullptr; }
    HardwareVideoDecoder* hardwareDecoder(int32_t codec, int32_t) override {
        asked.push_back(codec);
        return nullptr;
    }
    int32_t textures = 0;
    std::vector<int32_t> asked;
};

// A display that offers the platform's H.264 decoder, as the GL contexts do.
class PlatformDisplay : public RecordingDisplay {
public:
    HardwareVideoDecoder* hardwareDecoder(int32_t codec, int32_t flag) override {
        RecordingDisplay::hardwareDecoder(codec, flag);
        return codec == PlatformVideoSession::kCodec ? new PlatformVideoSession() : nullptr;
    }
};

// A display whose YUV textures count their deletion.
class TextureDisplay : public RecordingDisplay {
public:
    class Texture : public VideoTexture {
    public:
        explicit Texture(int32_t* deleted) : deleted_(deleted) {}
        ~Texture() override { ++*deleted_; }
        int32_t width() const override { return w; }
        int32_t height() const override { return h; }
        bool resize(int32_t width, int32_t height) override {
            w = width;
            h = height;
            return width <= 4096;
        }
        void uploadColourMatrix(const float*, float, int32_t) override {}
        bool uploadPlanes(const uint8_t* const*, const int32_t*, int32_t, int32_t) override { return takes; }
        int32_t w = 0, h = 0;
        bool takes = true;

    private:
        int32_t* deleted_;
    };
    VideoTexture* createYuvTexture() override {
        ++textures;
        return new Texture(&deleted);
    }
    int32_t deleted = 0;
};

TEST_F(PipelineHostTest, FrameTexturesAreLentUntilTheFrameAndEveryOtherHolderGiveThemBack) {
    TextureDisplay display, other;
    // Unaccelerated, or without a display: frames go through frame buffers.
    EXPECT_EQ(PipelineHost(nullptr, false, &display).textureFor(160, 120), nullptr);
    EXPECT_EQ(PipelineHost(nullptr, true, nullptr).textureFor(160, 120), nullptr);
    EXPECT_EQ(display.textures, 0);

    PipelineHost host(nullptr, true, &display);
    EXPECT_EQ(host.textureFor(0, 120), nullptr);
    EXPECT_EQ(host.textureFor(8192, 120), nullptr); // the display cannot size it
    EXPECT_EQ(display.deleted, 1);
    VideoTexture* a = host.textureFor(160, 120);
    VideoTexture* b = host.textureFor(160, 120);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(host.holdsResources());
    // A returned texture is lent again, at the size asked; one a plane still
    // holds is not.
    DecodedFrame frame;
    frame.texture = a;
    host.returnFrame(frame);
    EXPECT_TRUE(frame.empty());
    b->addRef();
    frame.texture = b;
    host.returnFrame(frame);
    EXPECT_EQ(host.textureFor(80, 60), a);
    EXPECT_EQ(a->width(), 80);
    VideoTexture* c = host.textureFor(160, 120);
    EXPECT_NE(c, b);
    EXPECT_EQ(display.textures, 4);
    // At most kMaxTextures at once, held or lent.
    for (int32_t i = 3; i < PipelineHost::kMaxTextures; ++i) EXPECT_NE(host.textureFor(16, 16), nullptr);
    EXPECT_EQ(host.textureFor(16, 16), nullptr);
    EXPECT_EQ(host.texturedFrames(), uint32_t(PipelineHost::kMaxTextures + 1));

    // Another display: the old one's free textures are not lent again but
    // dropped to make room.
    host.setDisplay(&other);
    frame.texture = c;
    host.returnFrame(frame);
    const int32_t deletedBefore = display.deleted;
    VideoTexture* d = host.textureFor(16, 16);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(other.textures, 1);
    EXPECT_EQ(display.deleted, deletedBefore + 1);

    // A reset drops the host's references: the plane's keeps b alive.
    host.reset();
    EXPECT_FALSE(host.holdsResources());
    EXPECT_EQ(display.deleted, display.textures - 1);
    EXPECT_EQ(other.deleted, 1);
    EXPECT_EQ(b->width(), 160);
    b->dropRef();
    EXPECT_EQ(display.deleted, display.textures);
}

// A decoded picture goes into a lent texture; one the texture refuses goes
// into a frame buffer, and the texture is lent again.
TEST_F(PipelineHostTest, APictureATextureRefusesGoesIntoAFrameBufferAndTheTextureBack) {
    TextureDisplay display;
    PipelineHost host(nullptr, true, &display);
    std::vector<uint8_t> y(16 * 16, 50), chroma(8 * 8, 128);
    const uint8_t* planes[4] = {y.data(), chroma.data(), chroma.data(), nullptr};
    VideoDecoderHandle decoded;
    decoded.width = decoded.height = 16;
    decoded.planes = planes;
    decoded.yStride = 16;
    decoded.chromaStride = 8;
    DecodedFrame textured;
    ASSERT_TRUE(outputFrame(textured, &decoded, &host, 0, 0, true));
    auto* texture = static_cast<TextureDisplay::Texture*>(textured.texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(textured.buffer, nullptr);
    host.returnFrame(textured);
    texture->takes = false;
    DecodedFrame buffered;
    ASSERT_TRUE(outputFrame(buffered, &decoded, &host, 0, 0, true));
    EXPECT_EQ(buffered.texture, nullptr);
    ASSERT_NE(buffered.buffer, nullptr);
    EXPECT_EQ(buffered.buffer->plane(0)[0], 50);
    host.returnFrame(buffered);
    EXPECT_EQ(host.textureFor(16, 16), texture);
    EXPECT_EQ(display.textures, 1);
}

TEST_F(PipelineHostTest, ThePlatformDecoderComponentTakesOnlyAvcAndSurvivesBadUnits) {
    PlatformDisplay display;
    PipelineHost host(nullptr, true, &display);
    EXPECT_EQ(host.platformDecoder(7, 0x20), nullptr);
    EXPECT_TRUE(display.asked.empty());
    MediaComponent* component = host.platformDecoder(7, kNoCodec);
    ASSERT_NE(component, nullptr);
    auto* decoder = dynamic_cast<PlatformVideoDecoder*>(component);
    ASSERT_NE(decoder, nullptr);
    DecoderConfig config;
    config.host = &host;
    ComponentOpenInfo info;
    config.videoCodec = 2;
    EXPECT_FALSE(component->configure(config, info));
    config.videoCodec = 7;
    ASSERT_TRUE(component->configure(config, info));
    EXPECT_STREQ(info.name, "Hardware,H.264,Platform,,");
    std::string described;
    EXPECT_TRUE(component->describe(described));
    EXPECT_EQ(described, info.name);
    // A coded unit before any sequence header, a sequence header that is
    // no configuration record, a truncated one, a unit of another codec and
    // a one-byte unit: each is taken (the stream goes on) and none makes a
    // picture or crashes.
    const std::vector<std::vector<uint8_t>> units = {
        {0x17, 0x01, 0, 0, 0, 0, 0, 0, 5, 0x65, 0x88, 0x84, 0x00, 0x33},
        {0x17, 0x00, 0, 0, 0, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42},
        {0x17, 0x00, 0, 0, 0, 0x01, 0x64},
        {0x12, 0x01, 0, 0, 0, 0, 0, 0, 1, 0},
        {0x17},
        {0x27, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x41},
        {0x17, 0x02, 0, 0, 0},
    };
    for (const auto& bytes : units) {
        DecodeUnit* unit = DecodeUnit::copyOf(DecodeUnit::kVideo, 40, bytes.data(), int32_t(bytes.size()));
        EXPECT_TRUE(component->push(unit, 0));
    }
    DecodedFrame frame;
    EXPECT_FALSE(component->getFrame(1000, frame, true));
    EXPECT_EQ(decoder->decodedCount(), 0);
    EXPECT_EQ(decoder->failedUnits(), 6);
    component->endOfStream();
    EXPECT_FALSE(component->getFrame(1000, frame, true));
    component->release();
    EXPECT_EQ(display.asked, std::vector<int32_t>{7});
}

TEST_F(PipelineHostTest, PlatformDecodersRenderObjectsFrameObjectsAndThePlaceholder) {
    RecordingDisplay display;
    PipelineHost host(nullptr, false, &display);
    for (auto [codec, audio] : {std::pair{7, 0x20}, {4, kNoCodec}, {2, kNoCodec}, {7, kNoCodec}})
        EXPECT_EQ(host.platformDecoder(codec, audio), nullptr);
    EXPECT_EQ(display.asked, std::vector<int32_t>{7});
    // Unaccelerated: no render object is ever made.
    EXPECT_EQ(host.currentRenderObject(), nullptr);
    EXPECT_EQ(host.renderFrame(), nullptr);
    EXPECT_EQ(display.textures, 0);
    EXPECT_FALSE(host.holdsResources());
    // Frame objects are recycled newest first.
    YuvFrameBuffer* a = host.acquireFrameObject();
    YuvFrameBuffer* b = host.acquireFrameObject();
    host.recycleFrameObject(a);
    host.recycleFrameObject(b);
    EXPECT_EQ(host.acquireFrameObject(), b);
    EXPECT_EQ(host.acquireFrameObject(), a);
    DecodedFrame frame;
    frame.buffer = a;
    host.returnFrame(frame);
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(host.pooledFrames(), 1u);
    host.reset();
    EXPECT_EQ(host.pooledFrames(), 0u);
    delete b;

    auto* placeholder = new PlaceholderDecoder();
    DecoderConfig f;
    ComponentOpenInfo info;
    MediaCapabilities caps;
    EXPECT_TRUE(placeholder->queryCapabilities(0, caps));
    EXPECT_FALSE(placeholder->configure(f, info));
    EXPECT_FALSE(placeholder->push(nullptr, 0));
    EXPECT_TRUE(placeholder->resumeOutput());
    placeholder->release();
}

TEST_F(DecodePipelineTest, CapabilityListsInTheirOrder) {
    PipelineHandle p;
    int32_t video[16], audio[4];
    MediaCapabilities caps{video, 16, 0, audio, 4, 0, 0};
    EXPECT_TRUE(p->queryCapabilities(0, caps));
    EXPECT_EQ(caps.videoCount, 6);
    EXPECT_EQ(std::vector<int32_t>(video, video + 6), (std::vector<int32_t>{4, 5, 2, kNoCodec, 3, 6}));
    // Only the capacity is copied, the whole count is told.
    EXPECT_EQ(caps.audioCount, 13);
    EXPECT_EQ(std::vector<int32_t>(audio, audio + 4), (std::vector<int32_t>{0x20, 0xE0, 0xA0, 0x60}));
}

// 1,024 frames of 44.1 kHz stereo 16-bit PCM: 23 ms.
DecodeUnit* pcmUnit(int32_t time, uint8_t fill = 1) {
    std::vector<uint8_t> bytes(4097, fill);
    bytes[0] = 0x3F;
    return unitOf(DecodeUnit::kAudio, time, bytes);
}

ComponentOpenInfo pcmInfo() {
    ComponentOpenInfo info;
    info.sampleRate = 44100;
    info.channels = 2;
    info.bytesPerSample = 2;
    return info;
}

TEST_F(DecodePipelineTest, TheAudioQueueHoldsTheLookaheadAndTakesMoreAfterADecode) {
    RecordingListener listener;
    PipelineHandle p;
    ComponentOpenInfo info = pcmInfo();
    ASSERT_TRUE(p->configure(formatFor(kNoCodec, 0x30, &listener, nullptr), info));
    EXPECT_EQ(p->lookahead(), 100);
    // The ring fills first; then the queue grows until it spans 100 ms.
    int32_t t = 0;
    DecodeUnit* refused = nullptr;
    for (int i = 0; i < 40 && !refused; ++i, t += 23) {
        DecodeUnit* u = pcmUnit(t);
        if (!p->push(u, 0)) refused = u;
        usleep(40000);
    }
    ASSERT_NE(refused, nullptr);
    EXPECT_GE(p->audioQueue().span(), 100);
    EXPECT_LT(p->audioQueue().span(), 100 + 23);
    // The mixer takes audio, the thread decodes one more, the sample is taken.
    std::vector<uint8_t> out(8192);
    AudioReadRequest request{out.data(), int32_t(out.size()), 0, 0};
    ASSERT_TRUE(p->pullAudio(request));
    EXPECT_EQ(request.timeMs, 0);
    EXPECT_TRUE(eventually([&] { return p->push(refused, 0); }));
}

TEST_F(DecodePipelineTest, EndOfStreamDrainsEachDecoderOnce) {
    RecordingListener listener;
    PipelineHost host(nullptr, false, nullptr);
    PipelineHandle p;
    ComponentOpenInfo info = pcmInfo();
    ASSERT_TRUE(p->configure(formatFor(2, 0x30, &listener, &host), info));
    p->endOfStream();
    EXPECT_TRUE(eventually([&] { return listener.audioFinished == 1 && listener.videoFinished == 1; }));
    usleep(100000);
    EXPECT_EQ(listener.audioFinished.load(), 1);
    EXPECT_EQ(listener.videoFinished.load(), 1);
    // An AAC audio track cannot be switched to.
    DecoderConfig aac = formatFor(2, 0xA0, &listener, &host);
    EXPECT_FALSE(p->canSwitchTo(aac, info));
}

TEST_F(DecodePipelineTest, TheAvcConfigurationIsKeptOnlyFromWholeRecords) {
    RecordingListener listener;
    ScriptedHost host("Vendor");
    PipelineHandle p;
    ComponentOpenInfo info;
    ASSERT_TRUE(p->configure(formatFor(7, kNoCodec, &listener, &host), info));
    ASSERT_TRUE(p->push(unitOf(DecodeUnit::kVideo, 0, {0x17, 0x00, 0, 0, 0, 1}, 4), 0));
    ASSERT_TRUE(eventually([&] { return host.last->pushed == 1; }));
    DecodeUnit* saved = p->savedAvcConfig();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->timeMs, 0);
    ASSERT_TRUE(p->push(unitOf(DecodeUnit::kVideo, 40, {0x17}), 0));
    ASSERT_TRUE(p->push(unitOf(DecodeUnit::kVideo, 80, {0x17, 0x01, 0, 0, 0}), 0));
    ASSERT_TRUE(eventually([&] { return host.last->pushed == 3; }));
    EXPECT_EQ(p->savedAvcConfig(), saved);
}

// ---- streams from libavcodec's encoders ----

struct Encoder {
    AVCodecContext* c = nullptr;
    AVFrame* f = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    Encoder(AVCodecID id, int w, int h, AVPixelFormat fmt, int gop = 5) {
        const AVCodec* codec = avcodec_find_encoder(id);
        EXPECT_NE(codec, nullptr);
        c = avcodec_alloc_context3(codec);
        c->width = w;
        c->height = h;
        c->pix_fmt = fmt;
        c->time_base = {1, 25};
        c->gop_size = gop;
        c->max_b_frames = 0;
        c->bit_rate = 400000;
        EXPECT_EQ(avcodec_open2(c, codec, nullptr), 0);
        f->format = fmt;
        f->width = w;
        f->height = h;
        av_frame_get_buffer(f, 0);
    }
    ~Encoder() {
        av_frame_free(&f);
        av_packet_free(&pkt);
        avcodec_free_context(&c);
    }
    std::vector<std::vector<uint8_t>> encode(int frames, const std::function<void(AVFrame*, int)>& paint) {
        std::vector<std::vector<uint8_t>> out;
        for (int n = 0; n <= frames; ++n) {
            if (n < frames) {
                av_frame_make_writable(f);
                paint(f, n);
                f->pts = n;
            }
            avcodec_send_frame(c, n < frames ? f : nullptr);
            while (avcodec_receive_packet(c, pkt) == 0) {
                out.emplace_back(pkt->data, pkt->data + pkt->size);
                keys.push_back(pkt->flags & AV_PKT_FLAG_KEY);
                av_packet_unref(pkt);
            }
        }
        return out;
    }
    std::vector<bool> keys;
};

struct Decoder {
    AVCodecContext* c;
    AVFrame* f = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    explicit Decoder(AVCodecID id) {
        const AVCodec* codec = avcodec_find_decoder(id);
        c = avcodec_alloc_context3(codec);
        c->thread_count = 1;
        avcodec_open2(c, codec, nullptr);
    }
    ~Decoder() {
        av_frame_free(&f);
        av_packet_free(&pkt);
        avcodec_free_context(&c);
    }
    const AVFrame* decode(const std::vector<uint8_t>& data, bool key = true) {
        av_new_packet(pkt, int(data.size()));
        std::memcpy(pkt->data, data.data(), data.size());
        if (key) pkt->flags |= AV_PKT_FLAG_KEY;
        avcodec_send_packet(c, pkt);
        av_packet_unref(pkt);
        av_frame_unref(f);
        return avcodec_receive_frame(c, f) == 0 ? f : nullptr;
    }
};

void paintYuv(AVFrame* f, int n) {
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x) f->data[0][y * f->linesize[0] + x] = uint8_t(x * 3 + y + n * 7);
    for (int y = 0; y < f->height / 2; ++y)
        for (int x = 0; x < f->width / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = uint8_t(100 + x + n);
            f->data[2][y * f->linesize[2] + x] = uint8_t(150 - y + n);
        }
}

// A screen recording in colours of the default palette (so the second
// version's hybrid blocks code them as palette indices): a moving box over
// a pattern that stays.
void paintBgr(AVFrame* f, int n) {
    static const uint32_t colours[16] = {0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF,
                                         0x330000, 0x660000, 0x990000, 0xCC0000, 0xFF0000, 0x003300,
                                         0x006600, 0x009900, 0x00CC00, 0x00FF00};
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x) {
            uint8_t* p = f->data[0] + y * f->linesize[0] + x * 3;
            const bool box = x >= n * 9 % f->width && x < n * 9 % f->width + 40 && y >= 20 && y < 60;
            const uint32_t rgb = box ? 0x0000FF : colours[(x / 5 + y / 7) % 16];
            p[0] = uint8_t(rgb);
            p[1] = uint8_t(rgb >> 8);
            p[2] = uint8_t(rgb >> 16);
        }
}

// Any colours: the second version's hybrid blocks code most of them in 15
// bits, which this decoder widens by 8 and libavcodec by repeating the top
// bits (up to 7 apart a channel).
void paintGradient(AVFrame* f, int n) {
    for (int y = 0; y < f->height; ++y) {
        uint8_t* row = f->data[0] + y * f->linesize[0];
        for (int x = 0; x < f->width; ++x) {
            const bool box = x >= n * 16 && x < n * 16 + 200 && y >= 100 && y < 300;
            row[x * 3] = box ? 40 : uint8_t(x / 5);
            row[x * 3 + 1] = box ? 220 : uint8_t(y / 3);
            row[x * 3 + 2] = box ? 90 : uint8_t((x + y) / 8);
        }
    }
}

// Takes frames as a display does: each one checked, then given back.
using FrameCheck = std::function<void(DecodedFrame&)>;

bool takeOne(DecodePipeline* p, const FrameCheck& check, size_t* taken) {
    DecodedFrame frame;
    if (!p->getFrame(0x7FFFFFFF, frame, true)) return false;
    check(frame);
    p->releaseFrame(frame);
    ++*taken;
    return true;
}

// Pushes the unit, taking every frame the pipeline hands out meanwhile.
void feed(DecodePipeline* p, DecodeUnit* u, const FrameCheck& check, size_t* taken) {
    while (!p->push(u, 0))
        if (!takeOne(p, check, taken)) usleep(1000);
}

void drain(DecodePipeline* p, size_t want, const FrameCheck& check, size_t* taken) {
    eventually([&] {
        takeOne(p, check, taken);
        return *taken >= want;
    });
}

TEST_F(SoftwareDecodersTest, SparkThroughThePipelineEqualsLibavcodec) {
    const int w = 176, h = 144;
    Encoder encoder(AVCodecID(hostcodeckits::kSparkCodecNumber), w, h, AV_PIX_FMT_YUV420P);
    const auto packets = encoder.encode(12, paintYuv);
    ASSERT_EQ(packets.size(), 12u);
    RecordingListener listener;
    PipelineHost host(nullptr, false, nullptr);
    PipelineHandle p;
    ComponentOpenInfo info;
    DecoderConfig f = formatFor(2, kNoCodec, &listener, &host);
    f.queueLimitMs = 0;
    ASSERT_TRUE(p->configure(f, info));
    std::string text;
    EXPECT_TRUE(p->describe(text));
    EXPECT_EQ(text, "Software,Sorenson,Sorenson,,");
    Decoder reference(AVCodecID(hostcodeckits::kSparkCodecNumber));
    size_t taken = 0;
    const FrameCheck check = [&](DecodedFrame& frame) {
        const AVFrame* r = reference.decode(packets[taken]);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(frame.timeMs, int32_t(taken) * 40);
        ASSERT_NE(frame.buffer, nullptr);
        ASSERT_EQ(frame.width, w);
        ASSERT_EQ(frame.height, h);
        for (int plane = 0; plane < 3; ++plane) {
            const int pw = plane ? w / 2 : w, ph = plane ? h / 2 : h;
            for (int y = 0; y < ph; ++y)
                ASSERT_EQ(std::memcmp(frame.buffer->plane(plane) + y * frame.buffer->stride(plane),
                                      r->data[plane] + y * r->linesize[plane], size_t(pw)),
                          0)
                    << "frame " << taken << " plane " << plane << " row " << y;
        }
    };
    for (size_t i = 0; i < packets.size(); ++i) {
        std::vector<uint8_t> bytes{uint8_t(i % 5 ? 0x22 : 0x12)};
        bytes.insert(bytes.end(), packets[i].begin(), packets[i].end());
        feed(p.p, unitOf(DecodeUnit::kVideo, int32_t(i) * 40, bytes, i % 5 ? 2 : 1), check, &taken);
    }
    drain(p.p, packets.size(), check, &taken);
    EXPECT_EQ(taken, packets.size());
}

TEST_F(SoftwareDecodersTest, ScreenVideoBothVersionsMatchLibavcodec) {
    struct Case {
        int codec;
        AVCodecID id;
        int w, h, frames, gop, tolerance;
        void (*paint)(AVFrame*, int);
    };
    // The long second-version stream has inter frames with plain blocks
    // that later blocks prime against the key frame's contents.
    for (auto [codec, id, w, h, frames, gop, tolerance, paint] :
         {Case{3, AV_CODEC_ID_FLASHSV, 160, 96, 8, 5, 0, paintBgr},
          Case{6, AV_CODEC_ID_FLASHSV2, 160, 96, 8, 5, 0, paintBgr},
          Case{6, AV_CODEC_ID_FLASHSV2, 1280, 720, 45, 25, 7, paintGradient}}) {
        Encoder encoder(id, w, h, AV_PIX_FMT_BGR24, gop);
        const auto packets = encoder.encode(frames, paint);
        ASSERT_EQ(packets.size(), size_t(frames));
        RecordingListener listener;
        PipelineHost host(nullptr, false, nullptr);
        PipelineHandle p;
        ComponentOpenInfo info;
        DecoderConfig f = formatFor(codec, kNoCodec, &listener, &host);
        f.queueLimitMs = 0;
        ASSERT_TRUE(p->configure(f, info));
        Decoder reference(id);
        size_t taken = 0;
        const FrameCheck check = [&](DecodedFrame& frame) {
            const AVFrame* r = reference.decode(packets[taken], encoder.keys[taken]);
            ASSERT_NE(r, nullptr);
            ASSERT_NE(frame.surface, nullptr);
            auto* surface = static_cast<PixelSurface*>(frame.surface);
            ASSERT_EQ(surface->width, w);
            ASSERT_EQ(surface->height, h);
            int32_t mismatches = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* q = r->data[0] + y * r->linesize[0] + x * 3;
                    const uint32_t got = surface->row(y)[x];
                    bool near = got >> 24 == 0xFF;
                    for (int c = 0; c < 3; ++c)
                        near &= std::abs(int((got >> (8 * c)) & 0xFF) - q[c]) <= tolerance;
                    mismatches += !near;
                }
            EXPECT_EQ(mismatches, 0) << "codec " << codec << " frame " << taken;
        };
        for (size_t i = 0; i < packets.size(); ++i) {
            std::vector<uint8_t> bytes{uint8_t((encoder.keys[i] ? 0x10 : 0x20) | codec)};
            bytes.insert(bytes.end(), packets[i].begin(), packets[i].end());
            feed(p.p, unitOf(DecodeUnit::kVideo, int32_t(i) * 40, bytes), check, &taken);
        }
        drain(p.p, packets.size(), check, &taken);
        EXPECT_EQ(taken, packets.size()) << codec;
    }
}

TEST_F(DecodePipelineTest, AFlushKeepsAPendingFormatChangeAndRestartsAtItsTime) {
    const auto spark =
        Encoder(AVCodecID(hostcodeckits::kSparkCodecNumber), 64, 48, AV_PIX_FMT_YUV420P).encode(4, paintYuv);
    Encoder screen(AV_CODEC_ID_FLASHSV, 64, 48, AV_PIX_FMT_BGR24);
    const auto screenPackets = screen.encode(1, paintBgr);
    RecordingListener listener;
    PipelineHost host(nullptr, false, nullptr);
    PipelineHandle p;
    ComponentOpenInfo info;
    DecoderConfig f = formatFor(2, kNoCodec, &listener, &host);
    f.queueLimitMs = 0;
    ASSERT_TRUE(p->configure(f, info));
    // Nobody takes frames: the pool and the decoder fill, the rest waits.
    for (size_t i = 0; i < spark.size(); ++i) {
        std::vector<uint8_t> bytes{uint8_t(i ? 0x22 : 0x12)};
        bytes.insert(bytes.end(), spark[i].begin(), spark[i].end());
        ASSERT_TRUE(p->push(unitOf(DecodeUnit::kVideo, int32_t(i) * 40, bytes, i ? 2 : 1), 0));
    }
    DecodeUnit* change = unitOf(DecodeUnit::kVideoFormat, 160, {});
    change->codecClass = 3;
    ASSERT_TRUE(p->push(change, 0));
    ASSERT_TRUE(eventually([&] { return !p->awaitingFirstFrame(); }));
    EXPECT_FALSE(p->videoQueue().empty());
    p->flushTo(5000);
    EXPECT_EQ(p->currentTime(), 5000);
    EXPECT_TRUE(p->awaitingFirstFrame());
    // The change survived the flush: the screen video row takes over.
    ASSERT_TRUE(eventually([&] { return p->decoderRow() == 4; }));
    std::vector<uint8_t> bytes{0x13};
    bytes.insert(bytes.end(), screenPackets[0].begin(), screenPackets[0].end());
    ASSERT_TRUE(p->push(unitOf(DecodeUnit::kVideo, 5000, bytes, 1), 0));
    DecodedFrame frame;
    ASSERT_TRUE(eventually([&] { return p->getFrame(5000, frame, false); }));
    EXPECT_EQ(frame.timeMs, 5000);
    EXPECT_NE(frame.surface, nullptr);
    EXPECT_FALSE(p->awaitingFirstFrame());
    p->releaseFrame(frame);
}

// The stream's side pushing and flushing, the display taking and giving
// back frames and the mixer pulling sound, all at once (run under
// ThreadSanitizer too).
TEST_F(DecodePipelineTest, DecodeFlushAndReleaseRaceCleanly) {
    const auto spark = Encoder(AVCodecID(hostcodeckits::kSparkCodecNumber), 64, 48, AV_PIX_FMT_YUV420P, 5)
                           .encode(10, paintYuv);
    RecordingListener listener;
    PipelineHost host(nullptr, false, nullptr);
    PipelineHandle p;
    ComponentOpenInfo info = pcmInfo();
    ASSERT_TRUE(p->configure(formatFor(2, 0x30, &listener, &host), info));
    std::atomic<bool> done{false};
    std::atomic<int32_t> shown{0}, pulled{0};
    std::thread display([&] {
        while (!done) {
            DecodedFrame frame;
            if (p->getFrame(0x7FFFFFFF, frame, true)) {
                ++shown;
                p->releaseFrame(frame);
            } else {
                usleep(500);
            }
        }
    });
    std::thread mixer([&] {
        std::vector<uint8_t> out(4096);
        while (!done) {
            AudioReadRequest request{out.data(), int32_t(out.size()), 0, 0};
            if (p->pullAudio(request)) pulled += request.bytesRead;
            usleep(500);
        }
    });
    int32_t t = 0;
    for (int round = 0; round < 8; ++round) {
        for (size_t i = 0; i < spark.size(); ++i, t += 40) {
            std::vector<uint8_t> bytes{uint8_t(i % 5 ? 0x22 : 0x12)};
            bytes.insert(bytes.end(), spark[i].begin(), spark[i].end());
            // A unit still refused after 100 ms stays the caller's.
            for (DecodeUnit* u : {unitOf(DecodeUnit::kVideo, t, bytes, i % 5 ? 2 : 1), pcmUnit(t)}) {
                bool taken = false;
                for (int tries = 0; tries < 200 && !(taken = p->push(u, 0)); ++tries) usleep(500);
                if (!taken) u->release();
            }
        }
        p->flushTo(t);
        p->setDeblocking(round % 3 * 2);
    }
    EXPECT_TRUE(eventually([&] { return shown > 0 && pulled > 0; }));
    done = true;
    display.join();
    mixer.join();
}

TEST_F(SoftwareDecodersTest, ScreenVideoHeaderAndGrid) {
    PipelineHost host(nullptr, false, nullptr);
    ScreenVideoDecoder decoder(nullptr);
    DecoderConfig f = formatFor(3, kNoCodec, nullptr, &host);
    ComponentOpenInfo info;
    ASSERT_TRUE(decoder.configure(f, info));
    DecodedFrame frame;
    DecodeUnit* six = unitOf(DecodeUnit::kVideo, 0, {0x13, 0x32, 0x80, 0x31, 0xE0, 0x00});
    EXPECT_FALSE(decoder.decodeSample(six, frame));
    six->release();
    // 640 x 480 in 64 x 64 blocks: 10 x 8, the top row 32 high; every
    // block unchanged renders opaque black.
    std::vector<uint8_t> packet{0x13, 0x32, 0x80, 0x31, 0xE0};
    packet.resize(packet.size() + 80 * 2, 0);
    DecodeUnit* u = unitOf(DecodeUnit::kVideo, 0, packet);
    ASSERT_TRUE(decoder.decodeSample(u, frame));
    u->release();
    EXPECT_EQ(decoder.grid().columns(), 10);
    EXPECT_EQ(decoder.grid().rows(), 8);
    EXPECT_EQ(decoder.grid().block(9, 7).height, 32);
    EXPECT_EQ(decoder.grid().block(9, 7).width, 64);
    ASSERT_NE(frame.surface, nullptr);
    EXPECT_EQ(static_cast<PixelSurface*>(frame.surface)->row(479)[639], 0xFF000000u);
    host.returnFrame(frame);
    // Hybrid colours: a palette index, and a 15-bit colour at five bits a
    // channel times 8.
    ScreenVideoGrid grid;
    const uint8_t hybrid[] = {0x05, 0x85, 0x20};
    uint8_t bgr[6];
    EXPECT_EQ(grid.expandHybrid(hybrid, 3, bgr, 6, 2), 6);
    EXPECT_EQ(std::vector<uint8_t>(bgr, bgr + 6), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0, 72, 8}));
    EXPECT_EQ(grid.expandHybrid(hybrid, 3, bgr, 4, 2), 0);
    // A block list that runs past the packet fails.
    packet.resize(packet.size() - 1);
    u = unitOf(DecodeUnit::kVideo, 40, packet);
    EXPECT_FALSE(decoder.decodeSample(u, frame));
    u->release();
}

TEST_F(SoftwareDecodersTest, APushWhileAFrameWaitsIsRefusedAndTheSampleStaysWithTheCaller) {
    const auto packets =
        Encoder(AVCodecID(hostcodeckits::kSparkCodecNumber), 64, 48, AV_PIX_FMT_YUV420P).encode(2, paintYuv);
    ASSERT_EQ(packets.size(), 2u);
    PipelineHost host(nullptr, false, nullptr);
    auto* decoder = new SparkDecoder(nullptr);
    ComponentOpenInfo info;
    ASSERT_TRUE(decoder->configure(formatFor(2, kNoCodec, nullptr, &host), info));
    std::vector<DecodeUnit*> units;
    for (size_t i = 0; i < 2; ++i) {
        std::vector<uint8_t> bytes{uint8_t(i ? 0x22 : 0x12)};
        bytes.insert(bytes.end(), packets[i].begin(), packets[i].end());
        units.push_back(unitOf(DecodeUnit::kVideo, int32_t(i) * 40, bytes));
    }
    ASSERT_TRUE(decoder->push(units[0], 0));
    units[1]->addRef();
    EXPECT_FALSE(decoder->push(units[1], 0));
    EXPECT_EQ(units[1]->refCount.load(), 2);
    DecodedFrame frame;
    ASSERT_TRUE(decoder->getFrame(0, frame, false));
    EXPECT_EQ(frame.width, 64);
    decoder->releaseFrame(frame);
    EXPECT_TRUE(decoder->push(units[1], 0));
    EXPECT_EQ(units[1]->refCount.load(), 1);
    units[1]->release();
    decoder->release();
}

// ---- audio ----

// Pulls everything the pipeline decodes, until nothing came for 300 ms.
std::vector<uint8_t> pullAll(DecodePipeline* p, std::vector<int32_t>* times = nullptr) {
    std::vector<uint8_t> out;
    uint8_t buffer[4096];
    auto last = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(300)) {
        AudioReadRequest request{buffer, int32_t(sizeof buffer), 0, 0};
        if (p->pullAudio(request)) {
            out.insert(out.end(), buffer, buffer + request.bytesRead);
            if (times) times->push_back(request.timeMs);
            last = std::chrono::steady_clock::now();
        } else {
            usleep(2000);
        }
    }
    return out;
}

TEST_F(SoftwareDecodersTest, AG711PacketOf640SamplesGives882FramesAt11025Hz) {
    RecordingListener listener;
    PipelineHandle p;
    ComponentOpenInfo info;
    info.sampleRate = 5512;
    info.channels = 1;
    info.bytesPerSample = 2;
    ASSERT_TRUE(p->configure(formatFor(kNoCodec, 0x70, &listener, nullptr), info));
    EXPECT_EQ(info.sampleRate, 11025);
    EXPECT_EQ(info.resampleFlag, 1);
    std::vector<uint8_t> bytes(641, 0xD5);
    bytes[0] = 0x72;
    ASSERT_TRUE(p->push(unitOf(DecodeUnit::kAudio, 0, bytes), 0));
    EXPECT_EQ(pullAll(p.p).size(), 882u * 2);
}

TEST_F(SoftwareDecodersTest, OutsideLengthsAreCheckedBeforeUse) {
    PipelineHost host(nullptr, false, nullptr);
    // A VP6 alpha offset past the sample: no frame.
    auto* vp6 = new Vp6Decoder(nullptr);
    ComponentOpenInfo info;
    ASSERT_TRUE(vp6->configure(formatFor(5, kNoCodec, nullptr, &host), info));
    for (auto bytes : {std::vector<uint8_t>{0x15, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
                       std::vector<uint8_t>{0x15, 0x00}, std::vector<uint8_t>{0x15}}) {
        DecodeUnit* u = unitOf(DecodeUnit::kVideo, 0, bytes, 1);
        ASSERT_TRUE(vp6->push(u, 0));
        EXPECT_FALSE(vp6->frameReady());
    }
    EXPECT_EQ(vp6->decodedCount(), 0);
    vp6->release();
    // A Nellymoser packet whose samples do not fit the work buffer is
    // dropped; the next one decodes.
    AudioDecoder nelly(nullptr);
    ComponentOpenInfo audio;
    audio.sampleRate = 22050;
    audio.channels = 1;
    audio.bytesPerSample = 2;
    ASSERT_TRUE(nelly.configure(formatFor(kNoCodec, 0x60, nullptr, nullptr), audio));
    std::vector<uint8_t> big(1 + 1100, 0x11);
    big[0] = 0x6A;
    ASSERT_TRUE(nelly.push(unitOf(DecodeUnit::kAudio, 0, big), 0));
    std::vector<uint8_t> out(8192);
    AudioReadRequest request{out.data(), int32_t(out.size()), 0, 0};
    EXPECT_FALSE(nelly.pullAudio(request));
    EXPECT_FALSE(nelly.busy());
    std::vector<uint8_t> small(1 + 64, 0x11);
    small[0] = 0x6A;
    ASSERT_TRUE(nelly.push(unitOf(DecodeUnit::kAudio, 23, small), 0));
    EXPECT_TRUE(nelly.pullAudio(request));
    EXPECT_EQ(request.bytesRead, 256 * 2);
    EXPECT_EQ(request.timeMs, 23);
}

struct AudioStream {
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint8_t> config;
    int rate = 0, channels = 0, frameSize = 0;
};

AudioStream encodeAudio(AVCodecID id, AVSampleFormat format, int rate, int channels, int frames) {
    AudioStream out;
    const AVCodec* codec = avcodec_find_encoder(id);
    EXPECT_NE(codec, nullptr);
    if (!codec) return out;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_fmt = format;
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = 64000;
    EXPECT_EQ(avcodec_open2(c, codec, nullptr), 0);
    out.config.assign(c->extradata, c->extradata + c->extradata_size);
    out.rate = rate;
    out.channels = channels;
    const int frameSize = c->frame_size ? c->frame_size : 1024;
    out.frameSize = frameSize;
    AVFrame* f = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    int64_t t = 0;
    for (int done = 0; done <= frames; done += frameSize) {
        if (done < frames) {
            f->format = format;
            f->sample_rate = rate;
            av_channel_layout_default(&f->ch_layout, channels);
            f->nb_samples = frameSize;
            av_frame_get_buffer(f, 0);
            for (int ch = 0; ch < (av_sample_fmt_is_planar(format) ? channels : 1); ++ch)
                for (int i = 0; i < frameSize * (av_sample_fmt_is_planar(format) ? 1 : channels); ++i) {
                    const double v =
                        0.4 * std::sin((t + i / (av_sample_fmt_is_planar(format) ? 1 : channels)) *
                                       (0.03 + 0.01 * ch));
                    if (format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_FLT)
                        reinterpret_cast<float*>(f->extended_data[ch])[i] = float(v);
                    else
                        reinterpret_cast<int16_t*>(f->extended_data[ch])[i] = int16_t(v * 32767);
                }
            f->pts = t;
            t += frameSize;
        }
        avcodec_send_frame(c, done < frames ? f : nullptr);
        while (avcodec_receive_packet(c, pkt) == 0) {
            out.packets.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
        av_frame_unref(f);
    }
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
    return out;
}

int rateBitsOf(int rate) {
    return rate == 11025 ? 4 : rate == 22050 ? 8 : rate == 44100 ? 12 : 0;
}

// The decompressor's own output for the packets, one at a time.
std::vector<uint8_t> decodeDirectly(int codec, int flags, const std::vector<std::vector<uint8_t>>& packets,
                                    int bytesPerFrame, int frameSize) {
    DecoderHost host;
    auto decoder = host.createDecoder(codec);
    EXPECT_NE(decoder, nullptr);
    std::vector<uint8_t> out;
    SoundDesc desc(flags);
    bool first = true;
    for (const auto& p : packets) {
        desc.data = p.data();
        desc.dataLength = int(p.size());
        desc.sampleCount = SoundDesc::kNoLimit;
        // PCM and ADPCM: the frames the encoder put in the packet.
        desc.sampleCount = codec == 0x30   ? int(p.size()) / bytesPerFrame
                           : codec == 0x10 ? frameSize
                                           : SoundDesc::kNoLimit;
        // MP3: each packet one piece of the stream's sound, its reservoir
        // carried on.
        desc.complete = codec != 0x20;
        desc.packet = codec == 0x20;
        decoder->setup(&desc, first || codec != 0x20 ? 1 : 0, 0);
        first = false;
        std::vector<uint8_t> buffer(size_t(88200) * bytesPerFrame);
        const int n = decoder->decode(buffer.data(), std::min(88200, desc.sampleCount), 0);
        if (n > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + size_t(n) * bytesPerFrame);
    }
    return out;
}

// libavcodec's encoder of the ADPCM that content files carry, found by the
// name the library gives it.
static AVCodecID contentAdpcmCodec() {
    const AVCodec* codec = avcodec_find_encoder_by_name("adpcm_"
                                                        "s"
                                                        "wf");
    return codec ? codec->id : AV_CODEC_ID_NONE;
}

TEST_F(SoftwareDecodersTest, DecodedSoundEqualsTheDecompressorsOwnOutput) {
    struct Case {
        const char* name;
        AVCodecID id;
        AVSampleFormat format;
        int codec, rate, channels;
    };
    for (const Case& k : {Case{"PCM", AV_CODEC_ID_PCM_S16LE, AV_SAMPLE_FMT_S16, 0x30, 44100, 2},
                          Case{"ADPCM", contentAdpcmCodec(), AV_SAMPLE_FMT_S16, 0x10, 22050, 1},
                          Case{"MP3", AV_CODEC_ID_MP3, AV_SAMPLE_FMT_S16P, 0x20, 44100, 2},
                          Case{"Nellymoser", AV_CODEC_ID_NELLYMOSER, AV_SAMPLE_FMT_FLT, 0x60, 22050, 1}}) {
        AudioStream stream = encodeAudio(k.id, k.format, k.rate, k.channels, 22050);
        ASSERT_GT(stream.packets.size(), 2u) << k.name;
        const int flags = k.codec | rateBitsOf(k.rate) | (k.channels > 1 ? 1 : 0) | 2;
        const int bytesPerFrame = 2 * k.channels;
        const std::vector<uint8_t> want =
            decodeDirectly(k.codec, flags, stream.packets, bytesPerFrame, stream.frameSize);
        ASSERT_FALSE(want.empty()) << k.name;
        // Every frame the encoder made, the first ones of MP3 included.
        if (k.codec == 0x20) {
            EXPECT_EQ(want.size(), stream.packets.size() * size_t(stream.frameSize) * bytesPerFrame);
        }
        RecordingListener listener;
        PipelineHandle p;
        ComponentOpenInfo info;
        info.sampleRate = k.rate;
        info.channels = uint8_t(k.channels);
        info.bytesPerSample = 2;
        DecoderConfig f = formatFor(kNoCodec, k.codec, &listener, nullptr);
        f.queueLimitMs = 0;
        ASSERT_TRUE(p->configure(f, info)) << k.name;
        int32_t t = 0;
        for (const auto& packet : stream.packets) {
            std::vector<uint8_t> bytes{uint8_t(flags)};
            bytes.insert(bytes.end(), packet.begin(), packet.end());
            ASSERT_TRUE(p->push(unitOf(DecodeUnit::kAudio, t, bytes), 0));
            t += 20;
        }
        std::vector<int32_t> times;
        const std::vector<uint8_t> got = pullAll(p.p, &times);
        EXPECT_EQ(got.size(), want.size()) << k.name;
        EXPECT_TRUE(got == want) << k.name;
        EXPECT_EQ(times.front(), 0) << k.name;
    }
}

TEST_F(SoftwareDecodersTest, AnAudioFlushEndsWhenTheDecoderYieldsNothing) {
    AudioStream stream = encodeAudio(AV_CODEC_ID_MP3, AV_SAMPLE_FMT_S16P, 44100, 2, 4410);
    ASSERT_GE(stream.packets.size(), 2u);
    AudioDecoder mp3(nullptr);
    ComponentOpenInfo info = pcmInfo();
    ASSERT_TRUE(mp3.configure(formatFor(kNoCodec, 0x20, nullptr, nullptr), info));
    std::vector<uint8_t> bytes{0x2F};
    bytes.insert(bytes.end(), stream.packets[0].begin(), stream.packets[0].end());
    ASSERT_TRUE(mp3.push(unitOf(DecodeUnit::kAudio, 0, bytes), 0));
    EXPECT_TRUE(mp3.busy());
    mp3.flushTo(1000);
    EXPECT_FALSE(mp3.busy());
    // After the flush the next packet is a first packet again.
    ASSERT_TRUE(mp3.push(unitOf(DecodeUnit::kAudio, 1000, bytes), 0));
    std::vector<uint8_t> out(4096);
    AudioReadRequest request{out.data(), int32_t(out.size()), 0, 0};
    EXPECT_TRUE(mp3.pullAudio(request));
    EXPECT_EQ(request.timeMs, 1000);
}

TEST_F(SoftwareDecodersTest, AacWaitsForItsConfigurationAndDecodesLikeLibavcodec) {
    AudioStream stream = encodeAudio(AV_CODEC_ID_AAC, AV_SAMPLE_FMT_FLTP, 44100, 2, 44100);
    ASSERT_GT(stream.packets.size(), 10u);
    ASSERT_FALSE(stream.config.empty());
    RecordingListener listener;
    PipelineHandle p;
    ComponentOpenInfo info;
    info.sampleRate = 44100;
    info.channels = 2;
    info.bytesPerSample = 2;
    DecoderConfig f = formatFor(kNoCodec, 0xA0, &listener, nullptr);
    f.queueLimitMs = 0;
    ASSERT_TRUE(p->configure(f, info));
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
    auto aacUnit = [](int32_t t, uint8_t type, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> bytes{0xAF, type};
        bytes.insert(bytes.end(), body.begin(), body.end());
        return unitOf(DecodeUnit::kAudio, t, bytes);
    };
    // Frames before the configuration are swallowed.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(p->push(aacUnit(i * 23, 1, stream.packets[size_t(i)]), 0));
    EXPECT_TRUE(pullAll(p.p).empty());
    ASSERT_TRUE(p->push(aacUnit(0, 0, stream.config), 0));
    for (size_t i = 0; i < stream.packets.size(); ++i)
        ASSERT_TRUE(p->push(aacUnit(int32_t(i) * 23, 1, stream.packets[i]), 0));
    const std::vector<uint8_t> got = pullAll(p.p);
    // libavcodec's decoding of the same frames, as 16-bit stereo.
    Decoder reference(AV_CODEC_ID_AAC);
    avcodec_free_context(&reference.c);
    reference.c = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_AAC));
    reference.c->extradata =
        static_cast<uint8_t*>(av_mallocz(stream.config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(reference.c->extradata, stream.config.data(), stream.config.size());
    reference.c->extradata_size = int(stream.config.size());
    ASSERT_EQ(avcodec_open2(reference.c, avcodec_find_decoder(AV_CODEC_ID_AAC), nullptr), 0);
    std::vector<int16_t> want;
    for (const auto& packet : stream.packets)
        if (const AVFrame* r = reference.decode(packet))
            for (int i = 0; i < r->nb_samples; ++i)
                for (int ch = 0; ch < 2; ++ch) {
                    const float v = reinterpret_cast<const float*>(r->extended_data[ch])[i] * 32768.0f;
                    want.push_back(int16_t(std::max(-32768.0f, std::min(32767.0f, std::nearbyint(v)))));
                }
    ASSERT_EQ(got.size(), want.size() * 2);
    const auto* pcm = reinterpret_cast<const int16_t*>(got.data());
    int32_t worst = 0;
    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(pcm[i] - want[i]));
    EXPECT_LE(worst, 2);
}

} // namespace
} // namespace VantelVideo
} // namespace player
