// Block environments: method slots, the debugger area, and the global slot
// of a compiled-in block kept per VM core.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/GCWeakRef.h"
#include "vm/bytecode/AotBlockSlots.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/core/CodeContext.h"
#include "vm/runtime/tests/ObjectModelTestSupport.h"

namespace qvmplus {
namespace {

class QbcEnvTest : public ObjectModelTest {};

TEST_F(QbcEnvTest, APoolWithNoOrOneMethodGetsOneSlot) {
    PoolObject* empty = PoolObject::create(core, ScriptBuffer{}, 0);
    QbcEnv* none = QbcEnv::create(core, empty, nullptr);
    EXPECT_EQ(none->methodSlotCount(), 1u);
    EXPECT_EQ(none->methodAt(0), nullptr);

    TestBlock one(library, ".script\n.end\n");
    ASSERT_EQ(one.pool->methods.size(), 1u);
    EXPECT_EQ(QbcEnv::create(core, one.pool, nullptr)->methodSlotCount(), 1u);
    TestBlock three(library,
                    ".method @a\n  .body\n    returnvoid\n.end\n.method @b\n  .body\n    returnvoid\n.end\n"
                    ".script\n.end\n");
    EXPECT_EQ(QbcEnv::create(core, three.pool, nullptr)->methodSlotCount(), 3u);
}

TEST_F(QbcEnvTest, TheDebuggerAreaExistsOnlyWithADebugger) {
    TestBlock three(library,
                    ".method @a\n  .body\n    returnvoid\n.end\n.method @b\n  .body\n    returnvoid\n.end\n"
                    ".script\n.end\n");
    QbcEnv* plain = QbcEnv::create(core, three.pool, nullptr);
    EXPECT_EQ(plain->debuggerArea(), nullptr);
    core->debuggerAttached = true;
    QbcEnv* debugged = QbcEnv::create(core, three.pool, nullptr);
    uint64_t* area = debugged->debuggerArea();
    ASSERT_NE(area, nullptr);
    for (int i = 0; i < 3; i++) EXPECT_EQ(area[i], 0u) << i;
    EXPECT_GE(HXgc::GCBlockHeader::of(area)->size, 3 * sizeof(uint64_t));
}

TEST_F(QbcEnvTest, TheFirstEnvironmentOfACompiledInBlockIsItsGlobalOneInEachCore) {
    TestBlock block(library, ".script\n.end\n");
    ASSERT_NE(block.pool->aotInfo, nullptr);
    QbcEnv* first = QbcEnv::create(core, block.pool, nullptr);
    EXPECT_EQ(AotBlockSlots::of(core)->globalEnv(&block.info), first);
    QbcEnv* second = QbcEnv::create(core, block.pool, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(AotBlockSlots::of(core)->globalEnv(&block.info), first) << "the global slot is written once";

    // A second core in the same process keeps its own slot.
    auto* gc2 = new HXgc::GC(HXgc::GCHeap::instance(), HXgc::GCConfig());
    {
        HXgc::GCAutoEnter enter(gc2);
        auto* core2 = new testing::ReaderCore(gc2);
        EXPECT_EQ(AotBlockSlots::of(core2)->globalEnv(&block.info), nullptr);
        QbcEnv* other = QbcEnv::create(core2, block.pool, nullptr);
        EXPECT_EQ(AotBlockSlots::of(core2)->globalEnv(&block.info), other);
        EXPECT_EQ(AotBlockSlots::of(core)->globalEnv(&block.info), first);
        gc2->collect(false, true);
        EXPECT_EQ(AotBlockSlots::of(core2)->globalEnv(&block.info), other);
        delete core2;
    }
    delete gc2;
    // A block without a descriptor has no global slot.
    QbcEnv::create(core, PoolObject::create(core, ScriptBuffer{}, 0), nullptr);
    EXPECT_EQ(AotBlockSlots::of(core)->globalEnv(nullptr), nullptr);
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

// Multinames 1 "a", 2 qualified "b" in package "p", 3 an attribute "c".
const char* kNames = R"(
.multiname qname(package "", "a")
.multiname qname(package "p", "b")
.multiname qnamea(package "", "c")
.script
.end
)";

// A domain environment that only the (unmanaged) code context names; what
// is returned is its weak reference, so no live frame of the caller holds it.
__attribute__((noinline)) HXgc::GCWeakRef* domainEnvOnlyIn(CodeContext& context, QvmCore* core,
                                                           Domain* domain) {
    DomainEnv* env = DomainEnv::create(core, domain, nullptr);
    context.domainEnv = env;
    return HXgc::GC::weakRefFor(env);
}

// Every allocation collects here: the one of the block environment itself
// must not lose the domain environment it is about to hold.
TEST(QbcEnvCollectionTest, TheDomainEnvironmentOfTheCodeContextOutlivesTheEnvironmentsAllocation) {
    HXgc::GCConfig config;
    config.mode = HXgc::kGCModeGreedy;
    testing::LoadedLibrary greedy(config);
    testing::TestBlock block(greedy, ".script\n.end\n");
    // On the C++ heap, which the collector does not scan, as an embedder's is.
    auto context = std::make_unique<CodeContext>(nullptr, nullptr);
    HXgc::GCWeakRef* weak = domainEnvOnlyIn(*context, &greedy.core, block.domain);
    scrubStack();
    QbcEnv* env = QbcEnv::create(&greedy.core, block.pool, context.get());
    ASSERT_NE(weak->referent(), nullptr) << "collected while only the code context named it";
    EXPECT_EQ(env->domainEnv(), weak->referent());
    EXPECT_EQ(env->domainEnv()->domain(), block.domain);
}

class StaticNamesTest : public QbcEnvTest {};

TEST_F(StaticNamesTest, TheFirstEnvironmentMakesTheRecordsEachDecodedWhenFirstAsked) {
    TestBlock block(library, kNames, {2, 1, 3});
    const AotBlockInfo* info = &block.info;
    AotBlockSlots* slots = AotBlockSlots::of(core);
    EXPECT_EQ(slots->staticMultinames(info), nullptr);
    EXPECT_EQ(slots->staticMultiname(info, 0), nullptr);
    QbcEnv::create(core, block.pool, nullptr);
    const Multiname* names = slots->staticMultinames(info);
    ASSERT_NE(names, nullptr);
    // Nothing is decoded before it is asked for: no record has flags yet.
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(names[k].flags(), 0) << k;
    EXPECT_EQ(slots->staticMultiname(info, 1), names + 1);
    EXPECT_EQ(testing::text(names[1].getName()), "a");
    EXPECT_FALSE(names[1].isAttribute());
    EXPECT_EQ(names[0].flags(), 0);
    EXPECT_EQ(slots->staticMultiname(info, 0), names);
    EXPECT_EQ(testing::text(names[0].getName()), "b");
    EXPECT_EQ(testing::text(names[0].singleNamespace()->uri()), "p");
    EXPECT_EQ(slots->staticMultiname(info, 2), names + 2);
    EXPECT_EQ(testing::text(names[2].getName()), "c");
    EXPECT_TRUE(names[2].isAttribute());
    EXPECT_EQ(slots->staticMultiname(info, 3), nullptr);
    // Asked again: the same record, its name the same string.
    String* b = names[0].getName();
    EXPECT_EQ(slots->staticMultiname(info, 0)->getName(), b);

    // A second environment neither replaces nor clears them.
    QbcEnv::create(core, block.pool, nullptr);
    EXPECT_EQ(slots->staticMultinames(info), names);
    EXPECT_EQ(names[0].getName(), b);

    // The records and their names live as long as the core.
    collectAll();
    EXPECT_EQ(testing::text(AotBlockSlots::of(core)->staticMultinames(info)[0].getName()), "b");

    // Another core has its own records, in its own collector.
    auto* gc2 = new HXgc::GC(HXgc::GCHeap::instance(), HXgc::GCConfig());
    {
        HXgc::GCAutoEnter enter(gc2);
        auto* core2 = new testing::ReaderCore(gc2);
        PoolObject* pool2 =
            QbcReader::readBlock(core2, ScriptBuffer::copyOf(block.bytes.data(), block.bytes.size()), nullptr,
                                 Domain::create(core2), &block.binding, 10);
        QbcEnv::create(core2, pool2, nullptr);
        const Multiname* other = AotBlockSlots::of(core2)->staticMultiname(info, 0);
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, names);
        EXPECT_NE(other[0].getName(), names[0].getName());
        EXPECT_EQ(HXgc::GC::collectorOf(other[0].getName()), gc2);
        EXPECT_EQ(testing::text(other[0].getName()), "b");
        delete core2;
    }
    delete gc2;
}

} // namespace
} // namespace qvmplus
