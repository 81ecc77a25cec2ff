// The telemetry stack sampler with ticks given by the test, and allocation
// telemetry over the player's collector: what reaches the tool's side of a
// session.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "api/system/tests/SystemTestSupport.h"
#include "gc/GC.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/TelemetryCycleClock.h"
#include "player/core/TelemetryMemorySampler.h"
#include "player/core/TelemetrySampler.h"
#include "player/media/AudioDecompressor.h"
#include "player/telemetry/TelemetryConfig.h"
#include "player/telemetry/TelemetryStreamSink.h"
#include "player/telemetry/TelemetryTransport.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"
#include "player/telemetry/tests/ToolSide.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

class KeepingTransport : public TelemetryTransport {
public:
    void setListener(TransportListener*) override {}
    bool connect() override { return true; }
    void close() override {}
    bool isConnected() const override { return true; }
    void send(const uint8_t* bytes, size_t length) override {
        sent.insert(sent.end(), bytes, bytes + length);
    }
    void flush() override {}
    size_t memorySize() const override { return 0; }
    uint64_t takeSendTime() override { return 0; }
    std::vector<uint8_t> sent;
};

// One record as the tool reads it: its name and the rest of its line.
struct Seen {
    std::string name;
    std::string line;
    // A member's text, up to the next separator of its level.
    std::string member(const std::string& key) const {
        const size_t at = line.find(key + "=");
        if (at == std::string::npos) return "?";
        size_t end = at + key.size() + 1;
        int depth = 0;
        for (; end < line.size(); ++end) {
            const char c = line[end];
            if (c == '{' || c == '<' || c == '(') ++depth;
            if ((c == '}' || c == '>' || c == ')') && depth-- == 0) break;
            if (c == ',' && depth == 0) break;
        }
        return line.substr(at + key.size() + 1, end - at - key.size() - 1);
    }
};

class TelemetrySamplerTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
        session.start();
    }
    void TearDown() override {
        if (core) core->adoptTelemetrySampler(nullptr);
        SystemApiTest::TearDown();
    }
    // The records written since the last call.
    std::vector<Seen> written() {
        session.flush();
        std::vector<Seen> out;
        for (const std::string& line : tool.read(transport.sent)) {
            const size_t name = line.find("name=\"");
            out.push_back(
                {name == std::string::npos ? "" : line.substr(name + 6, line.find('"', name + 6) - name - 6),
                 line});
        }
        return out;
    }
    static std::vector<Seen> named(const std::vector<Seen>& all, const std::string& name) {
        std::vector<Seen> out;
        for (const Seen& s : all)
            if (s.name == name) out.push_back(s);
        return out;
    }
    Atom get(Atom object, const char* name) { return toplevel->getPublicProperty(object, str(name)); }
    Atom probe() { return contentClass(toplevel, "SamplerProbe")->constructNoArgs()->atom(); }
    void call(Atom object, const char* method, int32_t argument) {
        Atom argv[2] = {object, qvmplus::intToAtom(argument)};
        core->atomToScriptObject(get(object, method))->call(1, argv);
    }

    KeepingTransport transport;
    TelemetryStreamSink stream{&transport};
    telemetry_test::FakeClock clock;
    Telemetry session{&stream, &clock, &transport};
    telemetry_test::ToolSide tool;
};

// Frames of one method pushed as the VM pushes them.
class PushedFrames {
public:
    PushedFrames(qvmplus::QvmCore* core, void* methodEnv, uint32_t count) : core_(core), frames_(count) {
        for (qvmplus::ScriptCallFrame& f : frames_) {
            f.previous = core->callFrames;
            f.word = reinterpret_cast<uintptr_t>(methodEnv);
            core->callFrames = &f;
        }
    }
    ~PushedFrames() { core_->callFrames = frames_.front().previous; }

private:
    qvmplus::QvmCore* core_;
    std::vector<qvmplus::ScriptCallFrame> frames_;
};

