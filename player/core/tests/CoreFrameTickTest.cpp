// The frame tick on a 24 fps content file and the virtual clock: pacing by
// the clock and by a stream sound, the message pump's share, display
// skipping, adaptive quality, the performance line and a content error.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerBitmapHost.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/fonts/glyphs/Cinnabar.h"
#include "player/foundation/IntervalTimer.h"
#include "player/foundation/PlayerTrace.h"
#include "player/foundation/tests/AsyncTestSupport.h"
#include "tools/qvfbuild/QvfBuilder.h"

// Counts the allocations of this thread while counting is on.
namespace {
thread_local bool countAllocations = false;
thread_local int64_t allocations = 0;
} // namespace

void* operator new(size_t size) {
    if (countAllocations) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
// The nothrow forms too, so that every allocation of the test binary pairs
// with the deletes above (the renderer allocates edges without throwing).
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (countAllocations) ++allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace player::testing {
namespace {

struct CountingTimer : IntervalTimer {
    CountingTimer(double interval, IntervalHost* host)
        : IntervalTimer(interval, true, host, nullptr, nullptr) {}
    void fire() override { ++fired; }
    int fired = 0;
};

// Timelines the test drives: each advance is counted (and may cost time or
// raise a content error); one stream sound may pace the tick.
struct Timelines : TickTimelines {
    void advanceFrame(ScriptThread* timeline) override {
        ++advanced;
        advancedTimelines.push_back(timeline);
        if (onAdvance) onAdvance();
    }
    bool waitsForItsSound(ScriptThread* timeline) override { return timeline == waiting; }
    ScriptThread* waiting = nullptr;
    std::vector<ScriptThread*> advancedTimelines;
    bool soundPacing(ScriptThread*, StreamPacing& out) override {
        if (!playing) return false;
        out = pacing;
        return true;
    }
    int advanced = 0;
    bool playing = false;
    StreamPacing pacing;
    std::function<void()> onAdvance;
};

std::vector<std::string>* traceLines = nullptr;
void collectTrace(int32_t category, const char* text) {
    if (category == 0 && traceLines) traceLines->push_back(text);
}

class CoreFrameTickTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        qvfbuild::QvfBuilder builder;
        builder.setFrameRate(rate << 8);
        for (int i = 0; i < 4; ++i) builder.addTag(1, std::vector<uint8_t>{});
        const std::vector<uint8_t> file = builder.build();
        player()->advanceClock(1000);
        inCollector(gc, [&] {
            player()->rootPlayer()->setUrl("file:///content/movie.qvf");
            player()->rootPlayer()->pushData(file.data(), int32_t(file.size()), 0);
        });
        player()->frameTick().state().timelines = &timelines;
        player()->setFramesEnabled(true);
        inCollector(gc, [&] { player()->frameTick().reportMovieStart(); });
    }
    FrameTickState& tick() { return player()->frameTick().state(); }
    // Advances the virtual clock to t, then fires the frame timer.
    void tickAt(int32_t t) {
        player()->advanceClock(uint64_t(t) - player()->clockMs());
        ASSERT_TRUE(platform->frameTimerFired());
    }
    ScriptThread* fakeTimeline(int i) { return reinterpret_cast<ScriptThread*>(uintptr_t(0x1000 + 16 * i)); }

    uint16_t rate = 24;
    Timelines timelines;
};

TEST_F(CoreFrameTickTest, TheClockPacesTheFrames) {
    const double interval = 1000.0 / 24;
    EXPECT_NEAR(player()->frameTick().frameInterval(), interval, 1e-9);
    EXPECT_DOUBLE_EQ(tick().frameTargetTime, 1000 + interval);
    tick().frameTimelines.add(fakeTimeline(0));
    auto* timer = new CountingTimer(10, player()->intervalHost());
    double id = 0;
    ASSERT_TRUE(player()->intervals().add(timer, id));

    // Before the frame's time (the last 5 ms before it): only the short
    // timer pass, which skips the pass the timer was made in.
    tickAt(1020);
    tickAt(1037);
    EXPECT_EQ(timelines.advanced, 0);
    EXPECT_EQ(tick().framesRun, 0);
    EXPECT_EQ(timer->fired, 1);

    tickAt(1042);
    EXPECT_EQ(timelines.advanced, 1);
    EXPECT_EQ(tick().framesRun, 1);
    EXPECT_DOUBLE_EQ(tick().frameClock, 1000 + 2 * interval);

    // 100 ms behind after the step: re-anchored to the tick plus the rest
    // of the difference modulo the interval, with no extra frame.
    const double stepped = tick().frameClock + interval;
    const int32_t late = int32_t(stepped) + 100;
    tickAt(late);
    EXPECT_EQ(timelines.advanced, 2);
    double rest = std::fmod(stepped - late, interval);
    if (rest < 0) rest += interval;
    EXPECT_DOUBLE_EQ(tick().frameClock, late + rest);
    EXPECT_DOUBLE_EQ(tick().frameTargetTime, tick().frameClock);
}

// The clock a timer pass reads again after each firing, in one call, is
// what the host's single readings say, before and after frames ran and
// the clock moved.
TEST_F(CoreFrameTickTest, ThePassClockAgreesWithTheHostsReadings) {
    IntervalHost* host = player()->intervalHost();
    tick().frameTimelines.add(fakeTimeline(0));
    for (int32_t t : {1000, 1020, 1042, 1105}) {
        if (t != 1000) tickAt(t);
        IntervalClock clock(host);
        clock.now = clock.framePeriodMs = clock.nextFrameTimeMs = -1;
        clock.refresh(host);
        EXPECT_EQ(clock.now, double(host->timerMs())) << t;
        EXPECT_EQ(clock.now, double(t)) << t;
        EXPECT_DOUBLE_EQ(clock.framePeriodMs, host->framePeriodMs()) << t;
        EXPECT_DOUBLE_EQ(clock.nextFrameTimeMs, host->nextFrameTimeMs()) << t;
        EXPECT_DOUBLE_EQ(clock.nextFrameTimeMs, tick().frameTargetTime) << t;
    }
    EXPECT_GT(tick().framesRun, 0);
}

// The finished sounds' events are raised in a tick too early for its frame
// (after the short timer pass) and in a tick with a frame after the frame's
// work; not once the runner is taken away.
TEST_F(CoreFrameTickTest, SoundCompletionsRunInEveryTickAfterItsFrames) {
    struct Runner : SoundCompletionRunner {
        void runSoundCompletions(CorePlayer&) override { framesSeen.push_back(timelines->advanced); }
        Timelines* timelines = nullptr;
        std::vector<int> framesSeen;
    } runner;
    runner.timelines = &timelines;
    tick().frameTimelines.add(fakeTimeline(0));
    player()->frameTick().setSoundCompletionRunner(&runner);
    tickAt(1020);
    EXPECT_EQ(runner.framesSeen, std::vector<int>({0}));
    tickAt(1042);
    EXPECT_EQ(runner.framesSeen, std::vector<int>({0, 1}));
    player()->frameTick().setSoundCompletionRunner(nullptr);
    tickAt(1084);
    EXPECT_EQ(timelines.advanced, 2);
    EXPECT_EQ(runner.framesSeen.size(), 2u);
}

class CoreFastFrameTest : public CoreFrameTickTest {
protected:
    void SetUp() override {
        rate = 120;
        CoreFrameTickTest::SetUp();
    }
};

TEST_F(CoreFastFrameTest, FramesAreNeverShorterThanASixtiethOfASecond) {
    const double before = tick().frameClock;
    tickAt(int32_t(before) + 1);
    EXPECT_EQ(tick().framesRun, 1);
    EXPECT_NEAR(tick().frameClock - before, 1000.0 / 60.0, 1e-9);
}

TEST_F(CoreFrameTickTest, ThePumpGetsAThirdOfTheFrame) {
    // trunc(41.67 × 0.33) = 13 ms: the pump delivers while at most 13 ms
    // went by.
    struct Case {
        uint64_t costMs;
        int delivered;
    };
    for (Case c : {Case{13, 2}, Case{7, 2}, Case{4, 4}}) {
        SCOPED_TRACE(c.costMs);
        HeadlessPlayer* p = player();
        MessageLog messages;
        PumpRequests pumps;
        auto* sender = new TestObject(p->async().asyncManager(), &p->async());
        for (int i = 0; i < 6; ++i) {
            auto* m = new TestMessage(&messages, i, [p, c] { p->advanceClock(c.costMs); });
            m->senderId = sender->id();
            p->async().postMessage(m, sender);
        }
        ASSERT_TRUE(platform->frameTimerFired());
        EXPECT_EQ(messages.delivered.load(), c.delivered);
        sender->cancel();
        inCollector(gc, [&] { p->async().pumpMessages(100000); });
    }
}

TEST_F(CoreFrameTickTest, TheLagWindowAddsFramesByTheStreamsBlocks) {
    const double interval = 1000.0 / 24;
    struct Case {
        const char* what;
        std::vector<int32_t> lags;
        int32_t samplesPerBlock, rateCode, extra;
        bool cleared;
    };
    const Case cases[] = {
        // sum 150, max 50, trimmed 100; 1,764 samples at 44 kHz: 40 ms
        // blocks; (41 + 25 + 21) / 40 = 2.
        {"lags 10 to 50", {10, 20, 30, 40, 50}, 1764, 3, 2, false},
        // The same block at 11 kHz counts four times the samples: 160 ms.
        {"an 11 kHz stream", {10, 20, 30, 40, 50}, 441, 1, 2, false},
        // trimmed 40 is below 44: nothing, and the window is cleared.
        {"small lags", {10, 10, 10, 10, 10}, 1764, 3, 0, true},
        {"no lag", {0, 0, 0, 0, 0}, 1764, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t samples[SoundLagWindow::kSamples];
        std::copy(c.lags.begin(), c.lags.end(), samples);
        bool clear = false;
        EXPECT_EQ(SoundLagWindow::correction(samples, interval, c.samplesPerBlock, c.rateCode, clear),
                  c.extra);
        EXPECT_EQ(clear, c.cleared);
    }
    // Recorded one at a time, a single positive lag clears the window.
    SoundLagWindow window;
    EXPECT_EQ(window.add(30, interval, 1764, 3), 0);
    EXPECT_EQ(window.sample(0), 0);
    EXPECT_EQ(window.index(), 1);
}

TEST_F(CoreFrameTickTest, AStreamSoundSetsTheFramesDue) {
    player()->soundStreamTimelines().add(fakeTimeline(1));
    tick().frameTimelines.add(fakeTimeline(0));
    timelines.playing = true;
    timelines.pacing = {7, 5, 1764, 3}; // two frames ahead of the timeline
    // On the frame's time: no lag, so exactly the two frames.
    tickAt(int32_t(std::nearbyint(tick().frameTargetTime)));
    EXPECT_EQ(timelines.advanced, 2);
    EXPECT_EQ(tick().framesRun, 2);
    EXPECT_EQ(tick().framesSkipped, 1);
    EXPECT_EQ(tick().soundSyncedTimeline, fakeTimeline(1));

    // A sound that has not reached the timeline runs no frame, early or not.
    timelines.pacing = {5, 5, 1764, 3};
    tickAt(int32_t(player()->clockMs()) + 200);
    EXPECT_EQ(timelines.advanced, 2);
}

TEST_F(CoreFrameTickTest, ATimelineWaitingForItsSoundIsLeftUnlessItPacesTheTick) {
    ScriptThread* synced = fakeTimeline(1);
    ScriptThread* other = fakeTimeline(2);
    player()->soundStreamTimelines().add(synced);
    tick().frameTimelines.add(synced);
    tick().frameTimelines.add(other);
    timelines.playing = true;
    timelines.pacing = {6, 5, 1764, 3};
    struct Case {
        const char* what;
        ScriptThread* waiting;
        uint8_t throttleByte;
        std::vector<ScriptThread*> advanced;
    };
    const Case cases[] = {
        {"the other waits", other, 0, {synced}},
        {"the synced one never waits", synced, 0, {other, synced}},
        {"throttled, none waits", other, 1, {other, synced}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        timelines.waiting = c.waiting;
        tick().throttleRequestByte = c.throttleByte;
        timelines.advancedTimelines.clear();
        tickAt(int32_t(std::nearbyint(tick().frameTargetTime)));
        std::vector<ScriptThread*> sorted = timelines.advancedTimelines;
        std::sort(sorted.begin(), sorted.end());
        std::vector<ScriptThread*> expected = c.advanced;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
    }
}

TEST_F(CoreFrameTickTest, AContentErrorStopsTheTicksRemainingFrames) {
    player()->soundStreamTimelines().add(fakeTimeline(1));
    tick().frameTimelines.add(fakeTimeline(0));
    timelines.playing = true;
    timelines.pacing = {8, 5, 1764, 3};
    timelines.onAdvance = [this] { player()->quitting().flagContentError(); };
    tickAt(int32_t(std::nearbyint(tick().frameTargetTime)));
    EXPECT_EQ(timelines.advanced, 1); // not three
    // Later ticks only see the quit.
    tickAt(int32_t(player()->clockMs()) + 100);
    EXPECT_EQ(timelines.advanced, 1);
    EXPECT_EQ(player()->commands(), (std::vector<std::string>{"ZSCommand:quit"}));
}

TEST_F(CoreFrameTickTest, DisplaySkippingChangesAtMostEvery500Ms) {
    FrameTickState& t = tick();
    t.frameSkip = {true, 100, 50, 0};
    for (int i = 0; i < 8; ++i) {
        t.workTimes.add(20, FrameTickState::kAverageLimit);
        t.displayTimes.add(30, FrameTickState::kAverageLimit);
        t.frameIntervals.add(60, FrameTickState::kAverageLimit);
    }
    auto adjustAt = [&](int32_t now) {
        t.tickTime = now;
        t.lastFrameTime = now - 60;
        t.framesDue = 1;
        player()->frameTick().updateDisplaySkipping();
    };
    t.nextSkipAdjustment = 5000;
    adjustAt(5000); // not after the adjustment time yet
    EXPECT_EQ(t.displayEighths, 8);
    EXPECT_EQ(t.minimumDisplayGap, 0);
    // Work 20 and display 30 a frame leave room for 6 of 8 updates:
    // m = 160 + 240 - 60 = 340, gap 340 / 6.
    adjustAt(5001);
    EXPECT_EQ(t.displayEighths, 6);
    EXPECT_EQ(t.minimumDisplayGap, 56);
    EXPECT_EQ(t.nextSkipAdjustment, 5501);
    // The work grows: no change until 500 ms have gone by.
    for (int i = 0; i < 8; ++i) t.workTimes.add(40, FrameTickState::kAverageLimit);
    adjustAt(5400);
    EXPECT_EQ(t.displayEighths, 6);
    adjustAt(5502);
    EXPECT_EQ(t.displayEighths, 4);
    EXPECT_EQ(t.minimumDisplayGap, 56);
    // Two frames due show every frame again at once.
    t.framesDue = 2;
    t.tickTime = 5503;
    player()->frameTick().updateDisplaySkipping();
    EXPECT_EQ(t.displayEighths, 8);
    EXPECT_EQ(t.minimumDisplayGap, 0);
}

TEST_F(CoreFrameTickTest, QualityAdaptsAfterFiveCountedFramesAndElevenSinceASwitch) {
    FrameTickState& t = tick();
    t.automaticQuality = 1;
    tick().frameTimelines.add(fakeTimeline(0));
    int64_t cost = 50; // slower than the frame
    timelines.onAdvance = [&] { player()->advanceClock(uint64_t(cost)); };
    std::vector<int32_t> qualities;
    for (int i = 0; i < 20; ++i) {
        if (i == 5) cost = 1; // fast from the sixth frame on
        tickAt(int32_t(std::ceil(t.frameTargetTime)));
        qualities.push_back(t.quality);
    }
    // HIGH drops to LOW at the fifth counted frame; MEDIUM follows no
    // sooner than 11 frames after that switch, once the fast frames are
    // more than a third of those counted.
    std::vector<int32_t> expected(20, 0);
    for (int i = 0; i < 4; ++i) expected[size_t(i)] = 2;
    int firstMedium = -1;
    for (int i = 0; i < 20; ++i)
        if (qualities[size_t(i)] == 1) {
            firstMedium = i;
            break;
        }
    ASSERT_GE(firstMedium, 15);
    for (int i = firstMedium; i < 20; ++i) expected[size_t(i)] = 1;
    EXPECT_EQ(qualities, expected);
    EXPECT_EQ(t.countedFrames, 20);
}

TEST_F(CoreFrameTickTest, ThePerformanceLineIsWrittenEveryTenSeconds) {
    std::vector<std::string> lines;
    traceLines = &lines;
    setTraceSink(collectTrace);
    const uint32_t mask = traceMask();
    setTraceMask(mask | 1);
    globals->settings.enableFileLogging = 1;
    for (int i = 0; i < 260; ++i) tickAt(int32_t(std::ceil(tick().frameTargetTime)));
    setTraceMask(mask);
    setTraceSink(nullptr);
    traceLines = nullptr;
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_EQ(line.rfind("ver=10,mode=cpu,vm=2,w=550,h=400,expfps=24.000000,avgfps=", 0), 0u) << line;
    EXPECT_NE(line.find(",url=\"file:///content/movie.qvf\"\r\n"), std::string::npos) << line;
    // The counters behind it.
    EXPECT_GE(tick().framesRun, 240);
    EXPECT_GT(tick().peakHeap, 0);
}

// A decoded picture the frames have not touched for 300 ticks is purged
// by the next tick that runs frames; early ticks do not age the cache.
TEST_F(CoreFrameTickTest, TicksWithFramesAgeTheBitmapCache) {
    struct Item : BitmapCacheItem {
        using BitmapCacheItem::BitmapCacheItem;
        uint64_t byteSize() const override { return 64; }
        bool isPurgeable() const override { return true; }
        void purge() override {
            ++purges;
            remove();
        }
        int purges = 0;
    };
    BitmapCache& cache = bitmapHostOf(player())->bitmapCache();
    ASSERT_EQ(existingBitmapHostOf(player()), bitmapHostOf(player()));
    Item item(&cache, BitmapCacheItem::kMipLevel);
    item.touch();
    cache.setNow(cache.now() + 299);
    const uint32_t before = cache.now();
    tickAt(int32_t(std::ceil(tick().frameTargetTime)));
    EXPECT_EQ(cache.now(), before + 1);
    EXPECT_EQ(item.purges, 0);                // untouched for 300 ticks: not more than 300
    tickAt(int32_t(player()->clockMs()) + 1); // too early: no frame, no aging
    EXPECT_EQ(cache.now(), before + 1);
    tickAt(int32_t(std::ceil(tick().frameTargetTime)));
    EXPECT_EQ(cache.now(), before + 2);
    EXPECT_EQ(item.purges, 1);
    EXPECT_EQ(cache.bytes(BitmapCacheItem::kMipLevel), 0u);
}

TEST_F(CoreFrameTickTest, ATickWithNothingDueAllocatesNothing) {
    tick().frameTimelines.add(fakeTimeline(0));
    auto* timer = new CountingTimer(1000, player()->intervalHost());
    double id = 0;
    ASSERT_TRUE(player()->intervals().add(timer, id));
    tickAt(1042); // a frame, which sizes what the tick reuses
    ASSERT_EQ(timelines.advanced, 1);
    const size_t heapBytes = gc->bytesInUse();
    allocations = 0;
    countAllocations = true;
    for (int32_t t = 1050; t < 1080; t += 5) {
        player()->advanceClock(uint64_t(t) - player()->clockMs());
        platform->frameTimerFired();
    }
    countAllocations = false;
    EXPECT_EQ(timelines.advanced, 1); // all too early
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(gc->bytesInUse(), heapBytes);
}

// The glyph renderer's images age with the frames: one no frame used for 30
// seconds of player time is gone at the next frame, one used in every frame
// stays.
TEST_F(CoreFrameTickTest, GlyphImagesUnusedForThirtySecondsGoAtTheNextFrame) {
    EXPECT_FALSE(player()->hasCinnabar());
    Cinnabar* glyphs = player()->getCinnabar();
    ASSERT_TRUE(player()->hasCinnabar());
    EXPECT_EQ(player()->getCinnabar(), glyphs);
    cinnabar::CinnabarCache* cache = glyphs->imageCache();
    int32_t now = int32_t(player()->clockMs());
    tickAt(now += 42);
    const int32_t inserted = int32_t(glyphs->cacheStamp);
    EXPECT_EQ(inserted, now);
    auto find = [&](uint32_t id, bool touch) {
        const uint32_t key[11] = {id};
        int32_t found = 0;
        cinnabar::CinnabarCacheEntry** link = nullptr;
        cinnabar::cinnabarCacheLookup(glyphs->core, cache, key, touch, &found, glyphs->cacheStamp, &link);
        return found != 0;
    };
    for (uint32_t id : {1u, 2u}) {
        const uint32_t key[11] = {id};
        int32_t found = 0;
        cinnabar::CinnabarCacheEntry** link = nullptr;
        cinnabar::cinnabarCacheLookup(glyphs->core, cache, key, 0, &found, glyphs->cacheStamp, &link);
        cinnabar::CinnabarImage* image = glyphs->newImage(2, 2);
        ASSERT_EQ(cinnabar::cinnabarCacheInsert(glyphs->core, cache, link, key, image, glyphs->cacheStamp),
                  0);
        ++image->refCount;
    }
    while (now + 42 < inserted + 30000) {
        tickAt(now += 42);
        EXPECT_TRUE(find(1, true));
    }
    EXPECT_TRUE(find(2, false)) << "not yet 30 s unused at the last frame's trim";
    tickAt(now += 2000);
    EXPECT_TRUE(find(1, false));
    EXPECT_FALSE(find(2, false));
    EXPECT_EQ(glyphs->cacheStamp, uint32_t(tick().tickTime));
}

} // namespace
} // namespace player::testing
