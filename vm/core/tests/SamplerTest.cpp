// The VM's sampler over a core with a clock of the test's own and no flag
// thread: the test sets the pending flag where the timer would.
#include <cstdint>
#include <vector>

#include "vm/core/CallStackEntry.h"
#include "vm/core/Sampler.h"
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace qvmplus {
namespace {

class SamplerTest : public QvmCoreTest {
protected:
    void SetUp() override {
        QvmCoreTest::SetUp();
        sampler = new Sampler(core);
        sampler->setClock([](void* self) { return static_cast<SamplerTest*>(self)->nowMicros; }, this);
        sampler->setFlagTimerEnabled(false);
        sampler->setLargestBuffer(Sampler::kSmallestBuffer);
        core->setSampler(sampler);
    }

    // Every record in the buffer.
    std::vector<Sampler::Record> records() const {
        std::vector<Sampler::Record> out;
        const uint8_t* at = sampler->bufferStart();
        for (uint32_t i = 0; at && i < sampler->recordCount(); ++i) out.push_back(sampler->decodeRecord(at));
        return out;
    }
    // The flag set and the samples taken, at time t.
    void tick(uint64_t t) {
        nowMicros = t;
        sampler->samplePending = 1;
        core->takeDueSamples();
    }

    Sampler* sampler = nullptr;
    uint64_t nowMicros = 1000000;
    int item[4] = {};
};

TEST_F(SamplerTest, MissedMillisecondsGiveOneStackSampleEachTheLastAtNow) {
    CallStackEntry frame;
    frame.enterPseudo(core, core->internStaticLatin1("[render]"));
    sampler->startSampling();
    ASSERT_TRUE(sampler->recording());
    tick(1000000 + 5000);
    const std::vector<Sampler::Record> r = records();
    ASSERT_EQ(r.size(), 5u);
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].type, Sampler::kStackSample);
        EXPECT_EQ(r[i].time, 1000000 + 1000 * (i + 1));
        ASSERT_EQ(r[i].depth, 1u);
        EXPECT_EQ(r[i].frames[0].method, 0u);
        EXPECT_EQ(reinterpret_cast<String*>(r[i].frames[0].nameOrIdentity1),
                  core->internStaticLatin1("[render]"));
    }
    // The clock moved to the last whole millisecond: a flag 300 µs later
    // and one 1.2 ms later give one sample each.
    tick(1005300);
    EXPECT_EQ(sampler->recordCount(), 6u);
    tick(1006200);
    EXPECT_EQ(sampler->recordCount(), 7u);
    tick(1009200);
    EXPECT_EQ(sampler->recordCount(), 10u);
    frame.exit();
}

TEST_F(SamplerTest, ADueSampleWithAnEmptyStackWritesNothingAndMovesTheClock) {
    sampler->startSampling();
    tick(1003500);
    EXPECT_EQ(sampler->recordCount(), 0u);
    CallStackEntry frame;
    frame.enterPseudo(core, core->internStaticLatin1("[io]"));
    // 1003000 was taken as sampled: 1.5 ms later is one millisecond.
    tick(1004600);
    EXPECT_EQ(sampler->recordCount(), 1u);
    frame.exit();
}

TEST_F(SamplerTest, AllocationAndTypeRecords) {
    sampler->startSampling();
    // Untyped items are recorded only when every allocation is.
    EXPECT_EQ(sampler->writeAllocationRecord(&item[0], 24, true, false), 0u);
    EXPECT_EQ(sampler->recordCount(), 0u);
    // A typed one gets one new-object record with a fresh id.
    const uint64_t id = sampler->writeObjectType(&item[1], 0x1000);
    EXPECT_NE(id, 0u);
    std::vector<Sampler::Record> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, Sampler::kNewObjectSample);
    EXPECT_EQ(r[0].id, id);
    EXPECT_EQ(r[0].object, uintptr_t(&item[1]));
    EXPECT_EQ(r[0].kind, uintptr_t(0x1000));
    // With every allocation recorded, the type rewrites the allocation's
    // record in place: one record, the allocation's id and size.
    sampler->sampleInternalAllocs(true);
    const uint64_t allocated = sampler->writeAllocationRecord(&item[2], 48, true, false);
    EXPECT_EQ(sampler->writeObjectType(&item[2], 0x2000), allocated);
    r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].type, Sampler::kNewObjectSample);
    EXPECT_EQ(r[1].size, 48u);
    // An allocation never typed stays one.
    sampler->writeAllocationRecord(&item[3], 16, true, false);
    r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].type, Sampler::kAllocationSample);
    EXPECT_EQ(r[2].kind, Sampler::kKindUntyped);
    EXPECT_EQ(r[2].size, 16u);
}