TEST_F(TelemetrySamplerTest, TicksBecomeOneSampleWithTheirTimesAndADeepStackIsCut) {
    inContent("http://a.example.com/m.qvf", [&] {
        Atom p = probe();
        void* env = core->atomToScriptObject(get(p, "dive"))->functionCallEnv();
        ASSERT_NE(env, nullptr);
        TelemetrySampler sampler(core);
        sampler.setTickThreadEnabled(false);
        core->setTelemetrySampler(&sampler);
        sampler.start(&session);
        EXPECT_TRUE(core->entryHooks);
        written();

        // Ticks with no script method on the stack are dropped. Fewer than
        // 101 ticks: the median is 1000.
        clock.advance(700);
        sampler.tick();
        sampler.takeSample();
        sampler.flush();
        std::vector<Seen> dropped = written();
        EXPECT_TRUE(named(dropped, ".sampler.sample").empty());
        std::vector<Seen> median = named(dropped, ".sampler.medianInterval");
        ASSERT_EQ(median.size(), 1u);
        EXPECT_EQ(median[0].member("value"), "1000");
        EXPECT_EQ(named(dropped, ".sampler.maxInterval").at(0).member("value"), "700");

        {
            PushedFrames frames(core, env, 200);
            EXPECT_EQ(sampler.callDepth(), 129u);
            uint32_t ids[TelemetrySampler::kMaxDepth];
            EXPECT_EQ(sampler.recordStack(ids), 128u);
            EXPECT_EQ(ids[127], TelemetrySampler::kCutMarker);
            EXPECT_EQ(ids[126], ids[0]);

            // 30 ticks 1 ms apart and no sampling point: one sample of 30.
            for (int i = 0; i < 30; ++i) {
                clock.advance(1000);
                sampler.tick();
            }
            EXPECT_EQ(sampler.samplePending.load(), 1);
            core->takeDueSamples();
            EXPECT_EQ(sampler.samplePending.load(), 0);
        }
        sampler.flush();
        std::vector<Seen> first = written();
        std::vector<Seen> samples = named(first, ".sampler.sample");
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_EQ(samples[0].member("numticks"), "30");
        const std::string times = samples[0].member("ticktimes");
        EXPECT_EQ(std::count(times.begin(), times.end(), ','), 29) << times;
        EXPECT_EQ(times.rfind("fixed<", 0), 0u) << times;
        const std::string stack = samples[0].member("callstack");
        EXPECT_NE(stack.find(",4294967295>"), std::string::npos) << stack;
        EXPECT_EQ(std::count(stack.begin(), stack.end(), ','), 127) << stack;
        // The method was named once, with the sample.
        std::vector<Seen> names = named(first, ".sampler.methodNameMap");
        ASSERT_EQ(names.size(), 1u);
        EXPECT_NE(names[0].line.find("dive|"), std::string::npos) << names[0].line;
        EXPECT_TRUE(named(first, ".sampler.medianInterval").empty());
        EXPECT_EQ(named(first, ".sampler.maxInterval").at(0).member("value"), "1000");
        EXPECT_EQ(named(first, ".sampler.averageInterval").at(0).member("value"), "1000");

        // Nothing new: no samples, names or median again.
        sampler.flush();
        std::vector<Seen> second = written();
        EXPECT_TRUE(named(second, ".sampler.sample").empty());
        EXPECT_TRUE(named(second, ".sampler.methodNameMap").empty());
        EXPECT_TRUE(named(second, ".sampler.medianInterval").empty());

        // 120 ticks in all, 80 of them 400 us apart: the median is 400.
        for (int i = 0; i < 90; ++i) {
            clock.advance(i < 80 ? 400 : 3000);
            sampler.tick();
        }
        sampler.flush();
        EXPECT_EQ(named(written(), ".sampler.medianInterval").at(0).member("value"), "400");

        sampler.stop();
        EXPECT_FALSE(core->entryHooks);
        core->setTelemetrySampler(nullptr);
    });
}

// The allocation sampler as the player's core makes it, started by detailed
// metrics.
class AllocationTracesTest : public TelemetrySamplerTest {
protected:
    PlayerTelemetry* start(bool objectTraces, bool allTraces) {
        TelemetryConfig config;
        config.scriptObjectAllocationTraces = objectTraces;
        config.allGCAllocationTraces = allTraces;
        telemetry = std::make_unique<PlayerTelemetry>(player(), &session, config);
        core->adoptTelemetrySampler(new TelemetryMemorySampler(core));
        telemetry->setCoreReady(core);
        telemetry->startDetailedMetrics();
        sampler = static_cast<TelemetryMemorySampler*>(core->playerTelemetrySampler());
        written();
        return telemetry.get();
    }
    void TearDown() override {
        if (telemetry) telemetry->coreGone(core);
        telemetry.reset();
        TelemetrySamplerTest::TearDown();
    }
    std::unique_ptr<PlayerTelemetry> telemetry;
    TelemetryMemorySampler* sampler = nullptr;
};

