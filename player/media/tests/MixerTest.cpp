// The mixer and its channels on a null device: conversion to the device
// format, the mix with saturation, the channel limits, loops and points,
// loading, transforms and envelopes, stream fade-in, peaks, spectrum,
// completions, allocation in the mix pass, and a render thread racing the
// main thread.
#include "player/media/MixerChannel.h"
#include "player/media/SoundMix.h"

#include "player/foundation/PlatformCriticalSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <thread>
#include <vector>

namespace {
std::atomic<long> gAllocations{0};
} // namespace

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// The nothrow forms too, or memory from the library's nothrow new would come
// back to the delete above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace player {
namespace {

constexpr int kDevice = 0xF; // 44.1 kHz, 16-bit, stereo

class NullMix : public SoundMix {
public:
    bool deviceOpen(int) override { return open_ = !refuseOpen; }
    void deviceClose(int) override { open_ = false; }
    void deviceFormat(int* format, int* count, int* bytes) override {
        *format = kDevice;
        *count = 2;
        *bytes = 4096;
    }
    bool deviceIsOpen() override { return open_; }
    void submitBuffer(SoundBufferRecord* r) override {
        ++submitted;
        last.assign(reinterpret_cast<int16_t*>(r->data), reinterpret_cast<int16_t*>(r->data + r->byteSize));
    }
    // Renders buffer i and returns its samples.
    std::vector<int16_t> render(int i = 0) {
        fillBuffer(i, 0);
        return last;
    }

    bool refuseOpen = false;
    int submitted = 0;
    std::vector<int16_t> last;

private:
    bool open_ = false;
};

// Hands out frames of a description whose data grows while it loads.
class LoadingDecoder : public AudioDecompressor {
public:
    explicit LoadingDecoder(const int* available) : available_(available) {}
    void setup(SoundDesc* desc, int, int) override {
        desc_ = desc;
        pos_ = 0;
    }
    int decode(void* out, int frames, int) override {
        int n = std::max(0, std::min(frames, *available_ - pos_));
        int bpf = soundformat::bytesPerFrame(desc_->format);
        if (out && n) std::memcpy(out, desc_->data + pos_ * bpf, n * bpf);
        pos_ += n;
        return n;
    }

private:
    const int* available_;
    int pos_ = 0;
};

class FakePlayer : public MixerPlayer {
public:
    void queueSoundComplete(MixerChannel* c) override { completed.push_back(c); }
    std::unique_ptr<AudioDecompressor> platformDecoder(int codec) override {
        if (loadingFrames && codec == 0) return std::make_unique<LoadingDecoder>(loadingFrames);
        return nullptr;
    }
    int32_t soundTimeMs() const override { return now; }
    bool soundMuted() const override { return muted; }
    SoundXform globalSoundTransform() const override { return global; }
    ~FakePlayer() override {
        for (MixerChannel* c : completed) c->release();
    }

    std::vector<MixerChannel*> completed;
    const int* loadingFrames = nullptr;
    int32_t now = 1000;
    bool muted = false;
    SoundXform global;
};

class FakeChannelObject : public SoundChannelObject {
public:
    explicit FakeChannelObject(MixerPlayer* p) : player_(p) {}
    void addRef() override { ++refs; }
    void release() override { --refs; }
    const void* content() const override { return this; }
    MixerPlayer* player() const override { return player_; }
    int refs = 0;

private:
    MixerPlayer* player_;
};

// A PCM sound; data kept by the test.
struct Sound {
    SoundDesc desc;
    std::vector<uint8_t> bytes;
    Sound(int format, std::vector<uint8_t> data) : desc(format), bytes(std::move(data)) {
        desc.data = bytes.data();
        desc.dataLength = static_cast<int>(bytes.size());
        desc.sampleCount = desc.dataLength / soundformat::bytesPerFrame(format);
    }
};

std::vector<uint8_t> stereo16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

std::vector<int16_t> frameRamp(int frames, int base) {
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i) {
        s.push_back(static_cast<int16_t>(base + i));
        s.push_back(static_cast<int16_t>(-(base + i)));
    }
    return s;
}

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override { mix.init(&lock); }
    void TearDown() override { mix.shutdown(); }

    // Makes, adds and releases the starter's reference; returns addChannel's answer.
    int add(Sound& s, int version = 10, int loops = 0, int inPoint = 0, MixerChannel** out = nullptr,
            void (*fill)(MixerChannel*) = nullptr) {
        auto* c = new MixerChannel(&player, nullptr);
        c->addRef();
        c->desc = &s.desc;
        c->loops = loops;
        c->inPoint = inPoint;
        if (fill) fill(c);
        int r = mix.addChannel(c, version);
        if (out) *out = c;
        c->release();
        return r;
    }

    std::unique_ptr<FakeChannelObject> channelObject;
    PlatformCriticalSection lock;
    NullMix mix;
    FakePlayer player;
};

