// The containers the stream engine moves media through and its meters:
// the array's growth, the decode queue's jump to the due key frame, the
// frame pool's midpoint, the PCM ring's silence, the direct queue's lanes,
// the rate meters' figures and marks, and that recording into a meter
// allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "player/media/StreamMessage.h"
#include "player/stream/DirectTagQueue.h"
#include "player/stream/FramePool.h"
#include "player/stream/PcmRing.h"
#include "player/stream/PointerArray.h"
#include "player/stream/RateMeter.h"
#include "player/stream/SampleQueue.h"
#include "player/stream/StreamMessageTests.h"

// Every allocation of the process is counted. The blocks come from malloc
// through helpers of their own, so that no inlined delete pairs free with
// new in the compiler's eyes.
namespace {
std::atomic<uint64_t> allocations{0};
[[gnu::noinline]] void* takeBlock(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void giveBlock(void* p) {
    std::free(p);
}
} // namespace
// Every form that pairs with a plain delete goes through the same helpers.
void* operator new(std::size_t n) {
    if (void* p = takeBlock(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = takeBlock(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return takeBlock(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return takeBlock(n);
}
void operator delete(void* p) noexcept {
    giveBlock(p);
}
void operator delete[](void* p) noexcept {
    giveBlock(p);
}
void operator delete(void* p, std::size_t) noexcept {
    giveBlock(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    giveBlock(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    giveBlock(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    giveBlock(p);
}

namespace player {
namespace {

int32_t clockNow = 0;
int32_t testClock(void*) {
    return clockNow;
}

TEST(PointerArray, GrowsToMultiplesOfTwiceItsCapacity) {
    const struct { uint32_t count, capacity; } cases[] = {{8, 8}, {9, 16}, {16, 32}, {17, 32}};
    for (const auto& c : cases) {
        PointerArray<int*> a;
        a.setCount(c.count);
        EXPECT_EQ(a.capacity(), c.capacity) << c.count;
    }
    PointerArray<int> b;
    b.setCount(40);
    EXPECT_EQ(b.capacity(), 48u);
    // Inserting shifts the tail; past the end the array grows to the index.
    PointerArray<int> c;
    c.append(1);
    c.append(3);
    c.insert(1, 2);
    c.insert(5, 6);
    EXPECT_EQ(c.count(), 6u);
    EXPECT_EQ(std::vector<int>({c[0], c[1], c[2], c[3], c[4], c[5]}), std::vector<int>({1, 2, 3, 0, 0, 6}));
    EXPECT_EQ(c.remove(0), 1);
    EXPECT_EQ(c[0], 2);
}

DecodeUnit* unit(int32_t time, int32_t frameClass, int32_t kind = 0) {
    auto* u = new DecodeUnit();
    u->timeMs = time;
    u->frameClass = frameClass;
    u->kind = kind;
    u->size = 10;
    return u;
}

TEST(SampleQueue, ALateQueueJumpsToTheNewestDueKeyFrame) {
    SampleQueue q;
    q.push(unit(0, DecodeUnit::kKeyFrame));
    for (int32_t t = 40; t <= 960; t += 40) q.push(unit(t, 0));
    q.push(unit(1000, DecodeUnit::kKeyFrame));
    EXPECT_EQ(q.span(), 1000);
    int32_t dropped = 0;
    DecodeUnit* u = q.popForDecode(1000, &dropped);
    ASSERT_NE(nullptr, u);
    EXPECT_EQ(u->timeMs, 1000);
    EXPECT_EQ(dropped, 25);
    EXPECT_EQ(q.bytes(), 0);
    delete u;

    // Not yet due: the front is handed over.
    q.push(unit(600, 0));
    dropped = 0;
    u = q.popForDecode(500, &dropped);
    EXPECT_EQ(u->timeMs, 600);
    delete u;
    for (int32_t t : {0, 40, 80}) q.push(unit(t, t ? 0 : DecodeUnit::kKeyFrame));
    u = q.popForDecode(500, &dropped);
    EXPECT_EQ(u->timeMs, 0);
    EXPECT_EQ(dropped, 0);
    delete u;
    EXPECT_EQ(q.bytes(), 20);
    // A flush keeping the format keeps only the first format change.
    q.push(unit(100, 0, 11));
    q.push(unit(120, 0, 12));
    q.flush(true);
    EXPECT_EQ(q.bytes(), 10);
    u = q.popFront();
    EXPECT_EQ(u->kind, 11);
    delete u;
    EXPECT_EQ(q.popFront(), nullptr);
    EXPECT_EQ(q.popForDecode(0, &dropped), nullptr);
    // Nodes are recycled through the pool.
    EXPECT_GT(q.pooledNodes(), 0u);
}

class CountingReleaser : public FrameReleaser {
public:
    void releaseFrame(DecodedFrame& f) override { released.push_back(f.timeMs); }
    std::vector<int32_t> released;
};

TEST(FramePool, AFrameIsShownFromTheMidpointAfterThePreviousOne) {
    CountingReleaser pipeline;
    FramePool pool(&pipeline, 3, 2);
    DecodedFrame f, out;
    f.timeMs = 1000;
    ASSERT_TRUE(pool.put(f, 0));
    ASSERT_TRUE(pool.take(1000, &out, false));
    EXPECT_EQ(pool.lastTakenTime(), 1000);
    // Refused before the midpoint of 1,000 and 1,040, given from it; a forced
    // take does not wait.
    f.timeMs = 1040;
    ASSERT_TRUE(pool.put(f, 1000));
    EXPECT_FALSE(pool.take(1019, &out, false));
    EXPECT_TRUE(pool.take(1020, &out, false));
    EXPECT_EQ(out.timeMs, 1040);
    f.timeMs = 1200;
    ASSERT_TRUE(pool.put(f, 1000));
    EXPECT_TRUE(pool.take(1041, &out, true));
    EXPECT_FALSE(pool.take(5000, &out, false));
    // A frame whose successor is due is dropped; a frame from before a seek
    // replaces the newer ones.
    f.timeMs = 1300;
    pool.put(f, 1250);
    f.timeMs = 1340;
    pool.put(f, 1350);
    EXPECT_EQ(pool.dropped(), 1);
    EXPECT_EQ(pool.readyCount(), 1u);
    f.timeMs = 1320;
    pool.put(f, 1350);
    EXPECT_EQ(pipeline.released, (std::vector<int32_t>{1300, 1340}));
    // The reset gives every frame back; 0x7FFFFFFF takes the first at once.
    pool.reset();
    EXPECT_EQ(pipeline.released.size(), 3u);
    EXPECT_EQ(pool.lastTakenTime(), 0);
    f.timeMs = 2040;
    ASSERT_TRUE(pool.put(f, 0));
    ASSERT_TRUE(pool.take(0x7FFFFFFF, &out, false));
    EXPECT_EQ(out.timeMs, 2040);
}

class FormatListener : public PcmRingListener {
public:
    void resync(int32_t time, const uint32_t format[2]) override {
        times.push_back(time);
        rate = format[0];
    }
    std::vector<int32_t> times;
    uint32_t rate = 0;
};

TEST(PcmRing, AGapDeliversSilenceUntilTheNextChunksTime) {
    FormatListener listener;
    PcmRing ring(&listener, 4096, 10);
    EXPECT_EQ(ring.freeBytes(), 4096 * 9);
    uint8_t* at = nullptr;
    ring.markGap(2000);
    ASSERT_EQ(ring.beginWrite(&at), 4096);
    std::vector<uint8_t> data(100, 0x11);
    std::copy(data.begin(), data.end(), at);
    ring.commitWrite(2500, 100);
    EXPECT_EQ(ring.readableBytes(), 100);
    std::vector<uint8_t> out(8192);
    int64_t zeros = 0, ones = 0;
    int32_t time = -1, firstTime = -1;
    for (int i = 0; i < 40; ++i) {
        const int32_t n = ring.read(out.data(), int32_t(out.size()), &time);
        if (n && firstTime < 0) firstTime = time;
        for (int32_t k = 0; k < n; ++k) {
            if (out[size_t(k)] == 0) {
                EXPECT_EQ(ones, 0) << "silence after the data";
                ++zeros;
            } else {
                ++ones;
            }
        }
    }
    EXPECT_EQ(zeros, 88200);
    EXPECT_EQ(ones, 100);
    EXPECT_EQ(firstTime, 2000);
    EXPECT_EQ(ring.readableBytes(), 0);
    // A format change tells the listener and sets the rate.
    const uint32_t format[2] = {22050, 2 << 8 | 2};
    ring.markFormat(3000, format);
    EXPECT_EQ(ring.read(out.data(), 100, &time), 0);
    EXPECT_EQ(listener.times, (std::vector<int32_t>{3000}));
    EXPECT_EQ(ring.bytesPerSecond(), 88200);
    // A reset keeps the first format change.
    ring.markFormat(4000, format);
    ASSERT_GT(ring.beginWrite(&at), 0);
    ring.commitWrite(4100, 10);
    ring.reset();
    EXPECT_EQ(ring.readableBytes(), 0);
    EXPECT_EQ(ring.read(out.data(), 100, &time), 0);
    EXPECT_EQ(listener.times, (std::vector<int32_t>{3000, 4000}));
}

StreamMessage* tag(uint8_t type, uint32_t time, uint8_t first) {
    auto* m = new StreamMessage(2);
    m->setType(type);
    const uint8_t bytes[2] = {first, 0};
    m->appendPayload(bytes, 2);
    m->setPayloadLength(2);
    m->setTimestamp(time);
    return m;
}

TEST(DirectTagQueue, LanesFollowTheSourceAndLateDisposableFramesAreSkipped) {
    PlatformCriticalSection lock;
    clockNow = 500;
    DirectTagQueue q(lock, nullptr, &testClock, nullptr);
    EXPECT_EQ(q.msSinceLastPush(), 0);
    q.push(tag(9, 1000, 0x17));
    q.push(tag(9, 900, 0x17));
    EXPECT_EQ(q.laneSpan(1), 1.0);
    q.push(tag(9, 940, 0x37));
    q.push(tag(9, 980, 0x37));
    q.push(tag(9, 1020, 0x27));
    q.push(tag(18, 950, 2));
    q.push(tag(8, 960, 0x22));
    EXPECT_EQ(q.span(), 120u);
    EXPECT_EQ(q.laneBytes(1), 8.0);
    clockNow = 530;
    EXPECT_EQ(q.msSinceLastPush(), 30);
    // Due at 1,000: the key frame at 900 is not disposable, so it goes alone.
    StreamMessage* m = q.pop(1, 1000);
    EXPECT_EQ(m->timestamp(), 900u);
    delete m;
    // The late disposable frames at 940 and 980 are passed over for 1,020.
    m = q.pop(1, 1100);
    EXPECT_EQ(m->timestamp(), 1020u);
    delete m;
    EXPECT_EQ(q.pop(2, 900), nullptr);
    m = q.pop(2, 950);
    EXPECT_EQ(m->type(), 18);
    delete m;
    q.clear();
    EXPECT_EQ(q.msSinceLastPush(), 0);
    EXPECT_EQ(q.span(), 0u);
}

TEST(RateMeter, RatesOverTheRingAndTheLastTwoSeconds) {
    RateMeter meter;
    meter.record(100, 8);
    EXPECT_EQ(meter.count(), 0u); // no clock, nothing recorded
    meter.setClock(&testClock, nullptr);
    clockNow = 10000;
    meter.record(10000, 9);
    clockNow = 11500;
    EXPECT_NEAR(meter.recentRate(), 3333.3, 0.1);
    clockNow = 12000;
    EXPECT_EQ(meter.recentRate(), 0.0);
    // Over the whole ring, without the time the server paused sending.
    clockNow = 12000;
    meter.record(2000, 9);
    clockNow = 13000;
    meter.mark(RateMeter::kPauseMark);
    clockNow = 15000;
    meter.mark(RateMeter::kResumeMark);
    meter.record(3000, 9);
    EXPECT_DOUBLE_EQ(meter.rate(), 15000.0 * 1000.0 / 3000.0);
    // A pause mark never lands in the last entry.
    RateMeter marks;
    marks.setClock(&testClock, nullptr);
    for (int i = 0; i < 510; ++i) marks.record(1, 8);
    marks.mark(RateMeter::kPauseMark);
    EXPECT_EQ(marks.entry(511).kind, 0);
    EXPECT_EQ(marks.entry(511).time, uint32_t(clockNow));
    EXPECT_EQ(marks.entry(0).kind, RateMeter::kPauseMark);
    // The playback meter: bytes over its time span.
    PlaybackMeter playback;
    EXPECT_EQ(playback.rate(), 0.0);
    playback.record(1000, 500);
    EXPECT_EQ(playback.rate(), 500.0);
    playback.record(1500, 500);
    EXPECT_EQ(playback.rate(), 2000.0);
}

TEST(RateMeter, RecordingAllocatesNothing) {
    RateMeter meter;
    meter.setClock(&testClock, nullptr);
    PlaybackMeter playback;
    const uint64_t before = allocations.load();
    for (int i = 0; i < 5000; ++i) {
        clockNow = 20000 + i;
        meter.record(uint32_t(i), 9);
        if (i % 100 == 0) meter.mark(RateMeter::kPauseMark);
        playback.record(uint32_t(clockNow), 10);
    }
    (void)meter.rate();
    EXPECT_EQ(allocations.load(), before);
}

StreamMessage* bytesMessage(uint8_t type, uint32_t time, std::vector<uint8_t> payload) {
    auto* m = new StreamMessage(uint32_t(payload.size()));
    m->setType(type);
    if (!payload.empty()) m->appendPayload(payload.data(), uint32_t(payload.size()));
    m->setPayloadLength(uint32_t(payload.size()));
    m->setTimestamp(time);
    return m;
}

TEST(StreamMessageTests, TheKindsOfMessageTheEngineTellsApart) {
    struct Case {
        uint8_t type;
        uint32_t time;
        std::vector<uint8_t> payload;
        bool avc, header, packet1, packetAny, command, key, marker;
        int64_t presentation;
    };
    const Case cases[] = {
        {9, 100, {0x17, 0, 0, 0, 0}, true, true, false, true, false, true, false, 100},
        {9, 100, {0x27, 1, 0x00, 0x00, 0x28}, true, false, true, false, false, false, false, 140},
        {9, 100, {0x27, 1, 0xFF, 0xFF, 0xF6}, true, false, true, false, false, false, false, 90},
        {9, 100, {0x57, 0}, true, false, false, true, true, false, false, 100},
        {9, 1, {0x52, 0}, false, false, false, false, true, false, true, 1},
        {9, 1, {0x52}, false, false, false, false, false, false, true, 1},
        {41, 5, {0x12, 0}, false, false, false, false, false, true, false, 5},
        {8, 5, {0x17, 0}, false, false, false, true, false, true, false, 5},
        {9, 7, {}, false, false, false, false, false, false, false, 7},
    };
    for (const Case& c : cases) {
        StreamMessage* m = bytesMessage(c.type, c.time, c.payload);
        const std::string at =
            std::to_string(c.type) + "/" + std::to_string(c.payload.empty() ? -1 : c.payload[0]);
        EXPECT_EQ(isAvc(m), c.avc) << at;
        EXPECT_EQ(isAvcSequenceHeader(m), c.header) << at;
        EXPECT_EQ(isAvcPacketType(m, 1), c.packet1) << at;
        EXPECT_EQ(isAvcPacketType(m, -1), c.packetAny) << at;
        EXPECT_EQ(isVideoCommandFrame(m), c.command) << at;
        EXPECT_EQ(isKeyFrame(m), c.key) << at;
        EXPECT_EQ(isStartMarker(m), c.marker) << at;
        EXPECT_EQ(presentationTime(m), c.presentation) << at;
        delete m;
    }
    uint8_t out[6];
    writeBigEndian(out, 0x1122334455ull, 6);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0, 0, 0x22, 0x33, 0x44, 0x55}));
    writeBigEndian(out, 0xABCDEF, 3);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0xAB, 0xCD, 0xEF}));
    const uint8_t bytes[] = {'x', 'o', 'n', 'M', 'e', 't', 'a'};
    EXPECT_TRUE(findInBuffer(bytes, 7, "onMeta"));
    EXPECT_FALSE(findInBuffer(bytes, 6, "onMeta"));
    EXPECT_FALSE(findInBuffer(bytes, 0, "x"));
}

// A large payload freed serves the next message of its size class (the
// next picture or tag takes no fresh pages), the last freed first, even
// after a burst of other sizes filled the kept buffers to their bound; the
// pad after the new length reads zero, and the byte count follows the
// messages, not the buffers.
TEST(StreamMessageTests, AFreedLargePayloadServesTheNextMessageOfItsSize) {
    const uint64_t before = StreamMessage::payloadBytes();
    // 16 MiB of 2 MiB tags gone at once, then 4 KiB ones until no more fit.
    for (uint32_t size : {uint32_t(2) << 20, uint32_t(4096)}) {
        std::vector<StreamMessage*> burst(size == 4096 ? 4096 : 8);
        for (StreamMessage*& m : burst) m = new StreamMessage(size);
        for (StreamMessage* m : burst) delete m;
    }
    auto* first = new StreamMessage(65536);
    auto* next = new StreamMessage(65536);
    std::memset(first->payload(), 0x5A, 65536);
    uint8_t* const firstBytes = first->payload();
    uint8_t* const nextBytes = next->payload();
    delete first;
    delete next;
    EXPECT_EQ(StreamMessage::payloadBytes(), before);
    // 56 KiB to 64 KiB share a class; 65,537 bytes is the next one.
    auto* other = new StreamMessage(65537);
    EXPECT_NE(other->payload(), firstBytes);
    EXPECT_NE(other->payload(), nextBytes);
    auto* second = new StreamMessage(60000);
    auto* third = new StreamMessage(58000);
    EXPECT_EQ(second->payload(), nextBytes);
    EXPECT_EQ(third->payload(), firstBytes);
    delete third;
    EXPECT_EQ(second->capacity(), 60000u);
    EXPECT_EQ(StreamMessage::payloadBytes(), before + 65537 + 60000);
    for (uint32_t i = 60000; i < 60004; ++i) EXPECT_EQ(second->payload()[i], 0) << i;
    // Grown past its class, the buffer keeps its bytes, and goes back to
    // the class it then holds.
    std::memset(second->payload(), 7, 60000);
    ASSERT_TRUE(second->resizePayload(300000));
    EXPECT_EQ(second->payload()[59999], 7);
    EXPECT_EQ(second->payload()[300000], 0);
    uint8_t* const grown = second->payload();
    delete second;
    delete other;
    auto* fourth = new StreamMessage(250000);
    EXPECT_EQ(fourth->payload(), grown);
    delete fourth;
    // Small messages are the allocator's alone.
    auto* small = new StreamMessage(100);
    small->appendPayload("abc", 3);
    EXPECT_EQ(std::memcmp(small->payload(), "abc", 3), 0);
    delete small;
    EXPECT_EQ(StreamMessage::payloadBytes(), before);
}

} // namespace
} // namespace player