TEST_F(AllocationTracesTest, ObjectsOfOneSiteShareAStackSentOnceAndAreDeletedWhenCollected) {
    inContent("http://a.example.com/m.qvf", [&] {
        start(true, false);
        ASSERT_TRUE(sampler->objectTracesOn());
        Atom p = probe();
        call(p, "makeFoos", 2);
        call(p, "makeFoos", 1);
        telemetry->sendPeriodicMetrics();
        std::vector<Seen> all = written();
        std::vector<Seen> foos;
        for (const Seen& s : named(all, ".memory.newObject"))
            if (s.member("type") == "\"[object SamplerFoo]\"") foos.push_back(s);
        ASSERT_EQ(foos.size(), 3u);
        EXPECT_NE(foos[0].member("stackid"), "0");
        EXPECT_EQ(foos[0].member("stackid"), foos[1].member("stackid"));
        EXPECT_EQ(foos[0].member("stackid"), foos[2].member("stackid"));
        EXPECT_NE(foos[0].member("id"), foos[1].member("id"));
        EXPECT_NE(foos[0].member("size"), "0");
        // Each stack once; the Foos' is one method deep.
        std::vector<Seen> stacks = named(all, ".memory.stackIdMap");
        ASSERT_EQ(stacks.size(), 1u);
        EXPECT_EQ(stacks[0].member("value").rfind("<1,", 0), 0u) << stacks[0].line;
        std::vector<Seen> names = named(all, ".sampler.methodNameMap");
        ASSERT_EQ(names.size(), 1u);
        EXPECT_NE(names[0].line.find("makeFoos|"), std::string::npos) << names[0].line;

        // Dropped and collected: a delete for each.
        toplevel->setPublicProperty(p, str("kept"), qvmplus::nullObjectAtom);
        p = qvmplus::nullObjectAtom;
        core->gc()->collect(false, true);
        std::vector<Seen> after = written();
        int deleted = 0;
        for (const Seen& foo : foos)
            for (const Seen& d : named(after, ".memory.deleteObject"))
                if (d.member("id") == foo.member("id")) ++deleted;
        EXPECT_EQ(deleted, 3);
        EXPECT_TRUE(named(after, ".memory.stackIdMap").empty());
    });
}

// The transport went away: recording stops with what it held, and the
// collector no longer reports to the sampler.
TEST_F(AllocationTracesTest, RecordingStopsWhenTheSamplersAreStopped) {
    inContent("http://a.example.com/m.qvf", [&] {
        start(true, true);
        Atom p = probe();
        call(p, "makeFoos", 2);
        telemetry->stopSamplers();
        EXPECT_FALSE(sampler->objectTracesOn());
        EXPECT_NE(core->gc()->sampler, static_cast<HXgc::GCSampler*>(sampler));
        call(p, "makeFoos", 2);
        telemetry->sendPeriodicMetrics();
        EXPECT_TRUE(named(written(), ".memory.newObject").empty());
    });
}

TEST_F(AllocationTracesTest, AStackDeeperThan128MethodsIsCut) {
    inContent("http://a.example.com/m.qvf", [&] {
        start(true, false);
        call(probe(), "dive", 150);
        sampler->flushEvents();
        std::vector<Seen> stacks = named(written(), ".memory.stackIdMap");
        ASSERT_FALSE(stacks.empty());
        // The records back to back: depth, then that many ids.
        std::string map = stacks.back().member("value");
        std::vector<double> words;
        for (size_t at = map.find('<') + 1; at < map.size(); at = map.find(',', at) + 1) {
            words.push_back(std::stod(map.substr(at)));
            if (map.find(',', at) == std::string::npos) break;
        }
        bool cut = false;
        for (size_t at = 0; at < words.size(); at += size_t(words[at]) + 1) {
            ASSERT_LE(words[at], 128) << map;
            if (words[at] == 128) cut = words[at + 128] == double(TelemetrySampler::kCutMarker);
        }
        EXPECT_TRUE(cut) << map.substr(0, 80);
    });
}

TEST_F(AllocationTracesTest, AnItemFreedBeforeTheFlushGoesOutWithTheFreedSizeThenItsDelete) {
    inContent("http://a.example.com/m.qvf", [&] {
        start(true, false);
        HXgc::GC* gc = core->gc();
        void* item = gc->allocate(200, 0);
        sampler->recordNamedAllocation(item, ".mem.bitmap.image", 150);
        gc->free(item);
        sampler->flushEvents();
        std::vector<Seen> all = written();
        std::vector<Seen> made = named(all, ".memory.newObject");
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].member("type"), "\".mem.bitmap.image\"");
        EXPECT_GE(std::stoi(made[0].member("size")), 200);
        std::vector<Seen> deleted = named(all, ".memory.deleteObject");
        ASSERT_EQ(deleted.size(), 1u);
        EXPECT_EQ(deleted[0].member("id"), made[0].member("id"));
        // The delete comes after the object.
        auto at = [&](const std::string& name) {
            return std::find_if(all.begin(), all.end(), [&](const Seen& s) { return s.name == name; }) -
                   all.begin();
        };
        EXPECT_LT(at(".memory.newObject"), at(".memory.deleteObject"));
    });
}

