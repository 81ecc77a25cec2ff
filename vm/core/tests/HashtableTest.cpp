// The atom hash table and its managed and weak wrappers: sizing and growth
// points, replacement and removal with same-size rehashes, probing past
// deleted markers, enumeration order and its cache, not-enumerable marks,
// the size limit, tracing, weak keys and values, and random operations
// against std::unordered_map with the counts of counted atoms checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/WeakKeyHashtable.h"
#include "vm/core/WeakValueHashtable.h"
#include "vm/core/tests/ListTestSupport.h"
#include "vm/core/tests/QvmCoreTestSupport.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

struct InlineHashtableTestAccess {
    static uint32_t& sizeWord(InlineHashtable& t) { return t.size_; }
};

namespace {

using HXgc::GCRoot;
using HXgc::RCObject;

struct Counted : RCObject {
    explicit Counted(std::vector<int>* deaths, int id) : deaths(deaths), id(id) {}
    ~Counted() override { (*deaths)[id] += 1; }
    std::vector<int>* deaths;
    int id;
};

class HashtableTest : public ContainerTest {
protected:
    Counted* counted(int id) {
        return new (gc->allocate(sizeof(Counted), GC::kReferenceCounted | GC::kContainsPointers |
                                                      GC::kFinalize)) Counted(&deaths, id);
    }
    Atom object(int id) { return pointerAtom(counted(id), kObjectType); }
    // A string key held as the intern table holds its strings (a root and
    // a count): string keys are interned, so equal texts are equal atoms.
    Atom str(const std::string& text) {
        String* s = String::createDynamic(gc, text.data(), int32_t(text.size()), String::k8, true, 0);
        s->setInterned();
        keep(s);
        RCObject::incrementRef(s);
        return pointerAtom(s, kStringType);
    }
    // A rooted table for the test.
    HeapHashtable* table(int32_t capacity = 2) {
        HeapHashtable* t = HeapHashtable::create(gc, capacity);
        roots.push_back(t);
        return t;
    }
    void collect() {
        scrubStack();
        gc->collect(false, true);
    }
    void reap() {
        scope.reset();
        scope.emplace(gc);
    }
    std::vector<int> deaths = std::vector<int>(4096, 0);
    std::vector<void*> roots = std::vector<void*>();
    void* rootSlots[64] = {};
    std::optional<GCRoot> root;
    void SetUp() override {
        ContainerTest::SetUp();
        root.emplace(gc, rootSlots, sizeof rootSlots);
    }
    void TearDown() override {
        root.reset();
        ContainerTest::TearDown();
    }
    void keep(void* p) {
        for (void*& s : rootSlots)
            if (!s) {
                s = p;
                return;
            }
        FAIL() << "out of root slots";
    }
};

// The root list of HashtableTest::table is a vector in unmanaged memory;
// the tables it hands out are also put in the registered root slots.
#define TABLE(name, ...)                                                                                     \
    HeapHashtable* name = table(__VA_ARGS__);                                                                \
    keep(name)

TEST_F(HashtableTest, InitialCapacitiesInSlots) {
    struct Case {
        int32_t wanted;
        uint32_t slots;
    };
    for (Case c : {Case{0, 4}, Case{1, 4}, Case{2, 4}, Case{3, 8}, Case{5, 16}, Case{-7, 4}, Case{8, 16}}) {
        InlineHashtable t;
        t.initialize(gc, c.wanted);
        EXPECT_EQ(t.capacity(), c.slots) << c.wanted;
        EXPECT_EQ(t.count(), 0u);
        t.destroy();
        EXPECT_EQ(t.container(), nullptr);
    }
}

TEST_F(HashtableTest, GrowthPoints) {
    TABLE(h, 0);
    InlineHashtable* t = h->getTable();
    ASSERT_EQ(t->capacity(), 4u);
    std::vector<std::pair<uint32_t, uint32_t>> growths; // (count after the add, new capacity)
    uint32_t capacity = t->capacity();
    for (int32_t i = 0; i < 30; ++i) {
        t->add(intToAtom(i), intToAtom(-i));
        if (t->capacity() != capacity) {
            growths.emplace_back(t->count(), t->capacity());
            capacity = t->capacity();
        }
    }
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {1, 8}, {3, 16}, {6, 32}, {12, 64}, {25, 128}};
    EXPECT_EQ(growths, expected);
    for (int32_t i = 0; i < 30; ++i) EXPECT_EQ(t->get(intToAtom(i)), intToAtom(-i));
    EXPECT_EQ(t->get(intToAtom(30)), undefinedAtom);
}

