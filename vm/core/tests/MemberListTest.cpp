// Member containers and weak members of managed objects: a store into any of
// them while the marker has already scanned the owner re-queues the owner,
// so an object held only there survives the collection in progress (a plain
// traced field of another owner, written without a barrier, loses its
// object);
// counted kinds keep one count per entry; weak members and weak map values
// read null once their object died.
#include <gtest/gtest.h>

#include <vector>

#include "gc/GCMember.h"
#include "gc/GCRoot.h"
#include "gc/RCObject.h"
#include "vm/core/MemberList.h"
#include "vm/core/MemberMap.h"
#include "vm/core/TraceFields.h"
#include "vm/core/tests/ListTestSupport.h"

namespace qvmplus {
namespace {

using HXgc::GC;
using HXgc::GCRoot;
using HXgc::RCObject;

// A finalized managed object that records its death.
struct Obj : HXgc::GCTraceableBase {
    Obj(std::vector<int>* deaths, int id) : deaths(deaths), id(id) {}
    ~Obj() override { (*deaths)[id] += 1; }
    std::vector<int>* deaths;
    int id;
};

// A counted object that records its death.
struct CountedObj : RCObject {
    CountedObj(std::vector<int>* deaths, int id) : deaths(deaths), id(id) {}
    ~CountedObj() override { (*deaths)[id] += 1; }
    std::vector<int>* deaths;
    int id;
};

// An exactly traced owner of every container kind, and of one plain traced
// field that is written without a barrier.
struct Holder : HXgc::GCFinalizedObject {
    MemberList<Obj> list;
    RCMemberList<CountedObj> counted;
    AtomMemberList atoms;
    MemberMap<member::Strong<Obj>, member::Strong<Obj>> map;
    MemberMap<member::Untraced<const void>, member::Weak<Obj>> weakMap;
    HXgc::GCWeakMember<Obj> weak;
    Obj* raw = nullptr;
    QVM_TRACE_FIELDS(HXgc::GCFinalizedObject, list, counted, atoms, map, weakMap, weak, raw)
};

class MemberListTest : public ContainerTest {
protected:
    Obj* obj(int id) { return new (gc->allocate(sizeof(Obj), GC::kZero | GC::kFinalize)) Obj(&deaths, id); }
    CountedObj* counted(int id) {
        return new (gc->allocate(sizeof(CountedObj), GC::kReferenceCounted | GC::kContainsPointers |
                                                         GC::kFinalize)) CountedObj(&deaths, id);
    }
    // Collects from the roots alone: the test's locals do not count.
    void collect() {
        scrubStack();
        gc->collect(false, true);
    }
    std::vector<int> deaths = std::vector<int>(64, 0);
};

TEST_F(MemberListTest, StoresDuringIncrementalMarkingKeepTheirObjects) {
    Holder* holder = makeExact<Holder>(gc);
    Holder* control = makeExact<Holder>(gc); // written only without a barrier
    void* slots[2] = {holder, control};
    GCRoot root(gc, slots, sizeof slots);
    holder->list.push_back(obj(0));
    gc->startIncrementalMark();
    gc->drainMarkStack();
    ASSERT_TRUE(GC::isMarked(holder));
    ASSERT_TRUE(GC::isMarked(control));

    // Every object below is new (unmarked) and held only by the store.
    holder->list.push_back(obj(1));
    holder->list.set(0, obj(2));
    holder->counted.push_back(counted(3));
    holder->atoms.push_back(pointerAtom(counted(4), kObjectType));
    holder->map.set(obj(5), obj(6));
    control->raw = obj(7);
    scrubStack();
    gc->finishIncrementalMark(false, true);
    gc->finishLazySweep();

    EXPECT_EQ(deaths[7], 1) << "an unbarriered store loses its object, so the others show the barrier";
    for (int id : {1, 2, 3, 4, 5, 6}) EXPECT_EQ(deaths[id], 0) << id;
    ASSERT_EQ(holder->list.size(), 2u);
    EXPECT_EQ(holder->list[0]->id, 2);
    EXPECT_EQ(holder->list[1]->id, 1);
    EXPECT_EQ(holder->counted[0]->refCount(), 1u);
    ASSERT_EQ(holder->map.size(), 1u);
    EXPECT_EQ(holder->map.begin()->first->id, 5);
    EXPECT_EQ(holder->map.begin()->second->id, 6);
}

TEST_F(MemberListTest, CountedEntriesHoldOneCountEach) {
    Holder* holder = makeExact<Holder>(gc);
    void* slots[1] = {holder};
    GCRoot root(gc, slots, sizeof slots);
    CountedObj* a = counted(0);
    CountedObj* b = counted(1);
    holder->counted.push_back(a);
    holder->counted.push_back(a);
    holder->atoms.assign(2, pointerAtom(b, kObjectType));
    EXPECT_EQ(a->refCount(), 2u);
    EXPECT_EQ(b->refCount(), 2u);
    holder->counted.set(1, b);
    holder->atoms.set(0, intToAtom(5));
    EXPECT_EQ(a->refCount(), 1u);
    EXPECT_EQ(b->refCount(), 2u);
    holder->counted.clear();
    holder->atoms.clear();
    EXPECT_EQ(a->refCount(), 0u);
    EXPECT_EQ(b->refCount(), 0u);
}

TEST_F(MemberListTest, WeakMembersClearWhenTheirObjectDies) {
    Holder* holder = makeExact<Holder>(gc);
    Obj* kept = obj(0);
    void* slots[2] = {holder, kept};
    GCRoot root(gc, slots, sizeof slots);
    int keyA = 0, keyB = 0; // identities only
    holder->weak = obj(1);
    holder->weakMap.set(&keyA, obj(2));
    holder->weakMap.set(&keyB, kept);
    EXPECT_EQ(holder->weak.get()->id, 1);
    collect();

    EXPECT_EQ(deaths[1], 1);
    EXPECT_EQ(deaths[2], 1);
    EXPECT_EQ(deaths[0], 0);
    EXPECT_EQ(holder->weak.get(), nullptr);
    EXPECT_TRUE(holder->weak.isSet());
    EXPECT_EQ(holder->weakMap.get(&keyA), nullptr);
    EXPECT_EQ(holder->weakMap.get(&keyB), kept);
    EXPECT_EQ(holder->weakMap.get(&slots), nullptr) << "an absent key";

    holder->weak = kept;
    collect();
    EXPECT_EQ(holder->weak.get(), kept) << "a weak member reads its object while it lives";
}

} // namespace
} // namespace qvmplus
