// What script code sees of the workers here: the Mutex and Condition class
// objects and their refusals, the memory intrinsics on domain memory, and
// the channel items that carry byte arrays and every other value (through
// the object encoding) into a Toplevel.
#include <gtest/gtest.h>

#include <cstring>

#include "vm/bytecode/DomainEnv.h"
#include "vm/classes/Aggregate.h"
#include "vm/classes/ByteArrayChannelItem.h"
#include "vm/classes/ConcurrentMemory.h"
#include "vm/classes/Isolate.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/classes/ScriptObjectChannelItem.h"
#include "vm/classes/tests/ObjectCodecTestSupport.h"
#include "vm/core/CodeContext.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/runtime/MethodEnv.h"

namespace qvmplus {
namespace {

using Bytes = std::vector<uint8_t>;

class WorkerScriptClassesTest : public ObjectCodecFixture {
protected:
    template <class T>
    static T* as(Atom a) {
        return dynamic_cast<T*>(static_cast<ScriptObject*>(atomPtr(a)));
    }
};

TEST_F(WorkerScriptClassesTest, MutexAndConditionClassesRefuseConstructionHere) {
    auto* mutexes = static_cast<MutexClass*>(mutexClass());
    auto* conditions = static_cast<ConditionClass*>(conditionClass());
    EXPECT_FALSE(mutexes->get_isSupported());
    EXPECT_FALSE(conditions->get_isSupported());

    // The compiled constructor calls the private ctor native.
    auto* mutex = MutexObject::fromObject(mutexes->constructNoArgs());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(mutex->traits(), mutexes->itraits());
    const Raised m = raised([&] { mutex->ctor(); });
    EXPECT_EQ(m.id, 1520);
    EXPECT_EQ(m.message, "Error #1520: Mutex cannot be initialized.");
    ASSERT_NE(mutex->state(), nullptr); // made first, released with the handle

    auto* condition = ConditionObject::fromObject(conditions->constructNoArgs());
    ASSERT_NE(condition, nullptr);
    // Unsupported comes before the null check.
    for (MutexObject* arg : {mutex, static_cast<MutexObject*>(nullptr)}) {
        const Raised c = raised([&] { condition->ctor(arg); });
        EXPECT_EQ(c.id, 1519);
        EXPECT_EQ(c.message, "Error #1519: Condition cannot be initialized.");
    }
    // A handle left without a state refuses its members instead of failing.
    EXPECT_EQ(raised([&] { condition->notify(); }).id, 1519);
    EXPECT_EQ(raised([&] { condition->wait(-1); }).id, 1519);
    auto* bare = MutexObject::fromObject(mutexes->constructNoArgs());
    EXPECT_EQ(raised([&] { bare->lock(); }).id, 1520);
    EXPECT_EQ(raised([&] { bare->tryLock(); }).id, 1520);
}

TEST_F(WorkerScriptClassesTest, Casi32WorksOnAlignedWordsInsideDomainMemory) {
    alignas(4) uint8_t memory[16] = {};
    int32_t word = 41;
    std::memcpy(memory + 12, &word, 4);
    DomainEnv* env = DomainEnv::create(core, Domain::create(core), nullptr);
    env->setDomainMemoryRange(memory, sizeof memory);
    ScriptObject* global = instance("Bag");

    // Outside any script code there is no domain memory.
    EXPECT_EQ(raised([&] { ConcurrentMemory::casi32(global, 0, 0, 1); }).id, 1506);

    // The calling code is found through a compiled method's frame (its
    // block environment's domain) and through a frame naming its code
    // context.
    CodeContext context(env, nullptr);
    QbcEnv* blockEnvInDomain = QbcEnv::create(core, blockEnv()->pool(), &context);
    ScopeTypeChain* types =
        ScopeTypeChain::build(gc, itraits("Point"), nullptr, nullptr, 0, nullptr, nullptr);
    ScopeChain* scope =
        ScopeChain::make(gc, cls("Point")->ivtable(), blockEnvInDomain, types, nullptr, nullptr);
    MethodEnv* methodEnv = MethodEnv::create(gc, method("Point", "sum"), scope);
    ASSERT_EQ(methodEnv->abcEnv()->domainEnv(), env);
    const uintptr_t frameWords[] = {reinterpret_cast<uintptr_t>(methodEnv),
                                    reinterpret_cast<uintptr_t>(&context) | ScriptCallFrame::kCodeContextBit};
    for (uintptr_t frameWord : frameWords) {
        std::memset(memory, 0, 12);
        ScriptCallFrame frame{core->callFrames, frameWord, nullptr};
        core->callFrames = &frame;
        struct Case {
            int32_t address, expected, value;
            int32_t result;    // -1000: RangeError 1506
            int32_t wordAfter; // the word at the address afterwards
        };
        const Case cases[] = {
            {0, 0, 5, 0, 5},                            // swapped: answers the expected value
            {0, 0, 6, 5, 5},                            // not swapped: answers the word found
            {4, 0, -1, 0, -1},    {12, 41, 42, 41, 42}, // the last whole word
            {12, 41, 43, 42, 42}, {16, 0, 1, -1000, 0}, // one word further
            {2, 0, 1, -1000, 0},                        // not aligned
            {13, 0, 1, -1000, 0}, {-4, 0, 1, -1000, 0}, // an address beyond 2^31 as unsigned
        };
        for (const Case& c : cases) {
            if (c.result == -1000) {
                const Raised r =
                    raised([&] { ConcurrentMemory::casi32(global, c.address, c.expected, c.value); });
                EXPECT_EQ(r.id, 1506) << c.address;
                EXPECT_EQ(r.message, "Error #1506: The specified range is invalid.");
                continue;
            }
            EXPECT_EQ(ConcurrentMemory::casi32(global, c.address, c.expected, c.value), c.result)
                << c.address;
            int32_t after;
            std::memcpy(&after, memory + c.address, 4);
            EXPECT_EQ(after, c.wordAfter) << c.address;
        }
        std::memcpy(memory + 12, &word, 4);
        core->callFrames = frame.previous;
    }
    ConcurrentMemory::mfence(global); // a barrier, nothing to see
}

TEST_F(WorkerScriptClassesTest, OtherValuesTravelEncodedAndComeBackAsNewGraphs) {
    FixedHeapRef<Aggregate> aggregate(new Aggregate([](int32_t d, int32_t p, Aggregate* a) -> Isolate* {
        struct Plain : Isolate {
            using Isolate::Isolate;
            ScriptObject* workerObject(Toplevel*) override { return nullptr; }
            void doRun() override { aggregate()->isolateFinished(this); }
        };
        return new Plain(d, p, a);
    }));
    Isolate* isolate = aggregate->newIsolate(nullptr);
    ScriptObject* shared = newObject({{"s", strAtom("x")}});
    ArrayObject* graph =
        newArray({shared->selfAtom(), shared->selfAtom(), newDate(5)->selfAtom(), nullObjectAtom});
    toplevel()->setPublicProperty(graph->selfAtom(), core->internFromLatin1("self", -1), graph->selfAtom());
    for (Atom value : {graph->selfAtom(), strAtom("text"), nullObjectAtom}) {
        ChannelItem* item = isolate->makeChannelItem(toplevel(), value);
        ASSERT_NE(dynamic_cast<ScriptObjectChannelItem*>(item), nullptr);
        const Atom first = item->getAtom(toplevel());
        const Atom second = item->getAtom(otherToplevel());
        EXPECT_TRUE(same(first, value));
        EXPECT_TRUE(same(second, value));
        if (atomIsObject(value) && !atomIsNull(value)) {
            EXPECT_NE(first, value);
            EXPECT_NE(first, second);
            EXPECT_EQ(get(first, "self"), first);
        }
        delete item;
    }
    // What cannot be encoded is refused when the item is made.
    EXPECT_EQ(raised([&] { isolate->makeChannelItem(toplevel(), core->publicNamespace()->atom()); }).id,
              2004);
    aggregate->requestAggregateExit();
    aggregate->waitForAggregateExit();
}

TEST_F(WorkerScriptClassesTest, ByteArraysTravelAsCopiesOrSharedStorage) {
    ByteArrayObject* plain = newBytes();
    fill(plain->byteArray(), {1, 2, 3});
    ChannelItem* item = plain->makeChannelItem();
    // Back in the sending Toplevel: the object itself.
    EXPECT_EQ(item->getAtom(toplevel()), plain->selfAtom());
    // Elsewhere a copy of its own: the same storage record yields the same
    // object, and changes stay on their side.
    Toplevel* other = otherToplevel();
    auto* copy = as<ByteArrayObject>(item->getAtom(other));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->toplevel(), other);
    EXPECT_EQ(item->getAtom(other), copy->selfAtom());
    EXPECT_EQ(contents(copy->byteArray()), (Bytes{1, 2, 3}));
    copy->byteArray().writableAt(0)[0] = 9;
    EXPECT_EQ(contents(plain->byteArray()), (Bytes{1, 2, 3}));
    delete item;
    EXPECT_EQ(contents(copy->byteArray()), (Bytes{9, 2, 3})); // outlives the item