TEST_F(HashtableTest, PutReplacesAndRemoveLeavesMarkersUntilASameSizeRehash) {
    TABLE(h, 8);
    InlineHashtable* t = h->getTable();
    EXPECT_TRUE(t->put(intToAtom(1), intToAtom(10)));
    EXPECT_FALSE(t->put(intToAtom(1), intToAtom(11)));
    EXPECT_EQ(t->count(), 1u);
    EXPECT_EQ(t->get(intToAtom(1)), intToAtom(11));

    const uint32_t capacity = t->capacity(); // 16 slots: grows when the count reaches 6
    for (int32_t i = 2; i <= 4; ++i) t->add(intToAtom(i), intToAtom(i));
    EXPECT_EQ(t->remove(intToAtom(2)), intToAtom(2));
    EXPECT_EQ(t->remove(intToAtom(2)), undefinedAtom);
    EXPECT_EQ(t->count(), 4u);
    EXPECT_TRUE(t->hasDeletedItems());
    const Atom* a = t->atoms();
    const uint32_t slot = 2 * 2; // integer 2 starts at entry 2
    EXPECT_EQ(a[slot], undefinedAtom);
    EXPECT_EQ(a[slot + 1], undefinedAtom);
    t->add(intToAtom(5), intToAtom(5)); // count 5: not yet full
    EXPECT_EQ(t->capacity(), capacity);
    t->add(intToAtom(6), intToAtom(6)); // count 6: full, rehash at the same size
    EXPECT_EQ(t->capacity(), capacity);
    EXPECT_EQ(t->count(), 5u);
    EXPECT_FALSE(t->hasDeletedItems());
    t->add(intToAtom(7), intToAtom(7)); // count 6 again, no markers: doubles
    EXPECT_EQ(t->capacity(), 2 * capacity);
    for (int32_t i : {1, 3, 4, 5, 6, 7}) EXPECT_TRUE(t->contains(intToAtom(i))) << i;
    EXPECT_FALSE(t->contains(intToAtom(2)));
}

TEST_F(HashtableTest, ProbesPassDeletedMarkersAndNeverReuseThem) {
    TABLE(h, 8);
    InlineHashtable* t = h->getTable();
    const int32_t entries = int32_t(t->capacity() / 2);
    // Three keys that start at the same entry.
    const Atom k0 = intToAtom(3), k1 = intToAtom(3 + entries), k2 = intToAtom(3 + 2 * entries);
    t->add(k0, intToAtom(0));
    t->add(k1, intToAtom(1));
    const uint32_t s0 = t->find(k0, t->atoms(), t->capacity());
    t->remove(k0);
    EXPECT_EQ(t->get(k1), intToAtom(1));
    t->add(k2, intToAtom(2));
    EXPECT_EQ(t->atoms()[s0], undefinedAtom); // the marker stayed
    EXPECT_EQ(t->get(k2), intToAtom(2));
}