TEST_F(AllocationTracesTest, InternalAllocationsFromTheThresholdUpAndOnlyWithObjectTraces) {
    struct Case {
        bool objectTraces;
        size_t size;
        bool reported;
    } cases[] = {{true, 1023, false}, {true, 1024, true}, {false, 4096, false}};
    for (const Case& c : cases) {
        inContent("http://a.example.com/m.qvf", [&] {
            start(c.objectTraces, true);
            HXgc::GC* gc = core->gc();
            // The hook's report of an item of exactly that size (the
            // collector's own would round it to its size class).
            static char item[8];
            sampler->recordAllocation(item, c.size);
            // A real large allocation goes through the heap's hook.
            void* large = gc->allocate(8000, 0);
            sampler->flushEvents();
            std::vector<Seen> made = named(written(), ".memory.newObject");
            int internal = 0;
            for (const Seen& s : made) internal += s.member("type") == "\"[Internal Object]\"";
            EXPECT_EQ(internal, (c.reported ? 1 : 0) + (c.objectTraces ? 1 : 0)) << c.size;
            sampler->recordDeallocation(item, c.size);
            gc->free(large);
            telemetry->coreGone(core);
            telemetry.reset();
            core->adoptTelemetrySampler(nullptr);
        });
    }
}

// While an attribution runs, what the collector and the fixed-size
// allocator hand out (a sound decoder among them) is counted into its
// counter, frees of it taken back, and not reported; once it ends, nothing
// more is counted and the collector's allocations are reported again.
TEST_F(AllocationTracesTest, AnAttributionCountsAllocationsInsteadOfReportingThem) {
    inContent("http://a.example.com/m.qvf", [&] {
        start(true, true);
        HXgc::GC* gc = core->gc();
        // Attached to its collector as it was made, inside that collector.
        EXPECT_EQ(gc->attachedMemorySampler, static_cast<HXgc::IMemorySampler*>(sampler));
        int32_t counter = 0;
        void* kept = nullptr;
        {
            AllocationAttribution attribution(&counter);
            ASSERT_EQ(attribution.sampler(), sampler);
            kept = gc->allocate(8000, 0);
            void* dropped = gc->allocate(4000, 0);
            EXPECT_GE(counter, 12000);
            const int32_t both = counter;
            gc->free(dropped);
            EXPECT_LE(counter, both - 4000);
            EXPECT_GE(counter, 8000);
            const int32_t before = counter;
            std::unique_ptr<AudioDecompressor> decoder = createAudioDecompressor(soundformat::kPcmNative);
            ASSERT_NE(decoder, nullptr);
            EXPECT_GE(counter - before, int32_t(sizeof(*decoder)));
        }
        const int32_t counted = counter;
        void* after = gc->allocate(8000, 0);
        EXPECT_EQ(counter, counted);
        sampler->flushEvents();
        int internal = 0;
        for (const Seen& s : named(written(), ".memory.newObject"))
            internal += s.member("type") == "\"[Internal Object]\"";
        EXPECT_EQ(internal, 1); // the one made after the attribution
        gc->free(after);
        gc->free(kept);
        // Without allocation traces nobody counts.
        telemetry->coreGone(core);
        telemetry.reset();
        core->adoptTelemetrySampler(nullptr);
        EXPECT_EQ(gc->attachedMemorySampler, nullptr);
        AllocationAttribution none(&counter);
        EXPECT_EQ(none.sampler(), nullptr);
    });
}

// The cycle clock over the host's session clock: each read lies between
// the session clock's reads around it (give or take the slope's error) and
// never goes back; over a given clock every read is that clock's.
TEST(TelemetryCycleClockTest, FollowsTheSessionClockAndNeverGoesBack) {
    KeepingTransport transport;
    TelemetryStreamSink stream{&transport};
    Telemetry host{&stream, nullptr, &transport};
    host.start();
    TelemetryCycleClock clock;
    clock.reset(&host);
    uint64_t last = 0;
    int reads = 0;
    for (uint64_t start = host.currentTime(); host.currentTime() < start + 6000; ++reads) {
        const uint64_t before = host.currentTime();
        const uint64_t t = clock.now();
        const uint64_t after = host.currentTime();
        ASSERT_GE(t + 100, before) << reads;
        ASSERT_LE(t, after + 100) << reads;
        ASSERT_GE(t, last) << reads;
        last = t;
    }
    EXPECT_GT(reads, 100);

    telemetry_test::FakeClock fake;
    Telemetry given{&stream, &fake, &transport};
    given.start();
    clock.reset(&given);
    EXPECT_FALSE(clock.usesCounter());
    fake.advance(1234);
    EXPECT_EQ(clock.now(), given.currentTime());
    clock.reset(nullptr);
    EXPECT_EQ(clock.now(), 0u);
}

} // namespace
} // namespace player::testing