TEST_F(MixerTest, EightBitMono11kBecomesFourDeviceFramesBySourceFrame) {
    std::vector<uint8_t> data(256);
    std::mt19937 rng(7);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    Sound s(0x4, data); // 11,025 Hz, 8-bit, mono
    ASSERT_EQ(add(s), 1);
    std::vector<int16_t> out = mix.render();
    ASSERT_EQ(out.size(), 2048u);
    // Two midpoint doublings at 8 bits (history = first frame), then (v - 128) * 256 on both sides.
    auto mid = [](int a, int b) { return (a + b) / 2; };
    for (int i = 0; i < 256; ++i) {
        int prev = i ? data[i - 1] : data[0], cur = data[i];
        int m = mid(prev, cur);
        // The first doubling gives t[2i] = m, t[2i+1] = cur; t[2i-1] = prev.
        int tPrev = i ? prev : data[0];
        int expect[4] = {mid(tPrev, m), m, mid(m, cur), cur};
        for (int k = 0; k < 4; ++k) {
            int16_t v = static_cast<int16_t>((expect[k] - 128) * 256);
            ASSERT_EQ(out[2 * (4 * i + k)], v) << i << "," << k;
            ASSERT_EQ(out[2 * (4 * i + k) + 1], v) << i << "," << k;
        }
    }
}

TEST_F(MixerTest, SumsSaturateAndMatchTheModelForAnyChannelCount) {
    for (int n : {1, 2, 3, 5, 32}) {
        std::mt19937 rng(n);
        std::vector<std::unique_ptr<Sound>> sounds;
        std::vector<std::vector<int16_t>> inputs;
        for (int k = 0; k < n; ++k) {
            std::vector<int16_t> v(2048);
            // Full scale for most samples so that sums overflow 16 bits.
            for (int16_t& x : v)
                x = static_cast<int16_t>(rng() % 3 == 0 ? int(rng() % 65536) - 32768
                                                        : (rng() & 1 ? 32767 : -32768));
            inputs.push_back(v);
            sounds.push_back(std::make_unique<Sound>(kDevice, stereo16(v)));
            ASSERT_EQ(add(*sounds.back()), 1);
        }
        std::vector<int16_t> out = mix.render();
        for (size_t i = 0; i < out.size(); ++i) {
            int32_t sum = 0;
            for (auto& v : inputs) sum += v[i];
            ASSERT_EQ(out[i], std::clamp(sum, -32768, 32767)) << "n=" << n << " i=" << i;
        }
        mix.stopAll();
    }
    // Two channels of the same sign never wrap.
    Sound hi(kDevice, stereo16(std::vector<int16_t>(2048, 32767)));
    Sound lo(kDevice, stereo16(std::vector<int16_t>(2048, -32768)));
    add(hi);
    add(hi);
    EXPECT_EQ(mix.render()[100], 32767);
    mix.stopAll();
    add(lo);
    add(lo);
    EXPECT_EQ(mix.render()[100], -32768);
}