TEST_F(HashtableTest, EnumerationGivesIntegerKeysFirstInSlotOrder) {
    TABLE(h, 8);
    InlineHashtable* t = h->getTable();
    const Atom a = str("alpha"), b = str("beta");
    t->add(a, intToAtom(100));
    t->add(intToAtom(5), intToAtom(105));
    t->add(b, intToAtom(101));
    t->add(intToAtom(2), intToAtom(102));
    std::vector<Atom> keys, values;
    for (int32_t i = t->nextEnumIndex(0); i != 0; i = t->nextEnumIndex(i)) {
        keys.push_back(t->nthEnumerableKey(i));
        values.push_back(t->nthEnumerableValue(i));
    }
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], intToAtom(2)); // slot order of the integer keys
    EXPECT_EQ(keys[1], intToAtom(5));
    EXPECT_EQ(values[1], intToAtom(105));
    const uint32_t sa = t->find(a, t->atoms(), t->capacity()), sb = t->find(b, t->atoms(), t->capacity());
    EXPECT_EQ(keys[2], sa < sb ? a : b);
    EXPECT_EQ(keys[3], sa < sb ? b : a);
    EXPECT_EQ(t->nextEnumIndex(4), 0);
    EXPECT_EQ(t->nthEnumerableKey(5), nullStringAtom);
    EXPECT_EQ(t->nthEnumerableValue(5), undefinedAtom);
    // Random access counts from the start.
    EXPECT_EQ(t->nthEnumerableKey(2), intToAtom(5));
    EXPECT_EQ(t->publicIndexToSlot(9), t->capacity() + 1);
    // An index past the capacity ends the walk and clears the cache.
    t->nextEnumIndex(1);
    EXPECT_EQ(t->nextEnumIndex(int32_t(t->capacity()) + 1), 0);
    EXPECT_EQ(t->atoms()[t->capacity()], 0u);
    EXPECT_EQ(t->atoms()[t->capacity() + 1], 0u);
}

TEST_F(HashtableTest, TheCacheIsAddedOnceAndSurvivesDeletionAndGrowth) {
    TABLE(h, 2);
    InlineHashtable* t = h->getTable();
    t->add(intToAtom(1), intToAtom(1));
    t->add(intToAtom(2), intToAtom(2));
    const uint64_t before = h->bytesUsed();
    EXPECT_FALSE(t->hasIterIndex());
    int32_t i = t->nextEnumIndex(0);
    EXPECT_TRUE(t->hasIterIndex());
    EXPECT_EQ(h->bytesUsed(), before + 2 * sizeof(Atom));
    // Deleting the current entry does not disturb the walk.
    EXPECT_EQ(t->nthEnumerableKey(i), intToAtom(1));
    t->removeAtPublicIndex(i);
    i = t->nextEnumIndex(i);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(t->nthEnumerableKey(i), intToAtom(2));
    // A growth keeps the cached pair as it was.
    const Atom cached0 = t->atoms()[t->capacity()], cached1 = t->atoms()[t->capacity() + 1];
    const uint32_t capacity = t->capacity();
    for (int32_t k = 10; k < 20; ++k) t->add(intToAtom(k), intToAtom(k));
    ASSERT_GT(t->capacity(), capacity);
    EXPECT_EQ(t->atoms()[t->capacity()], cached0);
    EXPECT_EQ(t->atoms()[t->capacity() + 1], cached1);
    // A fresh walk sees every live key once.
    std::set<Atom> seen;
    for (int32_t j = t->nextEnumIndex(0); j != 0; j = t->nextEnumIndex(j))
        seen.insert(t->nthEnumerableKey(j));
    EXPECT_EQ(seen.size(), 11u);
    EXPECT_FALSE(seen.count(intToAtom(1)));
}

TEST_F(HashtableTest, NotEnumerableMarks) {
    InlineHashtable t;
    t.initialize(gc, 4);
    t.setDontEnumSupport();
    t.add(intToAtom(1), intToAtom(10));
    t.add(intToAtom(2), intToAtom(20));
    t.setEnumerable(intToAtom(1), false);
    const uint32_t s = t.find(intToAtom(1), t.atoms(), t.capacity());
    EXPECT_EQ(t.atoms()[s] & ~Atom(1), intToAtom(1));
    EXPECT_NE(t.atoms()[s + 1], 0u);
    EXPECT_FALSE(t.isEnumerable(intToAtom(1)));
    EXPECT_TRUE(t.isEnumerable(intToAtom(2)));
    EXPECT_FALSE(t.put(intToAtom(1), intToAtom(11))); // the mark stays
    EXPECT_FALSE(t.isEnumerable(intToAtom(1)));
    std::vector<Atom> keys;
    for (int32_t i = t.nextEnumIndex(0); i != 0; i = t.nextEnumIndex(i))
        keys.push_back(t.nthEnumerableKey(i));
    EXPECT_EQ(keys, std::vector<Atom>{intToAtom(2)});
    t.setEnumerable(intToAtom(1), true);
    EXPECT_TRUE(t.isEnumerable(intToAtom(1)));
    keys.clear();
    for (int32_t i = t.nextEnumIndex(0); i != 0; i = t.nextEnumIndex(i))
        keys.push_back(t.nthEnumerableKey(i));
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_FALSE(t.isEnumerable(intToAtom(3)));
    t.setEnumerable(intToAtom(3), false); // absent: nothing
    EXPECT_FALSE(t.contains(intToAtom(3)));
    t.destroy();
}

