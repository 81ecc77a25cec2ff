// The session where the collector, the worker locks and the VM report to
// it: spans of a collection, the forced span of a contended worker mutex,
// the domain memory's size as an integer value, and exception texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "player/telemetry/Telemetry.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/classes/Aggregate.h"
#include "vm/classes/FixedHeapRef.h"
#include "vm/classes/Isolate.h"
#include "vm/classes/MutexObject.h"

namespace player {
namespace {

using telemetry_test::FakeClock;
using telemetry_test::Record;
using telemetry_test::RecordingSink;

class IdleIsolate : public qvmplus::Isolate {
public:
    using Isolate::Isolate;
    qvmplus::ScriptObject* workerObject(qvmplus::Toplevel*) override { return nullptr; }
    void doRun() override { aggregate()->isolateFinished(this); }
};

qvmplus::Isolate* makeIdleIsolate(int32_t descriptor, int32_t parent, qvmplus::Aggregate* aggregate) {
    return new IdleIsolate(descriptor, parent, aggregate);
}

class SinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        lib.vm.gc()->telemetry = &session;
        session.start();
    }
    void TearDown() override { lib.vm.gc()->telemetry = nullptr; }

    std::vector<std::string> namesOf(TelemetryRecordKind kind) const {
        std::vector<std::string> names;
        for (const Record& r : sink.measured())
            if (r.kind == kind) names.push_back(r.name);
        return names;
    }

    qvmplus::testing::LoadedLibrary lib;
    FakeClock clock;
    RecordingSink sink;
    Telemetry session{&sink, &clock};
};

TEST_F(SinksTest, ACollectionRecordsItsSpans) {
    // Every reading moves the clock on, so that no phase is below the span
    // threshold.
    clock.step = 10;
    lib.vm.gc()->collect(false, true);
    const std::vector<std::string> spans = namesOf(TelemetryRecordKind::kSpan);
    EXPECT_NE(std::find(spans.begin(), spans.end(), ".gc.Collect"), spans.end());
    EXPECT_NE(std::find(spans.begin(), spans.end(), ".gc.Mark"), spans.end());
    EXPECT_EQ(spans.back(), ".gc.Collect") << "the outermost span ends last";
    EXPECT_EQ(session.depth(), 0);
}

TEST_F(SinksTest, AContendedWorkerMutexRecordsAForcedLockSpan) {
    // The clock stands still: only a forced span of 0 microseconds is kept.
    qvmplus::FixedHeapRef<qvmplus::Aggregate> aggregate(new qvmplus::Aggregate(makeIdleIsolate));
    qvmplus::Isolate* me = aggregate->newIsolate(nullptr);
    qvmplus::FixedHeapRef<qvmplus::MutexObject::State> mutex(new qvmplus::MutexObject::State);
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        ASSERT_TRUE(mutex->tryLock());
        held = true;
        while (!release) std::this_thread::yield();
        EXPECT_TRUE(mutex->unlock());
    });
    while (!held) std::this_thread::yield();
    bool locked = false;
    // The waiter gives the mutex back before it ends: a platform mutex is
    // never destroyed while a thread holds it.
    std::thread waiter([&] {
        locked = mutex->lock(me, &session);
        if (locked) {
            EXPECT_TRUE(mutex->unlock());
        }
    });
    while (!mutex->monitor.hasWaiters()) std::this_thread::yield();
    EXPECT_TRUE(namesOf(TelemetryRecordKind::kSpan).empty()) << "nothing while it waits";
    release = true;
    holder.join();
    waiter.join();
    ASSERT_TRUE(locked);
    const std::vector<Record> r = sink.measured();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, TelemetryRecordKind::kSpan);
    EXPECT_EQ(r[0].name, ".player.mutex.lock");
    EXPECT_EQ(r[0].span, 0u);
    EXPECT_EQ(session.depth(), 0);
    aggregate->requestAggregateExit();
    aggregate->waitForAggregateExit();
}

TEST_F(SinksTest, TheDomainMemorySizeArrivesAsAnIntegerValue) {
    qvmplus::DomainEnv* env = qvmplus::DomainEnv::create(&lib.core, lib.builtinDomain, nullptr);
    std::vector<uint8_t> bytes(8192);
    env->setDomainMemoryRange(bytes.data(), 8192);
    const std::vector<Record> r = sink.measured();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, TelemetryRecordKind::kValue);
    EXPECT_EQ(r[0].name, ".mem.bytearray.retort");
    EXPECT_EQ(r[0].valueKind, TelemetryValueKind::kInt);
    EXPECT_EQ(r[0].value.int32, 8);
    session.stop();
    env->setDomainMemoryRange(bytes.data(), 4096);
    EXPECT_EQ(sink.measured().size(), 1u) << "a closed session gets nothing";
}

TEST_F(SinksTest, ExceptionTextsAreStringValues) {
    qvmplus::QvmCoreState::TelemetrySink* vmSink = &session;
    vmSink->writeException("Error #1009\nmain\n");
    const std::vector<Record> r = sink.measured();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].name, ".ql.exception");
    EXPECT_EQ(r[0].text, "Error #1009\nmain\n");
}

} // namespace
} // namespace player