TEST_F(MixerTest, ChannelLimitsAndRefusedStopSync) {
    Sound s(kDevice, stereo16(frameRamp(4096, 1)));
    Sound other(kDevice, stereo16(frameRamp(4096, 1)));
    for (int i = 0; i < 31; ++i) ASSERT_EQ(add(s), 1);
    ASSERT_EQ(add(other), 1);
    EXPECT_EQ(add(other), 0) << "the 33rd channel";
    // A refused channel asking for stop-sync still stops its sound's channels.
    EXPECT_EQ(add(s, 10, 0, 0, nullptr, [](MixerChannel* c) { c->syncFlags = MixerChannel::kSyncStop; }), 0);
    EXPECT_EQ(mix.channelCount(), 1);
    mix.stopAll();

    for (int i = 0; i < 8; ++i) ASSERT_EQ(add(s, 7), 1);
    EXPECT_EQ(add(s, 7), 0) << "the 9th old-content channel";
    EXPECT_EQ(add(s, 8), 1) << "new content is still accepted";
}

TEST_F(MixerTest, DeviceThatCannotOpenRefusesAndStops) {
    mix.refuseOpen = true;
    Sound s(kDevice, stereo16(frameRamp(100, 1)));
    EXPECT_EQ(add(s), 0);
    EXPECT_EQ(mix.channelCount(), 0);
}

TEST_F(MixerTest, LoopsPlayFromTheInPoint) {
    struct Case {
        int loops, inPoint, plays;
    } cases[] = {{0, 0, 1}, {1, 0, 1}, {3, 0, 3}, {3, 10, 3}};
    static const SoundCharacter wantsCompletion{"s", true};
    for (const Case& k : cases) {
        Sound s(kDevice, stereo16(frameRamp(100, 1)));
        MixerChannel* c = nullptr;
        ASSERT_EQ(add(s, 10, k.loops, k.inPoint, &c,
                      [](MixerChannel* ch) {
                          ch->soundCharacter = &wantsCompletion;
                          ch->legacyObject = ch;
                      }),
                  1);
        std::vector<int16_t> out = mix.render();
        int len = 100 - k.inPoint;
        for (int f = 0; f < 1024; ++f) {
            int expect = f < len * k.plays ? 1 + k.inPoint + f % len : 0;
            ASSERT_EQ(out[2 * f], expect) << "loops " << k.loops << " frame " << f;
        }
        mix.sweep();
        ASSERT_EQ(player.completed.size(), 1u) << "loops " << k.loops;
        EXPECT_EQ(player.completed[0], c);
        mix.render();
        mix.sweep();
        EXPECT_EQ(player.completed.size(), 1u) << "a completion reaches the player once";
        player.completed[0]->release();
        player.completed.clear();
    }
}

TEST_F(MixerTest, InPointPastTheEndGivesNoSoundAndNoCompletion) {
    static const SoundCharacter wantsCompletion{"s", true};
    Sound s(kDevice, stereo16(frameRamp(100, 1)));
    for (int in : {100, 500}) {
        EXPECT_EQ(add(s, 10, 0, in, nullptr, [](MixerChannel* c) { c->soundCharacter = &wantsCompletion; }),
                  0);
    }
    EXPECT_EQ(add(s, 10, 0, 50, nullptr, [](MixerChannel* c) { c->outPoint = 20; }), 0) << "out before in";
    std::vector<int16_t> out = mix.render();
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(player.completed.empty());
}