TEST_F(HashtableTest, GrowingPastTheLimitRaisesError1000AndLeavesTheTable) {
    InlineHashtable t;
    t.initialize(gc, 2);
    t.add(intToAtom(1), intToAtom(1));
    uint32_t& word = InlineHashtableTestAccess::sizeWord(t);
    const uint32_t saved = word;
    word = (uint32_t(__builtin_ctz(InlineHashtable::kMaxSlots)) + 1) << 27 |
           t.count(); // claims the largest table
    TestCore* core = new TestCore(gc, 0);
    Toplevel* toplevel = Toplevel::create(core);
    InlineHashtable::AtomContainer* container = t.container();
    {
        TryFrame frame(core);
        try {
            t.grow(toplevel);
            ADD_FAILURE() << "no error";
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            EXPECT_EQ(core->currentException->errorId(), 1000);
            EXPECT_EQ(core->currentException->errorClass(), int32_t(ErrorClass::kError));
        }
    }
    delete core;
    EXPECT_EQ(t.container(), container);
    EXPECT_EQ(word >> 27, uint32_t(__builtin_ctz(InlineHashtable::kMaxSlots)) + 1);
    word = saved;
    EXPECT_EQ(t.get(intToAtom(1)), intToAtom(1));
    t.destroy();
}

TEST_F(HashtableTest, GrowingPastTheLimitWithoutAToplevelIsTheTooLargeAbort) {
    InlineHashtable t;
    t.initialize(gc, 2);
    InlineHashtableTestAccess::sizeWord(t) = (uint32_t(__builtin_ctz(InlineHashtable::kMaxSlots)) + 1) << 27;
    expectTooLarge([&] { t.grow(nullptr); });
    InlineHashtableTestAccess::sizeWord(t) = 3u << 27;
    t.destroy();
}

// Keys and values held only by a rooted table survive collections, counted
// ones with one count per reference; traced in slices for large tables.
TEST_F(HashtableTest, TablesKeepTheirAtomsAliveAndCounted) {
    TABLE(h, 2);
    for (int i = 0; i < 400; ++i) h->add(object(i), object(1000 + i));
    ASSERT_GT(h->getTable()->capacity(), 2 * InlineHashtable::AtomContainer::kSlice);
    collect();
    reap();
    collect();
    for (int i = 0; i < 400; ++i) ASSERT_EQ(deaths[i] + deaths[1000 + i], 0) << i;
    int live = 0;
    for (int32_t i = h->nextEnumIndex(0); i != 0; i = h->nextEnumIndex(i)) {
        Atom k = h->getTable()->nthEnumerableKey(i);
        Atom v = h->getTable()->nthEnumerableValue(i);
        auto* kc = static_cast<Counted*>(atomPtr(k));
        EXPECT_EQ(kc->refCount(), 1u);
        EXPECT_EQ(static_cast<Counted*>(atomPtr(v))->id, kc->id + 1000);
        EXPECT_EQ(h->get(k), v);
        ++live;
    }
    EXPECT_EQ(live, 400);
    // Removing drops the counts; the zero-count table reaps them.
    Atom first = h->getTable()->nthEnumerableKey(1);
    int id = static_cast<Counted*>(atomPtr(first))->id;
    h->remove(first);
    first = 0;
    scrubStack();
    reap();
    EXPECT_EQ(deaths[id], 1);
    EXPECT_EQ(deaths[id + 1000], 1);
}

