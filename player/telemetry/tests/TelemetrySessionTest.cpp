// The session: its opening records, the common frame of every recording
// call, the span rules and their deltas, the end of a session, and the
// command table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "player/telemetry/MetricNameTree.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"

namespace player {
namespace {

using telemetry_test::FakeClock;
using telemetry_test::Record;
using telemetry_test::RecordingSink;

class SessionTest : public ::testing::Test {
protected:
    // Microseconds of the session clock now.
    uint64_t now() { return session.currentTime(); }

    FakeClock clock;
    RecordingSink sink;
    Telemetry session{&sink, &clock};
};

TEST_F(SessionTest, ConstructionIsInactiveWithTheDefaults) {
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(session.depth(), 0);
    EXPECT_EQ(session.spanThreshold(), 5u);
    EXPECT_EQ(Telemetry::kFlushInterval, 1000u);
    EXPECT_EQ(session.bufferLength(), 0u);
    EXPECT_TRUE(sink.records.empty());
    EXPECT_EQ(sink.opens, 0);
}

TEST_F(SessionTest, ASessionOpensWithItsThreeRecordsInOrder) {
    clock.wallMillis = 1700000000123.0;
    session.start();
    ASSERT_TRUE(session.isActive());
    EXPECT_EQ(sink.opens, 1);
    ASSERT_EQ(sink.records.size(), 3u);
    const Record& version = sink.records[0];
    EXPECT_EQ(version.kind, TelemetryRecordKind::kValue);
    EXPECT_EQ(version.name, ".tlm.version");
    EXPECT_EQ(version.valueKind, TelemetryValueKind::kString);
    EXPECT_EQ(version.text, "3,2");
    EXPECT_EQ(sink.records[1].name, ".tlm.meta");
    EXPECT_EQ(sink.records[1].valueKind, TelemetryValueKind::kDouble);
    EXPECT_EQ(sink.records[1].value.number, 0.0);
    EXPECT_EQ(sink.records[2].name, ".tlm.date");
    EXPECT_EQ(sink.records[2].valueKind, TelemetryValueKind::kDouble);
    EXPECT_EQ(sink.records[2].value.number, 1700000000123.0);
    EXPECT_EQ(session.bufferLength(), 1024u);
    EXPECT_TRUE(session.isMetricEnabled(".rend.screen", true));
    EXPECT_TRUE(session.isMetricEnabled(".player.dynamic.name", false));
}

TEST(Session, WithoutASinkNoSessionOpens) {
    FakeClock clock;
    Telemetry session(nullptr, &clock);
    session.start();
    EXPECT_FALSE(session.isActive());
    session.writeInt(".x", 1);
    session.writeSpan(".x", 0, true, false);
    EXPECT_EQ(session.bufferLength(), 0u);
    EXPECT_FALSE(session.isMetricEnabled(".x", true));
}

TEST_F(SessionTest, TheSessionClockCountsMicrosecondsFromTheOpening) {
    clock.advance(777);
    session.start();
    EXPECT_EQ(now(), 0u);
    clock.advance(1500);
    EXPECT_EQ(now(), 1500u);
}

TEST_F(SessionTest, EveryValueKindIsRecordedUnderItsName) {
    session.start();
    const uint8_t bytes[] = {1, 2, 3};
    const uint32_t uints[] = {7, 8};
    struct Case {
        std::function<void()> write;
        TelemetryValueKind kind;
        std::function<bool(const Record&)> holds;
    };
    const Case cases[] = {
        {[&] { session.writeBool(".v", true); }, TelemetryValueKind::kBool,
         [](const Record& r) { return r.value.boolean; }},
        {[&] { session.writeUInt(".v", 4000000000u); }, TelemetryValueKind::kUInt,
         [](const Record& r) { return r.value.uint32 == 4000000000u; }},
        {[&] { session.writeInt(".v", -5); }, TelemetryValueKind::kInt,
         [](const Record& r) { return r.value.int32 == -5; }},
        {[&] { session.writeDouble(".v", 2.5); }, TelemetryValueKind::kDouble,
         [](const Record& r) { return r.value.number == 2.5; }},
        {[&] { session.writeString(".v", "text"); }, TelemetryValueKind::kString,
         [](const Record& r) { return r.text == "text"; }},
        {[&] { session.writeString(".v", nullptr); }, TelemetryValueKind::kString,
         [](const Record& r) { return !r.text && r.value.text == nullptr; }},
        {[&] { session.writeUInt64(".v", uint64_t(1) << 40); }, TelemetryValueKind::kUInt64,
         [](const Record& r) { return r.value.uint64 == uint64_t(1) << 40; }},
        {[&] { session.writeInt64(".v", -(int64_t(1) << 40)); }, TelemetryValueKind::kInt64,
         [](const Record& r) { return r.value.int64 == -(int64_t(1) << 40); }},
        {[&] { session.writeBytes(".v", bytes, 3); }, TelemetryValueKind::kBytes,
         [&](const Record& r) { return r.value.bytes.data == bytes && r.value.bytes.length == 3; }},
        {[&] { session.writeUIntVector(".v", uints, 2); }, TelemetryValueKind::kUIntVector,
         [&](const Record& r) { return r.value.uints.elements == uints && r.value.uints.count == 2; }},
        {[&] { session.writeValue(".v", nullptr, true); }, TelemetryValueKind::kObject,
         [](const Record& r) { return r.value.object == nullptr; }},
        {[&] { session.writeQmfValue(".v", nullptr, true); }, TelemetryValueKind::kQmfValue,
         [](const Record& r) { return r.value.qmfValue == nullptr; }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        sink.records.clear();
        cases[i].write();
        ASSERT_EQ(sink.records.size(), 1u) << "case " << i;
        const Record& r = sink.records[0];
        EXPECT_EQ(r.kind, TelemetryRecordKind::kValue) << "case " << i;
        EXPECT_EQ(r.name, ".v") << "case " << i;
        EXPECT_EQ(r.valueKind, cases[i].kind) << "case " << i;
        EXPECT_TRUE(cases[i].holds(r)) << "case " << i;
    }
}

TEST_F(SessionTest, SpansShorterThanTheThresholdAreDroppedUnlessForced) {
    struct Case {
        uint64_t duration;
        bool force;
        bool kept;
    };
    const Case cases[] = {
        {4, false, false}, {5, false, true}, {4, true, true}, {0, true, true}, {6, false, true}};
    session.start();
    for (const Case& c : cases) {
        sink.records.clear();
        const uint64_t start = now();
        clock.advance(c.duration);
        session.writeSpan(".s", start, c.force, false);
        ASSERT_EQ(sink.records.size(), c.kept ? 1u : 0u) << c.duration << (c.force ? " forced" : "");
        if (c.kept) {
            EXPECT_EQ(sink.records[0].kind, TelemetryRecordKind::kSpan);
            EXPECT_EQ(sink.records[0].span, c.duration);
            EXPECT_EQ(sink.records[0].valueKind, TelemetryValueKind::kNone);
        }
    }
}

TEST_F(SessionTest, ASpanOfTwoToThe32MicrosecondsAlwaysPasses) {
    session.start();
    session.setSpanThreshold(0xFFFFFFFFu);
    uint64_t start = now();
    clock.advance((uint64_t(1) << 32) - 2);
    session.writeSpan(".short", start, false, false);
    EXPECT_TRUE(sink.measured().empty());
    // Its low 32 bits are 0: a comparison of truncated durations would drop it.
    start = now();
    clock.advance(uint64_t(1) << 32);
    session.writeSpan(".long", start, false, false);
    ASSERT_EQ(sink.measured().size(), 1u);
    EXPECT_EQ(sink.measured()[0].span, uint64_t(1) << 32);
}

TEST_F(SessionTest, DeltasCountFromTheLastTimingRecordWritten) {
    session.start();
    clock.advance(10);
    uint64_t start = now();
    clock.advance(10);
    session.writeSpan(".kept", start, false, false); // ends at 20
    start = now();
    clock.advance(4);
    session.writeSpan(".dropped", start, false, false); // would end at 24
    session.writeInt(".value", 1);                      // values are no timing records
    clock.advance(6);
    session.writeTime(".mark"); // at 30
    clock.advance(3);
    session.writeSpanInt(".valued", now() - 2, 9, true, false); // at 33
    const std::vector<Record> r = sink.measured();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].name, ".kept");
    EXPECT_EQ(r[0].span, 10u);
    EXPECT_EQ(r[0].delta, 20u);
    EXPECT_EQ(r[1].name, ".value");
    EXPECT_EQ(r[2].kind, TelemetryRecordKind::kTime);
    EXPECT_EQ(r[2].name, ".mark");
    EXPECT_EQ(r[2].delta, 10u) << "from the kept span, not the dropped one";
    EXPECT_EQ(r[3].kind, TelemetryRecordKind::kSpanValue);
    EXPECT_EQ(r[3].span, 2u);
    EXPECT_EQ(r[3].delta, 3u);
    EXPECT_EQ(r[3].value.int32, 9);
}

TEST_F(SessionTest, TheSpanValueFamilyCarriesItsValues) {
    session.start();
    const uint64_t start = now();
    clock.advance(8);
    session.writeSpanUInt(".u", start, 4000000000u, false, false);
    session.writeSpanInt(".i", start, -3, false, false);
    session.writeSpanString(".t", start, "click", false, true);
    session.writeSpanObject(".o", start, nullptr, false, false);
    session.writeSpanQmfValue(".q", start, nullptr, false, false);
    const std::vector<Record> r = sink.measured();
    ASSERT_EQ(r.size(), 5u);
    for (const Record& each : r) {
        EXPECT_EQ(each.kind, TelemetryRecordKind::kSpanValue) << each.name;
        EXPECT_EQ(each.span, 8u) << each.name;
    }
    EXPECT_EQ(r[0].valueKind, TelemetryValueKind::kUInt);
    EXPECT_EQ(r[0].value.uint32, 4000000000u);
    EXPECT_EQ(r[1].valueKind, TelemetryValueKind::kInt);
    EXPECT_EQ(r[1].value.int32, -3);
    EXPECT_EQ(r[2].valueKind, TelemetryValueKind::kString);
    EXPECT_EQ(r[2].text, "click");
    EXPECT_EQ(r[3].valueKind, TelemetryValueKind::kObject);
    EXPECT_EQ(r[4].valueKind, TelemetryValueKind::kQmfValue);
    EXPECT_EQ(r[1].delta, 0u) << "same instant as the previous record";
}

TEST_F(SessionTest, ARecordAttemptedFromInsideTheSinkIsDropped) {
    session.start();
    int inner = 0;
    sink.onWrite = [&](const TelemetryRecord&) {
        ++inner;
        session.writeInt(".nested", 1);
        session.writeSpan(".nested.span", 0, true, false);
        session.writeTime(".nested.time");
    };
    sink.onFlush = [&] { session.writeInt(".from.flush", 1); };
    session.writeInt(".outer", 1);
    session.flush();
    sink.onWrite = nullptr;
    session.writeInt(".after", 2);
    const std::vector<Record> r = sink.measured();
    EXPECT_EQ(inner, 1);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, ".outer");
    EXPECT_EQ(r[1].name, ".after") << "the guard is clear again";
    EXPECT_EQ(sink.flushes, 1);
}