TEST_F(MixerTest, LoadingSoundResumesWhereItRanDry) {
    int available = 300;
    player.loadingFrames = &available;
    Sound s(kDevice, stereo16(frameRamp(3000, 1)));
    s.desc.complete = false;
    // The channel's script object is the fixture's, alive until the mixer has
    // let its channels go (one made per call leaked).
    static FakeChannelObject* object = nullptr;
    channelObject = std::make_unique<FakeChannelObject>(&player);
    object = channelObject.get();
    ASSERT_EQ(add(s, 10, 0, 0, nullptr, [](MixerChannel* c) { c->setScriptObject(object); }), 1);
    std::vector<int16_t> out = mix.render();
    EXPECT_EQ(out[2 * 299], 300);
    EXPECT_EQ(out[2 * 300], 0);
    EXPECT_TRUE(s.desc.starved);
    out = mix.render();
    EXPECT_EQ(out[0], 0) << "still starved";
    available = 3000;
    s.desc.starved = false;
    out = mix.render();
    EXPECT_EQ(out[0], 301);
    EXPECT_EQ(out[2 * 1023], 1324);
}

TEST(SoundXformTest, ConcatAndApplyFollowTheModel) {
    struct Case {
        SoundXform a, b, expect;
    } cases[] = {
        {{}, {}, {}},
        {{50, 100, 0, 0, 100}, {50, 60, 40, 40, 60}, {25, 60, 40, 40, 60}},
        {{100, -33, 0, 0, 100}, {100, 50, 0, 0, 100}, {100, -16, 0, 0, 100}},
        {{80, 50, 50, 50, 50}, {100, 0, 100, 100, 0}, {80, 50, 50, 50, 50}},
        {{100, 70, 30, -20, 90}, {-50, 10, 20, 30, 40}, {-50, 3, 21, 13, 45}},
        {{100, -7, 0, 3, 100}, {100, 10, 0, 0, 10}, {100, 0, 0, 0, 10}},
    };
    for (const Case& k : cases) {
        SoundXform out;
        SoundXform::concat(&out, k.a, k.b);
        EXPECT_EQ(out, k.expect);
        SoundXform same = k.a;
        SoundXform::concat(&same, same, k.b);
        EXPECT_EQ(same, k.expect) << "out may be a";
    }
    struct Apply {
        SoundXform x;
        int format;
        std::vector<int16_t> in, out;
    } applies[] = {
        {{50, 100, 0, 0, 100}, 0xF, {1000, -3}, {500, -1}},
        {{200, 100, 0, 0, 100}, 0xF, {30000, -30000}, {32767, -32768}},
        {{100, 50, 50, 25, 75}, 0xF, {1000, 3000}, {2000, 2500}},
        {{300, 100, 0, 0, 100}, 0xE, {-20000, 20000, 7}, {-32768, 32767, 21}},
        {{300, 100, 0, 0, 100}, 0xD, {1000}, {1000}}, // 8-bit data is left alone
    };
    for (const Apply& k : applies) {
        std::vector<int16_t> v = k.in;
        int frames = static_cast<int>(v.size()) / soundformat::channels(k.format);
        applySoundXform(v.data(), frames, k.format, k.x);
        EXPECT_EQ(v, k.out);
    }
}

TEST(EnvelopeTest, PointInsideABufferFollowsTheNextSegmentWithoutRestart) {
    SoundEnvelope env;
    env.count = 3;
    env.points[0] = {0, 0, 0};
    env.points[1] = {512, 32768, 32768};
    env.points[2] = {1536, 0, 16384};
    std::vector<int16_t> whole(2048, 16384);
    applyEnvelope(kDevice, whole.data(), 1024, 0, env);
    EXPECT_EQ(whole[0], 0);
    EXPECT_EQ(whole[2 * 256], 8192);
    EXPECT_EQ(whole[2 * 512], 16384);
    EXPECT_EQ(whole[2 * 768], 12288);
    EXPECT_EQ(whole[2 * 768 + 1], 14336);
    // Cut at a point that is not an envelope point: the same result.
    std::vector<int16_t> split(2048, 16384);
    applyEnvelope(kDevice, split.data(), 600, 0, env);
    applyEnvelope(kDevice, split.data() + 1200, 424, 600, env);
    EXPECT_EQ(split, whole);
    // Past the last point the last levels hold.
    std::vector<int16_t> after(4, 16384);
    applyEnvelope(kDevice, after.data(), 2, 5000, env);
    EXPECT_EQ(after, (std::vector<int16_t>{0, 8192, 0, 8192}));
}