TEST_F(HashtableTest, TheRCWrapperTracesItsTable) {
    HeapHashtableRC* h = HeapHashtableRC::create(gc, 4);
    keep(h);
    EXPECT_EQ(h->getTable()->capacity(), 8u);
    for (int i = 0; i < 20; ++i) h->getTable()->add(str("k" + std::to_string(i)), object(i));
    collect();
    reap();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(deaths[i], 0) << i;
    int32_t n = 0;
    for (int32_t i = h->getTable()->nextEnumIndex(0); i; i = h->getTable()->nextEnumIndex(i)) ++n;
    EXPECT_EQ(n, 20);
}

TEST_F(HashtableTest, WeakKeysDieAndLeaveOnGrowthOrEnumeration) {
    WeakKeyHashtable* h = WeakKeyHashtable::create(gc);
    keep(h);
    Counted* kept = counted(0);
    keep(kept);
    RCObject::incrementRef(kept); // a counted owner elsewhere: the weak entry adds none
    h->add(pointerAtom(kept, kObjectType), intToAtom(0));
    EXPECT_EQ(kept->refCount(), 1u); // a weak key holds no count
    h->add(pointerAtom(counted(1), kObjectType), intToAtom(1));
    h->add(intToAtom(7), intToAtom(7)); // never dies
    h->add(trueAtom, intToAtom(8));
    const uint32_t count = h->getTable()->count();
    collect();
    reap();
    ASSERT_EQ(deaths[1], 1);
    EXPECT_EQ(h->getTable()->count(), count); // the dead entry stays for now
    EXPECT_EQ(h->get(pointerAtom(kept, kObjectType)), intToAtom(0));
    EXPECT_TRUE(h->contains(intToAtom(7)));
    EXPECT_EQ(h->get(trueAtom), intToAtom(8));
    std::vector<Atom> values;
    for (int32_t i = h->nextEnumIndex(0); i != 0; i = h->nextEnumIndex(i))
        values.push_back(h->getTable()->nthEnumerableValue(i));
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<Atom>{intToAtom(0), intToAtom(7), intToAtom(8)}));
    EXPECT_EQ(h->getTable()->count(), count); // removal keeps the count; the marker remains
    EXPECT_TRUE(h->getTable()->hasDeletedItems());

    // Another dead key is pruned when an add must grow.
    h->add(pointerAtom(counted(2), kObjectType), intToAtom(2));
    collect();
    reap();
    ASSERT_EQ(deaths[2], 1);
    for (int i = 0; i < 20; ++i) h->add(intToAtom(100 + i), intToAtom(i));
    int dead = 0;
    const Atom* a = h->getTable()->atoms();
    for (uint32_t s = 0; s < h->getTable()->capacity(); s += 2)
        if (atomKind(a[s]) == kDoubleType && !static_cast<HXgc::GCWeakRef*>(atomPtr(a[s]))->referent())
            ++dead;
    EXPECT_EQ(dead, 0);
    EXPECT_EQ(h->get(pointerAtom(kept, kObjectType)), intToAtom(0));
}

TEST_F(HashtableTest, WeakValuesDieAndTheirEntriesGoWhenRead) {
    WeakValueHashtable* h = WeakValueHashtable::create(gc);
    keep(h);
    Counted* kept = counted(0);
    keep(kept);
    RCObject::incrementRef(kept); // a counted owner elsewhere: the weak entry adds none
    h->add(intToAtom(1), pointerAtom(kept, kObjectType));
    h->add(intToAtom(2), pointerAtom(counted(1), kObjectType));
    h->add(intToAtom(3), intToAtom(33));
    const Atom text = str("kept");
    h->add(intToAtom(4), text);
    collect();
    reap();
    ASSERT_EQ(deaths[1], 1);
    EXPECT_EQ(h->get(intToAtom(1)), pointerAtom(kept, kObjectType));
    EXPECT_TRUE(h->contains(intToAtom(2)));
    EXPECT_EQ(h->get(intToAtom(2)), undefinedAtom);
    EXPECT_FALSE(h->contains(intToAtom(2)));
    EXPECT_EQ(h->get(intToAtom(3)), intToAtom(33));
    EXPECT_EQ(h->get(intToAtom(4)), text); // a string comes back as a string atom
    EXPECT_EQ(h->remove(intToAtom(1)), pointerAtom(kept, kObjectType));
    EXPECT_TRUE(h->hasWeakValues());
    EXPECT_FALSE(h->hasWeakKeys());
}