    ByteArrayObject* shareable = newBytes();
    fill(shareable->byteArray(), {4, 5});
    shareable->set_shareable(true);
    item = shareable->makeChannelItem();
    auto* view = as<ByteArrayObject>(item->getAtom(other));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->get_shareable());
    view->byteArray().writableAt(1)[0] = 7;
    EXPECT_EQ(contents(shareable->byteArray()), (Bytes{4, 7}));
    delete item;
}

TEST_F(WorkerScriptClassesTest, LockHandlesArriveAsInstancesOfTheReceivingClasses) {
    FixedHeapRef<MutexObject::State> state(new MutexObject::State());
    MutexChannelItem item(state.get());
    Toplevel* other = otherToplevel();
    auto* handle = as<MutexObject>(item.getAtom(other));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->toplevel(), other);
    EXPECT_EQ(handle->state(), state.get());
    EXPECT_EQ(handle->traits(), registeredClassObject(other, RegisteredClass::kMutex)->itraits());
    EXPECT_EQ(item.getAtom(other), handle->selfAtom());
    // A Toplevel without the class refuses rather than make a bare handle.
    Toplevel* none = Toplevel::create(core);
    EXPECT_EQ(raised([&] { item.getAtom(none); }).id, 1520);
}

} // namespace
} // namespace qvmplus
