// Traced lists: managed, counted, weak and atom lists against std::vector
// with their counts checked, survival of elements across collections,
// sliced tracing, storage growth during incremental marking, weak lists
// losing collected elements, and the wrappers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "gc/GCBlockHeader.h"
#include "gc/GCRoot.h"
#include "gc/GCSampler.h"
#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"
#include "vm/core/AtomList.h"
#include "vm/core/DataList.h"
#include "vm/core/GCList.h"
#include "vm/core/HeapList.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/RCList.h"
#include "vm/core/WeakRefList.h"
#include "vm/core/tests/ListTestSupport.h"

namespace qvmplus {
namespace {

using HXgc::GCRoot;
using HXgc::RCObject;

// A finalized managed object that records its death.
struct Obj : HXgc::GCTraceableBase {
    explicit Obj(std::vector<int>* deaths, int id) : deaths(deaths), id(id) {}
    ~Obj() override { (*deaths)[id] += 1; }
    std::vector<int>* deaths;
    int id;
};

// A counted object that records its death.
struct Counted : RCObject {
    explicit Counted(std::vector<int>* deaths, int id) : deaths(deaths), id(id) {}
    ~Counted() override { (*deaths)[id] += 1; }
    std::vector<int>* deaths;
    int id;
};

class TracedListTest : public ContainerTest {
protected:
    Obj* obj(int id) { return new (gc->allocate(sizeof(Obj), GC::kZero | GC::kFinalize)) Obj(&deaths, id); }
    Counted* counted(int id) {
        return new (gc->allocate(sizeof(Counted), GC::kReferenceCounted | GC::kContainsPointers |
                                                      GC::kFinalize)) Counted(&deaths, id);
    }
    // Collects from the roots alone: the test's locals do not count.
    void collect() {
        scrubStack();
        gc->collect(false, true);
    }
    std::vector<int> deaths = std::vector<int>(4096, 0);
};

TEST_F(TracedListTest, ManagedStorageCapacityAndGrowth) {
    GCList<Obj> list(gc, 0);
    EXPECT_EQ(list.capacity(), 4u);
    uint32_t capacity = list.capacity();
    for (int i = 0; i < 200; ++i) {
        list.add(nullptr);
        if (list.capacity() != capacity) {
            EXPECT_EQ(uint32_t(i), capacity);
            EXPECT_GE(list.capacity(), capacity + 1 + (capacity + 1) / 4);
            capacity = list.capacity();
        }
    }
    list.destroy();
    EXPECT_TRUE(list.isDestroyed());
    list.destroy();
}

TEST_F(TracedListTest, TracingRunsInSlicesOf500BelowTheLength) {
    struct Case {
        uint32_t length;
        std::vector<bool> more; // results for cursors 0, 1, …
        uint32_t lastSlice;
    };
    for (const Case& c :
         {Case{1000, {true, false}, 500}, Case{1001, {true, true, false}, 1}, Case{10, {false, false}, 10}}) {
        AtomList list(gc, c.length);
        for (uint32_t i = 0; i < c.length; ++i) list.add(intToAtom(int32_t(i)));
        auto* storage = list.storage();
        for (size_t cursor = 0; cursor < c.more.size(); ++cursor)
            EXPECT_EQ(storage->gcTrace(gc, cursor), c.more[cursor]) << c.length << " cursor " << cursor;
        list.destroy();
    }
}

// Every managed-pointer family keeps its elements alive through a list
// held by a rooted wrapper, and lets them go once the list drops them.
TEST_F(TracedListTest, ElementsSurviveCollectionsWhileListed) {
    auto* gcl = ExactHeapList<GCList<Obj>>::create(gc, 2);
    auto* rcl = ExactHeapList<RCList<Counted>>::create(gc, 2);
    auto* atoms = HeapList<AtomList>::create(gc, 2); // scanned conservatively
    void* slots[3] = {gcl, rcl, atoms};
    GCRoot root(gc, slots, sizeof slots);
    for (int i = 0; i < 600; ++i) gcl->list.add(obj(i)); // long enough for sliced tracing
    for (int i = 0; i < 50; ++i) rcl->list.add(counted(1000 + i));
    for (int i = 0; i < 50; ++i) atoms->list.add(pointerAtom(counted(2000 + i), kObjectType));
    collect();
    collect();
    for (int i = 0; i < 600; ++i) ASSERT_EQ(deaths[i], 0) << i;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(deaths[1000 + i] + deaths[2000 + i], 0) << i;
    EXPECT_EQ(gcl->list.get(599)->id, 599);
    EXPECT_EQ(rcl->list.get(10)->refCount(), 1u);

    gcl->list.setLength(300);
    rcl->list.clear();
    atoms->list.removeAt(0);
    collect();
    // Counted objects die by the zero-count table; leaving reaps it.
    scope.reset();
    scope.emplace(gc);
    for (int i = 300; i < 600; ++i) EXPECT_EQ(deaths[i], 1) << i;
    for (int i = 0; i < 300; ++i) EXPECT_EQ(deaths[i], 0) << i;
    for (int i = 0; i < 50; ++i) EXPECT_EQ(deaths[1000 + i], 1) << i;
    EXPECT_EQ(deaths[2000], 1);
    for (int i = 1; i < 50; ++i) EXPECT_EQ(deaths[2000 + i], 0) << i;
}

// The list grows while the marker has already blackened the object that
// holds it: the new storage and its elements must survive.
TEST_F(TracedListTest, GrowingUnderIncrementalMarkingKeepsTheNewStorage) {
    auto* holder = ExactHeapList<GCList<Obj>>::create(gc, 2);
    void* slots[1] = {holder};
    GCRoot root(gc, slots, sizeof slots);
    holder->list.add(obj(0));
    gc->startIncrementalMark();
    gc->drainMarkStack();
    ASSERT_TRUE(GC::isMarked(holder));
    for (int i = 1; i < 700; ++i) holder->list.add(obj(i)); // several replacements
    holder->list.reverse();                                 // a large marked storage is re-queued
    scrubStack();
    gc->finishIncrementalMark(false, true);
    gc->finishLazySweep();
    for (int i = 0; i < 700; ++i) ASSERT_EQ(deaths[i], 0) << i;
    EXPECT_EQ(holder->list.get(0)->id, 699);
}

TEST_F(TracedListTest, WeakListsLoseCollectedElements) {
    auto* holder = ExactHeapList<WeakRefList<Obj>>::create(gc, 2);
    Obj* keep[2] = {obj(0), obj(2)};
    void* slots[3] = {holder, keep[0], keep[1]};
    GCRoot root(gc, slots, sizeof slots);
    WeakRefList<Obj>& list = holder->list;
    list.add(keep[0]);
    list.add(obj(1));
    list.add(keep[1]);
    list.add(keep[0]); // the same weak reference twice
    EXPECT_EQ(list.storage()->entries()[0], list.storage()->entries()[3]);
    collect();
    EXPECT_EQ(deaths[1], 1);
    EXPECT_EQ(list.get(0), keep[0]);
    EXPECT_EQ(list.get(1), nullptr);
    EXPECT_EQ(list.indexOf(nullptr), 1);
    EXPECT_EQ(list.removeCollectedItems(), 1u);
    ASSERT_EQ(list.length(), 3u);
    EXPECT_EQ(list.get(1), keep[1]);
    EXPECT_EQ(list.lastIndexOf(keep[0]), 2);
}

TEST_F(TracedListTest, WeakListObjectRemovalAndLiveCopies) {
    auto* holder = ExactHeapList<WeakRefList<Obj>>::create(gc, 2);
    auto* copies = ExactHeapList<GCList<Obj>>::create(gc, 0);
    Obj* keep[2] = {obj(0), obj(2)};
    void* slots[4] = {holder, copies, keep[0], keep[1]};
    GCRoot root(gc, slots, sizeof slots);
    WeakRefList<Obj>& list = holder->list;
    list.add(keep[0]);
    list.add(obj(1));
    list.add(keep[1]);
    list.add(keep[0]);
    removeObject(list, keep[0]);
    ASSERT_EQ(list.length(), 3u);
    EXPECT_EQ(list.lastIndexOf(keep[0]), 2) << "only the first entry goes";
    removeObject(list, static_cast<Obj*>(nullptr));
    EXPECT_EQ(list.length(), 3u);
    collect();
    copyLiveReferents(list, copies->list);
    EXPECT_EQ(list.length(), 2u) << "the dead entry left the source";
    ASSERT_EQ(copies->list.length(), 2u);
    EXPECT_EQ(copies->list.get(0), keep[1]);
    EXPECT_EQ(copies->list.get(1), keep[0]);
}

TEST_F(TracedListTest, CountedListEdgeCases) {
    RCList<Counted> list(gc, 0);
    list.add(nullptr); // counts nothing, still an entry
    EXPECT_EQ(list.length(), 1u);
    EXPECT_EQ(list.get(0), nullptr);
    Counted* a = counted(0);
    Counted* b = counted(1);
    Counted* c = counted(2);
    list.add(a);
    list.add(b);
    list.add(a);
    EXPECT_EQ(a->refCount(), 2u);
    EXPECT_FALSE(a->inTable());
    // Splice two out, one in.
    Counted* in[] = {c};
    list.splice(1, 1, 2, in);
    EXPECT_EQ(a->refCount(), 1u);
    EXPECT_EQ(b->refCount(), 0u);
    EXPECT_EQ(c->refCount(), 1u);
    // Removing the last counted reference puts the element in the table; the
    // caller still has it.
    Counted* removed = list.removeAt(1);
    EXPECT_EQ(removed, c);
    EXPECT_EQ(c->refCount(), 0u);
    EXPECT_TRUE(c->inTable());
    EXPECT_EQ(c->id, 2);
    // Moves change no counts: removeNullItems keeps a's single count.
    EXPECT_EQ(list.removeNullItems(), 1u);
    ASSERT_EQ(list.length(), 1u);
    EXPECT_EQ(list.get(0), a);
    EXPECT_EQ(a->refCount(), 1u);
    list.destroy();
    EXPECT_EQ(a->refCount(), 0u);
}

// Counted objects that a C++ scope keeps alive in a local list: the list's
// counts hold them through a reap that finds them nowhere else (a list of
// managed pointers counts nothing, and its element was reaped under it), and
// leaving the scope frees the storage at once and gives the counts back, so
// that no dead storage is left naming its elements after they die.
TEST_F(TracedListTest, HeldObjectsKeepTheirElementsThroughAReapAndLeaveNothingBehind) {
    void* storage = nullptr;
    {
        HeldObjects<Counted> held(gc, 1);
        held.add(counted(0));
        storage = held.storage();
        gc->reapZeroCountTable(false);
        EXPECT_EQ(deaths[0], 0);
        ASSERT_EQ(held.length(), 1u);
        EXPECT_EQ(held.get(0)->id, 0);
        EXPECT_EQ(held.get(0)->refCount(), 1u);
    }
    EXPECT_EQ(HXgc::GCBlockHeader::of(storage)->markByte(storage) & HXgc::kStateMask, HXgc::kFree);
    gc->reapZeroCountTable(false);
    EXPECT_EQ(deaths[0], 1);
}

TEST_F(TracedListTest, AtomListReleasesToTheNullAtom) {
    Counted* a = counted(0);
    AtomList list(gc, 0);
    list.add(pointerAtom(a, kObjectType));
    list.add(intToAtom(7));
    list.setLength(5);
    for (uint32_t i = 2; i < 5; ++i) EXPECT_EQ(list.get(i), nullObjectAtom);
    list.set(3, pointerAtom(a, kObjectType));
    list.set(4, pointerAtom(a, kObjectType));
    EXPECT_EQ(a->refCount(), 3u);
    list.setLength(2);
    EXPECT_EQ(a->refCount(), 1u);
    for (uint32_t i = 2; i < 5; ++i) EXPECT_EQ(list.storage()->entries()[i], nullObjectAtom);
    list.add(0);
    list.add(nullObjectAtom);
    EXPECT_EQ(list.removeNullItems(), 1u); // 0 goes, the null atom stays
    EXPECT_EQ(list.length(), 3u);
    EXPECT_EQ(list.last(), nullObjectAtom);
    EXPECT_EQ(list.removeFirst(), pointerAtom(a, kObjectType));
    EXPECT_EQ(a->refCount(), 0u);
    list.destroy();
}

// Random operations on every traced family against std::vector; after each
// step the elements match and every counted object's count equals the
// number of entries that refer to it.
template <class List>
struct Family;

template <>
struct Family<GCList<Obj>> {
    static constexpr bool kCounted = false;
};
template <>
struct Family<RCList<Counted>> {
    static constexpr bool kCounted = true;
};
template <>
struct Family<AtomList> {
    static constexpr bool kCounted = true;
};
template <>
struct Family<WeakRefList<Obj>> {
    static constexpr bool kCounted = false;
};

template <class List>
class TracedListModelTest : public TracedListTest {};

using TracedLists = ::testing::Types<GCList<Obj>, RCList<Counted>, AtomList, WeakRefList<Obj>>;
TYPED_TEST_SUITE(TracedListModelTest, TracedLists);

TYPED_TEST(TracedListModelTest, RandomOperationsMatchAVectorAndKeepCounts) {
    using List = TypeParam;
    using V = typename List::Value;
    std::mt19937 rng(99);
    // A pool of elements kept alive by a root for the whole test.
    constexpr int kPool = 12;
    std::vector<V> pool;
    void* poolSlots[kPool] = {};
    GCRoot root(this->gc, poolSlots, sizeof poolSlots);
    for (int i = 0; i < kPool; ++i) {
        if constexpr (std::is_same_v<V, Atom>) {
            if (i < 6) {
                Counted* c = this->counted(i);
                poolSlots[i] = c;
                pool.push_back(pointerAtom(c, kObjectType));
            } else {
                pool.push_back(intToAtom(i - 8));
            }
        } else if constexpr (Family<List>::kCounted) {
            poolSlots[i] = this->counted(i);
            pool.push_back(static_cast<V>(poolSlots[i]));
        } else {
            poolSlots[i] = this->obj(i);
            pool.push_back(static_cast<V>(poolSlots[i]));
        }
    }
    // Counted pool entries hold a count of their own, so that a list
    // dropping the last list reference does not send them to the table.
    for (void* p : poolSlots)
        if (p && Family<List>::kCounted) RCObject::incrementRef(p);
    auto value = [&]() -> V {
        if (rng() % 7 == 0) return V();
        return pool[rng() % kPool];
    };
    auto refCount = [&](V v) -> int {
        if constexpr (std::is_same_v<V, Atom>) {
            if (atomKind(v) != kObjectType || v < 8) return -1;
            return int(static_cast<Counted*>(atomPtr(v))->refCount()) - 1;
        } else if constexpr (Family<List>::kCounted) {
            return v ? int(v->refCount()) - 1 : -1;
        } else {
            return -1;
        }
    };
    auto* holder = ExactHeapList<List>::create(this->gc, 0);
    void* holderSlot[1] = {holder};
    GCRoot holderRoot(this->gc, holderSlot, sizeof holderSlot);
    List& list = holder->list;
    std::vector<V> model;
    auto pick = [&](size_t n) { return n ? uint32_t(rng() % n) : 0u; };
    auto isZero = [](V v) { return v == V(); };
    for (int step = 0; step < 6000; ++step) {
        const uint32_t n = uint32_t(model.size());
        int op = int(rng() % 14);
        if (n > 200 && op < 5) op = 5;
        switch (op) {
        case 0:
        case 1: {
            V v = value();
            list.add(v);
            model.push_back(v);
            break;
        }
        case 2: {
            uint32_t i = pick(n + 1);
            V v = value();
            list.set(i, v);
            if (i == n)
                model.push_back(v);
            else
                model[i] = v;
            break;
        }
        case 3: {
            uint32_t i = pick(n + 2), c = pick(4);
            std::vector<V> vs;
            for (uint32_t k = 0; k < c; ++k) vs.push_back(value());
            list.insert(i, vs.data(), c);
            model.insert(model.begin() + std::min(i, n), vs.begin(), vs.end());
            break;
        }
        case 4: {
            uint32_t i = pick(n + 2), c = pick(4);
            V v = value();
            list.insert(i, v, c);
            model.insert(model.begin() + std::min(i, n), c, v);
            break;
        }
        case 5:
            if (n) {
                uint32_t i = pick(n);
                EXPECT_EQ(list.removeAt(i), model[i]);
                model.erase(model.begin() + i);
            }
            break;
        case 6:
            if (n) {
                EXPECT_EQ(list.removeLast(), model.back());
                model.pop_back();
            }
            break;
        case 7: {
            uint32_t p = pick(n + 1), d = pick(n - p + 1), c = pick(5);
            std::vector<V> vs;
            for (uint32_t k = 0; k < c; ++k) vs.push_back(value());
            list.splice(p, c, d, vs.data());
            model.erase(model.begin() + p, model.begin() + p + d);
            model.insert(model.begin() + p, vs.begin(), vs.end());
            break;
        }
        case 8:
            list.reverse();
            std::reverse(model.begin(), model.end());
            break;
        case 9:
            if constexpr (!std::is_same_v<List, WeakRefList<Obj>>) {
                uint32_t removed = list.removeNullItems();
                size_t before = model.size();
                model.erase(std::remove_if(model.begin(), model.end(), isZero), model.end());
                EXPECT_EQ(removed, before - model.size());
            }
            break;
        case 10: {
            uint32_t len = pick(n + 6);
            list.setLength(len);
            V filler = std::is_same_v<V, Atom> ? V(nullObjectAtom) : V();
            model.resize(len, filler);
            break;
        }
        case 11:
            if (rng() % 6 == 0) {
                list.clear();
                model.clear();
            } else if (n < 100) {
                list.addAll(list);
                std::vector<V> copy = model;
                model.insert(model.end(), copy.begin(), copy.end());
            }
            break;
        case 12:
            if (n) {
                V v = model[pick(n)];
                auto first = std::find(model.begin(), model.end(), v);
                EXPECT_EQ(list.indexOf(v), int32_t(first - model.begin()));
            }
            break;
        case 13:
            if (rng() % 10 == 0) this->collect(); // everything listed is reachable
            break;
        }
        ASSERT_EQ(list.length(), model.size()) << "step " << step << " op " << op;
        for (uint32_t i = 0; i < list.length(); ++i) ASSERT_EQ(list.get(i), model[i]) << "step " << step;
        // Entries past the length hold no reference.
        auto* s = list.storage();
        for (uint32_t i = list.length(); i < list.capacity(); ++i) {
            auto e = s->entries()[i];
            ASSERT_TRUE(e == decltype(e)() || Atom(e) == nullObjectAtom) << "step " << step;
        }
        if (Family<List>::kCounted && step % 16 == 0) {
            std::map<V, int> multiplicity;
            for (V v : model) multiplicity[v] += 1;
            for (V v : pool)
                if (refCount(v) >= 0) {
                    ASSERT_EQ(refCount(v), multiplicity[v]) << "step " << step << " op " << op;
                }
        }
    }
    for (int i = 0; i < kPool; ++i) EXPECT_EQ(this->deaths[i], 0);
    list.destroy();
    for (V v : pool)
        if (refCount(v) >= 0) {
            EXPECT_EQ(refCount(v), 0);
        }
}

using TracedListDeathTest = TracedListTest;

TEST_F(TracedListDeathTest, ManagedCapacityLimit) {
    GCList<Obj> list(gc, 0);
    expectTooLarge([&] { list.setCapacity(0x40000001); });
    expectTooLarge([&] { list.ensureCapacityExtra(0xFFFFFFF0u, 0x20); });
    expectTooLarge([&] { list.storeLength(0x8000000); });
    list.destroy();
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

// What lists and tables tell a sampler attached to their collector.
struct RecordingSampler : HXgc::GCSampler {
    void takeDueSamples() override {}
    void storageChanged(const void* owner) override { changed.push_back(owner); }
    void recordDeallocation(const void* item, size_t size) override {
        released.push_back(item);
        sizes.push_back(size);
    }
    std::vector<const void*> changed, released;
    std::vector<size_t> sizes;
};

TEST_F(TracedListTest, SamplerHearsOfReplacedAndDestroyedStorage) {
    RecordingSampler sampler;
    gc->sampler = &sampler;
    DataList<int32_t> data(gc, 0);
    GCList<Obj> managed(gc, 0);
    for (int i = 0; i < 5; ++i) {
        data.add(i);
        managed.add(nullptr);
    }
    EXPECT_EQ(sampler.changed, (std::vector<const void*>{&data, &managed}));
    data.destroy();
    managed.destroy();
    EXPECT_EQ(sampler.released, (std::vector<const void*>{&data, &managed}));
    EXPECT_EQ(sampler.sizes, (std::vector<size_t>{0, 0}));
    sampler.changed.clear();
    sampler.released.clear();
    InlineHashtable table;
    table.initialize(gc, 2);
    table.add(intToAtom(1), intToAtom(1)); // grows
    EXPECT_EQ(sampler.changed, (std::vector<const void*>{&table}));
    table.destroy();
    EXPECT_EQ(sampler.released, (std::vector<const void*>{&table}));
    gc->sampler = nullptr;
}

} // namespace
} // namespace qvmplus