// Random operations against std::unordered_map. Keys are integers from a
// small range (so probes collide and markers pile up) and counted objects;
// values are integers and counted objects, whose counts must equal the
// number of times the table refers to them.
TEST_F(HashtableTest, RandomOperationsMatchAnUnorderedMap) {
    std::mt19937 rng(7);
    constexpr int kObjects = 24;
    std::vector<Atom> objects;
    for (int i = 0; i < kObjects; ++i) {
        objects.push_back(object(i));
        keep(atomPtr(objects.back()));
        RCObject::incrementRef(atomPtr(objects.back())); // the test's own count
    }
    for (int i = 0; i < 16; ++i) objects.push_back(str("key" + std::to_string(i)));
    auto refs = [&](Atom a) { return int(static_cast<RCObject*>(atomPtr(a))->refCount()) - 1; };
    TABLE(h, 0);
    InlineHashtable* t = h->getTable();
    std::unordered_map<Atom, Atom> model;
    uint32_t markers = 0;
    auto key = [&]() {
        return rng() % 3 ? intToAtom(int32_t(rng() % 200) - 60) : objects[rng() % objects.size()];
    };
    auto value = [&]() {
        return rng() % 2 ? intToAtom(int32_t(rng() % 1000)) : objects[rng() % objects.size()];
    };
    std::set<uint32_t> capacities;
    for (int step = 0; step < 20000; ++step) {
        const int op = int(rng() % 10);
        const uint32_t capacityBefore = t->capacity();
        const bool hadMarkers = t->hasDeletedItems();
        if (op < 5) {
            Atom k = key(), v = value();
            h->add(k, v);
            model[k] = v;
            // A table with markers rehashes at the same size.
            if (t->capacity() != capacityBefore) {
                EXPECT_FALSE(hadMarkers);
            }
        } else if (op < 8) {
            Atom k = key();
            auto it = model.find(k);
            Atom old = h->remove(k);
            if (it == model.end()) {
                EXPECT_EQ(old, undefinedAtom);
            } else {
                EXPECT_EQ(old, it->second);
                model.erase(it);
                ++markers;
            }
        } else {
            Atom k = key();
            auto it = model.find(k);
            EXPECT_EQ(h->get(k), it == model.end() ? undefinedAtom : it->second);
            EXPECT_EQ(h->contains(k), it != model.end());
        }
        // Only a rehash clears the flag, and it drops every marker.
        if (!t->hasDeletedItems()) markers = 0;
        capacities.insert(t->capacity());
        ASSERT_EQ(t->count(), model.size() + markers) << "step " << step;
        ASSERT_LT(5 * (t->count() + 1), 2 * t->capacity()) << "step " << step;
        if (step % 500 == 0) {
            // Enumeration: every live key once, the integer keys first.
            std::vector<Atom> keys;
            for (int32_t i = h->nextEnumIndex(0); i != 0; i = h->nextEnumIndex(i)) {
                keys.push_back(t->nthEnumerableKey(i));
                EXPECT_EQ(t->nthEnumerableValue(i), model[keys.back()]);
            }
            ASSERT_EQ(keys.size(), model.size());
            auto firstOther = std::find_if(keys.begin(), keys.end(), [](Atom a) { return !atomIsIntptr(a); });
            EXPECT_TRUE(std::all_of(firstOther, keys.end(), [](Atom a) { return !atomIsIntptr(a); }));
            std::set<Atom> unique(keys.begin(), keys.end());
            EXPECT_EQ(unique.size(), keys.size());
            // Counts of the counted atoms.
            std::map<Atom, int> uses;
            for (auto& [k, v] : model) {
                uses[k] += !atomIsIntptr(k);
                uses[v] += !atomIsIntptr(v);
            }
            for (Atom o : objects) ASSERT_EQ(refs(o), uses[o]) << "step " << step;
        }
    }
    EXPECT_GE(capacities.size(), 4u);
    h->getTable()->destroy();
    for (Atom o : objects) EXPECT_EQ(refs(o), 0);
    for (int i = 0; i < kObjects; ++i) EXPECT_EQ(deaths[i], 0);
}

} // namespace
} // namespace qvmplus
