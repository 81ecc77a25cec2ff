// The span objects: what they record and how they raise and lower the
// session's depth, over a null sink, a closed session and an open one, on
// one thread and on several at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "player/telemetry/TelemetrySpan.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"

namespace player {
namespace {

using telemetry_test::FakeClock;
using telemetry_test::Record;
using telemetry_test::RecordingSink;

// Nested plain and value spans, as the player opens them.
void nestedSpans(Telemetry* sink) {
    TelemetrySpan outer(sink, ".outer");
    {
        TelemetryIntSpan key(sink, ".player.key.down", 65, true);
        TelemetryUIntSpan touch(sink, ".player.touch", 3u, true);
        TelemetryTextSpan event(sink, ".ql.event", "click", true);
        TelemetrySpan inner(sink, ".inner", true);
    }
}

TEST(TelemetrySpan, OverANullSinkOrAClosedSessionNothingHappensAndNoLockIsTaken) {
    FakeClock clock;
    RecordingSink sink;
    Telemetry closed(&sink, &clock);
    Telemetry stopped(&sink, &clock);
    stopped.start();
    stopped.stop();
    const size_t recorded = sink.records.size();
    const uint64_t reads = clock.reads.load();
    // Another thread holds both sessions' locks throughout: a span or a
    // recording call that took one would never return.
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        CriticalSectionGuard a(closed.criticalSection());
        CriticalSectionGuard b(stopped.criticalSection());
        held = true;
        while (!done) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    nestedSpans(nullptr);
    for (Telemetry* session : {&closed, &stopped}) {
        nestedSpans(session);
        session->writeInt(".x", 1);
        session->writeSpanString(".x", 0, "y", true, false);
        session->writeTime(".x");
        EXPECT_EQ(session->bufferLength(), 0u);
        EXPECT_EQ(session->depth(), 0);
    }
    done = true;
    holder.join();
    EXPECT_EQ(sink.records.size(), recorded);
    EXPECT_EQ(clock.reads.load(), reads) << "no clock reading either";
}

TEST(TelemetrySpan, NestedSpansMeasureTheirDeltasFromThePreviousRecord) {
    FakeClock clock;
    RecordingSink sink;
    Telemetry session(&sink, &clock);
    session.start();
    clock.advance(100);
    {
        TelemetrySpan outer(&session, ".outer");
        EXPECT_EQ(session.depth(), 1);
        clock.advance(10);
        {
            TelemetrySpan inner(&session, ".inner");
            EXPECT_EQ(session.depth(), 2);
            clock.advance(10);
        }
        EXPECT_EQ(session.depth(), 1);
        clock.advance(10);
    }
    EXPECT_EQ(session.depth(), 0);
    const std::vector<Record> r = sink.measured();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, ".inner");
    EXPECT_EQ(r[0].span, 10u);
    EXPECT_EQ(r[0].delta, 120u) << "from the session's beginning, the previous timing record";
    EXPECT_EQ(r[1].name, ".outer");
    EXPECT_EQ(r[1].span, 30u);
    EXPECT_EQ(r[1].delta, 10u) << "from the inner span's end";
}

TEST(TelemetrySpan, ValueSpansCarryTheirValueAndLowerTheDepthOnce) {
    FakeClock clock;
    RecordingSink sink;
    Telemetry session(&sink, &clock);
    session.start();
    nestedSpans(&session);
    // The frame tick writes its ".enter" mark only at depth 0: value spans
    // must not leave the depth raised.
    EXPECT_EQ(session.depth(), 0);
    const std::vector<Record> r = sink.measured();
    ASSERT_EQ(r.size(), 4u) << "the unforced outer span lasted 0 microseconds";
    EXPECT_EQ(r[0].name, ".inner");
    EXPECT_EQ(r[0].kind, TelemetryRecordKind::kSpan);
    EXPECT_EQ(r[1].name, ".ql.event");
    EXPECT_EQ(r[1].kind, TelemetryRecordKind::kSpanValue);
    EXPECT_EQ(r[1].text, "click");
    EXPECT_EQ(r[2].name, ".player.touch");
    EXPECT_EQ(r[2].valueKind, TelemetryValueKind::kUInt);
    EXPECT_EQ(r[2].value.uint32, 3u);
    EXPECT_EQ(r[3].name, ".player.key.down");
    EXPECT_EQ(r[3].valueKind, TelemetryValueKind::kInt);
    EXPECT_EQ(r[3].value.int32, 65);
}

TEST(TelemetrySpan, ASpanOutlivingItsSessionRecordsNothingAndStillLowersTheDepth) {
    FakeClock clock;
    RecordingSink sink;
    Telemetry session(&sink, &clock);
    session.start();
    {
        TelemetryIntSpan span(&session, ".key", 1, true);
        EXPECT_EQ(session.depth(), 1);
        session.stop();
    }
    EXPECT_EQ(session.depth(), 0);
    EXPECT_TRUE(sink.measured().empty());
    // One begun before the session opened measures from the session clock's
    // 0 and raises no depth.
    {
        TelemetrySpan early(&session, ".early");
        EXPECT_EQ(session.depth(), 0);
        session.start();
        clock.advance(40);
    }
    EXPECT_EQ(session.depth(), 0);
    ASSERT_EQ(sink.records.size(), 7u);
    EXPECT_EQ(sink.records.back().name, ".early");
    EXPECT_EQ(sink.records.back().span, 40u);
}

TEST(TelemetrySpan, SpansOnSeveralThreadsAtOnceLeaveTheDepthAtZero) {
    constexpr int kThreads = 4, kRounds = 2000;
    FakeClock clock;
    clock.step = 1;
    RecordingSink sink;
    Telemetry open(&sink, &clock), closed(&sink, &clock);
    open.start();
    const size_t opened = sink.records.size();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                nestedSpans(&open);
                nestedSpans(&closed);
                nestedSpans(nullptr);
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(open.depth(), 0);
    EXPECT_EQ(closed.depth(), 0);
    // Four forced spans a round; the unforced outer one lasts long enough to
    // pass only sometimes.
    EXPECT_GE(sink.records.size() - opened, size_t(kThreads) * kRounds * 4);
    EXPECT_LE(sink.records.size() - opened, size_t(kThreads) * kRounds * 5);
}

} // namespace
} // namespace player