int fetchEndless(MixerChannel* c) {
    c->blockFramesLeft = c->desc->samplesPerBlock;
    return 1;
}

TEST_F(MixerTest, FirstStreamBufferFadesInAndClockCounts) {
    Sound s(kDevice, stereo16(std::vector<int16_t>(2 * 100000, 30000)));
    s.desc.samplesPerBlock = 1470;
    MixerChannel* c = nullptr;
    ASSERT_EQ(add(s, 10, 0, 0, &c, [](MixerChannel* ch) { ch->blockFetch = fetchEndless; }), 1);
    std::vector<int16_t> out = mix.render(0);
    EXPECT_EQ(out[0], 0);
    for (int f = 1; f < 1024; ++f) ASSERT_GE(out[2 * f], out[2 * f - 2]) << f;
    EXPECT_GT(out[2 * 1023], 29900);
    out = mix.render(1);
    EXPECT_EQ(out[0], 30000) << "only the first buffer fades";
    // Buffer 0 starts playing: its 1,024 samples are heard.
    mix.setBufferPlayTime(0, 0);
    mix.fillBuffer(0, 0);
    EXPECT_EQ(c->played.load(), 1024);
    EXPECT_EQ(c->lastHeard.load(), 1024);
    c->lastHeardTime = player.now;
    EXPECT_EQ(c->streamPosition(), (1024 + 735) / 1470);
}

TEST_F(MixerTest, PeaksOfSilenceAreZeroAndFollowTheTransform) {
    Sound quiet(kDevice, stereo16(std::vector<int16_t>(2048, 0)));
    Sound loud(kDevice, stereo16(frameRamp(1024, 0)));
    MixerChannel *a = nullptr, *b = nullptr;
    add(quiet, 10, 0, 0, &a, [](MixerChannel* c) { c->measurePeaks = true; });
    add(loud, 10, 0, 0, &b, [](MixerChannel* c) {
        c->measurePeaks = true;
        c->setTransform({50, 100, 0, 0, 100});
    });
    mix.render();
    EXPECT_EQ(a->leftPeak.load(), 0);
    EXPECT_EQ(a->rightPeak.load(), 0);
    EXPECT_EQ(b->leftPeak.load(), 1023 / 2);
    EXPECT_EQ(b->rightPeak.load(), 1023 / 2);
}

TEST_F(MixerTest, MutedPlayerAdvancesInSilence) {
    Sound s(kDevice, stereo16(frameRamp(4096, 1)));
    add(s);
    player.muted = true;
    std::vector<int16_t> out = mix.render();
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
    player.muted = false;
    EXPECT_EQ(mix.render()[0], 1025);
}

TEST_F(MixerTest, SpectrumHoldsTheFirst512FramesAndZerosWithoutChannels) {
    Sound s(kDevice, stereo16(frameRamp(4096, 1)));
    int tag = 0;
    MixerChannel* c = nullptr;
    FakeChannelObject object(&player);
    auto* ch = new MixerChannel(&player, nullptr);
    ch->addRef();
    ch->desc = &s.desc;
    ch->sourceContext = &tag;
    ch->setScriptObject(&object);
    ASSERT_EQ(mix.addChannel(ch, 10), 1);
    c = ch;
    ch->release();
    EXPECT_TRUE(mix.spectrumCapture());
    mix.render();
    for (int j = 0; j < 512; ++j) {
        ASSERT_EQ(mix.spectrumLeft()[j], 1 + j);
        ASSERT_EQ(mix.spectrumRight()[j], -(1 + j));
    }
    EXPECT_EQ(mix.sourceContexts()[0], &tag);
    c->stop();
    EXPECT_EQ(object.refs, 0) << "the sweep released the script object";
    std::vector<int16_t> out = mix.render();
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
    for (int j = 0; j < 512; ++j) ASSERT_EQ(mix.spectrumLeft()[j], 0);
    EXPECT_EQ(mix.sourceContexts()[0], nullptr);
    EXPECT_GT(mix.idleBuffers(), 0);
}