TEST_F(SamplerTest, AnObjectRecordedBeforeAClearStillGetsItsFreedRecord) {
    sampler->startSampling();
    const uint64_t id = sampler->writeObjectType(&item[0], 0x1000);
    sampler->clearSamples();
    EXPECT_EQ(sampler->recordCount(), 0u);
    sampler->writeFreeRecord(&item[0], 32);
    std::vector<Sampler::Record> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, Sampler::kDeleteObjectSample);
    EXPECT_EQ(r[0].id, id);
    EXPECT_EQ(r[0].size, 32u);
    // Its id went with it: a second free writes nothing.
    sampler->writeFreeRecord(&item[0], 32);
    EXPECT_EQ(sampler->recordCount(), 1u);
}

TEST_F(SamplerTest, AFreedObjectIsNoLongerNamedByItsRecord) {
    sampler->startSampling();
    sampler->writeObjectType(&item[0], 0x1000);
    sampler->writeFreeRecord(&item[0], 32);
    const std::vector<Sampler::Record> r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].object, 0u);
    EXPECT_EQ(r[1].type, Sampler::kDeleteObjectSample);
}

TEST_F(SamplerTest, AFullBufferStopsRecordingAndKeepsItsRecords) {
    CallStackEntry frame;
    frame.enterPseudo(core, core->internStaticLatin1("[render]"));
    sampler->startSampling();
    ASSERT_EQ(sampler->bufferSize(), Sampler::kSmallestBuffer);
    uint64_t t = 1000000;
    while (sampler->recording()) tick(t += 1000);
    const uint32_t kept = sampler->recordCount();
    // 1 MB of 48-byte stack samples, less the room of the largest record.
    EXPECT_LE(kept, Sampler::kSmallestBuffer / 48);
    EXPECT_GE(kept, Sampler::kSmallestBuffer / 48 - 2);
    EXPECT_EQ(records().size(), kept);
    const uint64_t generation = sampler->bufferGeneration();
    // Starting again finds the buffer full: nothing more until a clear.
    sampler->startSampling();
    tick(t += 1000);
    EXPECT_EQ(sampler->recordCount(), kept);
    EXPECT_EQ(sampler->bufferGeneration(), generation);
    sampler->clearSamples();
    sampler->startSampling();
    tick(t += 1000);
    EXPECT_EQ(sampler->recordCount(), 1u);
    frame.exit();
}

TEST_F(SamplerTest, PauseKeepsTheRecordsAndStopFreesThem) {
    sampler->startSampling();
    sampler->writeObjectType(&item[0], 0x1000);
    sampler->pauseSampling();
    EXPECT_FALSE(sampler->recording());
    EXPECT_EQ(sampler->writeObjectType(&item[1], 0x1000), 0u);
    sampler->startSampling();
    EXPECT_EQ(sampler->recordCount(), 1u);
    const uint64_t generation = sampler->bufferGeneration();
    sampler->stopSampling();
    EXPECT_EQ(sampler->recordCount(), 0u);
    EXPECT_EQ(sampler->bufferSize(), 0u);
    EXPECT_EQ(sampler->bufferGeneration(), generation + 1);
}

TEST_F(SamplerTest, NothingIsRecordedWhenSamplingIsNotAllowed) {
    sampler->setSamplingSettings(false, false);
    sampler->startSampling();
    EXPECT_FALSE(sampler->recording());
    EXPECT_EQ(sampler->writeObjectType(&item[0], 0x1000), 0u);
}

TEST_F(SamplerTest, ObjectsOfTheCollectorAreRecordedWhenMadeAndWhenFreed) {
    sampler->startSampling();
    FakeObject* made = fake(undefinedAtom, nullptr);
    const uintptr_t address = uintptr_t(made);
    std::vector<Sampler::Record> r = records();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back().type, Sampler::kNewObjectSample);
    EXPECT_EQ(r.back().object, address);
    EXPECT_EQ(r.back().kind, uintptr_t(made->vtable()));
    const uint64_t id = r.back().id;
    made = nullptr;
    // Nothing counts it: the collection frees it, its record no longer
    // names it, and its freed record follows.
    collectWithoutStack();
    r = records();
    bool named = false, freed = false;
    for (const Sampler::Record& x : r) {
        named |= x.object == address;
        freed |= x.type == Sampler::kDeleteObjectSample && x.id == id;
    }
    EXPECT_FALSE(named);
    EXPECT_TRUE(freed);
}

} // namespace
} // namespace qvmplus