TEST_F(SessionTest, AfterStopEveryCallIsANoOperation) {
    session.start();
    const size_t opened = sink.records.size();
    session.stop();
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(sink.flushes, 1) << "the last bytes are pushed";
    EXPECT_EQ(sink.closes, 1);
    EXPECT_EQ(session.bufferLength(), 0u);
    EXPECT_FALSE(session.isMetricEnabled(".x", true));
    session.writeBool(".x", true);
    session.writeString(".x", "y");
    session.writeSpan(".x", 0, true, false);
    session.writeSpanString(".x", 0, "y", true, false);
    session.writeTime(".x");
    session.flush();
    session.stop();
    EXPECT_EQ(sink.records.size(), opened);
    EXPECT_EQ(sink.flushes, 1);
    EXPECT_EQ(sink.closes, 1);
}

TEST_F(SessionTest, AReopenedSessionStartsItsClockThresholdAndDeltasAfresh) {
    session.start();
    session.setSpanThreshold(100);
    clock.advance(5000);
    session.writeTime(".first");
    session.startSession(true);
    EXPECT_EQ(sink.closes, 1);
    EXPECT_EQ(sink.opens, 2);
    EXPECT_EQ(session.spanThreshold(), 5u);
    clock.advance(7);
    session.writeTime(".second");
    ASSERT_EQ(sink.records.size(), 8u);
    EXPECT_EQ(sink.records[3].delta, 5000u);
    EXPECT_EQ(sink.records[4].name, ".tlm.version");
    EXPECT_EQ(sink.records[7].name, ".second");
    EXPECT_EQ(sink.records[7].delta, 7u) << "from the new session's beginning";
}