TEST_F(MixerTest, MixPassAllocatesNothingAfterWarmUp) {
    std::vector<std::unique_ptr<Sound>> sounds;
    for (int i = 0; i < 32; ++i) {
        sounds.push_back(std::make_unique<Sound>(i % 2 ? kDevice : 0x4, std::vector<uint8_t>(1 << 18, 100)));
        ASSERT_EQ(add(*sounds.back()), 1);
    }
    mix.render(0);
    mix.render(1);
    long before = gAllocations.load();
    for (int i = 0; i < 20; ++i) mix.fillBuffer(i & 1, 0);
    EXPECT_EQ(gAllocations.load(), before);
}

TEST_F(MixerTest, DetachTimelineFollowsTheRootAndStopsFollowingIt) {
    struct Timeline : SoundTimeline {
        SoundTimeline* root = this;
        SoundTimeline* rootTimeline() override { return root; }
        const void* content() const override { return this; }
        SoundXform ancestorSoundTransform() override { return {50, 100, 0, 0, 100}; }
    } root, child;
    child.root = &root;
    Sound s(kDevice, stereo16(std::vector<int16_t>(20000, 1000)));
    MixerChannel* c = nullptr;
    static SoundTimeline* transformTimeline;
    transformTimeline = &child;
    add(s, 10, 0, 0, &c, [](MixerChannel* ch) { ch->transformTimeline = transformTimeline; });
    EXPECT_EQ(mix.render()[0], 500);
    mix.detachTimeline(&child);
    EXPECT_EQ(c->transformTimeline, &root);
    mix.detachTimeline(&root);
    EXPECT_EQ(c->transformTimeline, nullptr);
    mix.serviceChannels(&player);
    EXPECT_EQ(mix.render()[0], 1000);
}

TEST_F(MixerTest, DeferredStartRunsOnServiceAndAFailedOneIsRemoved) {
    Sound s(kDevice, stereo16(frameRamp(4096, 1)));
    Sound unknown(0xFF0 | 0xF, stereo16(frameRamp(4096, 1))); // no decoder for this codec
    int format = s.desc.format;
    s.desc.format = 0; // not known yet
    auto defer = [](MixerChannel* c) { c->startDeferred = true; };
    ASSERT_EQ(add(s, 10, 0, 0, nullptr, defer), 1);
    ASSERT_EQ(add(unknown, 10, 0, 0, nullptr, defer), 1);
    EXPECT_EQ(mix.render()[0], 0) << "a deferred channel is not rendered";
    EXPECT_EQ(mix.idleBuffers(), 0) << "but counts as delivering";
    s.desc.format = format;
    mix.serviceChannels(&player);
    EXPECT_EQ(mix.channelCount(), 1);
    EXPECT_EQ(mix.render()[0], 1);
}

// Run under ThreadSanitizer too: a render thread while the main thread adds and stops.
TEST_F(MixerTest, RenderThreadRacesAddsAndStops) {
    Sound s(kDevice, stereo16(frameRamp(50000, 1)));
    Sound e(0x4, std::vector<uint8_t>(50000, 140));
    // The device opens (and its buffers are made) before the audio thread runs.
    ASSERT_EQ(add(s), 1);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < 400 && !done.load(); ++i) {
            CriticalSectionGuard g(&lock);
            mix.fillBuffer(i & 1, 0);
        }
    });
    for (int i = 0; i < 300; ++i) {
        add(i & 1 ? s : e, 10, 2);
        if (i % 7 == 0) mix.stopSound(&s.desc);
        if (i % 11 == 0) mix.stopAll();
        mix.serviceChannels(&player);
    }
    done = true;
    audio.join();
    mix.stopAll();
    EXPECT_EQ(mix.channelCount(), 0);
}

} // namespace
} // namespace player