TEST_F(SessionTest, DestroyingAnOpenSessionFlushesAndClosesIt) {
    RecordingSink other;
    {
        Telemetry open(&other, &clock);
        open.start();
    }
    EXPECT_EQ(other.flushes, 1);
    EXPECT_EQ(other.closes, 1);
}

struct NamedHandler : TelemetryCommandHandler {
    bool handleCommand(TelemetryRequestContext*) override { return true; }
};

TEST_F(SessionTest, TheCommandTableKeepsTheFirstHandlerOfEachName) {
    NamedHandler a, b;
    const size_t before = session.memorySize(nullptr);
    char name[] = "profile.start";
    EXPECT_TRUE(session.addCommandHandler(name, &a));
    std::strcpy(name, "profile.stop!");
    EXPECT_EQ(session.commandHandler("profile.start"), &a) << "the table keeps its own copy";
    EXPECT_FALSE(session.addCommandHandler("profile.start", &b));
    EXPECT_EQ(session.commandHandler("profile.start"), &a);
    EXPECT_TRUE(session.addCommandHandler("Profile.Start", &b)) << "names compare case-sensitively";
    EXPECT_FALSE(session.addCommandHandler(nullptr, &b));
    size_t transport = 99;
    EXPECT_EQ(session.memorySize(&transport), before + 2 * sizeof(HashTable::Entry));
    EXPECT_EQ(transport, 0u);
    session.removeCommandHandler("profile.start");
    EXPECT_EQ(session.commandHandler("profile.start"), nullptr);
    EXPECT_EQ(session.commandHandler("Profile.Start"), &b);
    EXPECT_TRUE(session.addCommandHandler("profile.start", &b));
    session.start();
    // The session's metric tree: a fresh one, as no pattern was set.
    MetricNameTree fresh;
    EXPECT_EQ(session.memorySize(nullptr),
              before + 2 * sizeof(HashTable::Entry) + sink.memorySize() + fresh.memorySize());
}

} // namespace
} // namespace player
