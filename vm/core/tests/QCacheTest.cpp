// Bounded caches: eviction at capacity, unbounded caches, resizing and
// flushing, and what keeps items alive.
#include <set>
#include <vector>

#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "vm/core/QCache.h"
#include "vm/core/QCachedItem.h"
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace qvmplus {
namespace {

using HXgc::GC;

struct Item : QCachedItem {
    explicit Item(int id) : id(id) {}
    int id;
};

class QCacheTest : public QvmCoreTest {
protected:
    Item* item(int id) {
        auto* i = new (gc->allocate(sizeof(Item), GC::kZero | GC::kContainsPointers | GC::kExact)) Item(id);
        return i;
    }
    QCache* cache(uint32_t capacity) {
        QCache* c = QCache::create(gc, capacity);
        caches.push_back(c);
        return c;
    }
    static std::vector<int> ids(QCache* c) {
        std::vector<int> out;
        for (QCachedItem* i = c->head(); i; i = i->next) out.push_back(static_cast<Item*>(i)->id);
        return out;
    }
    void SetUp() override {
        QvmCoreTest::SetUp();
        root.emplace(gc, held, sizeof held);
    }
    void TearDown() override {
        root.reset();
        QvmCoreTest::TearDown();
    }
    std::vector<QCache*> caches;
    void* held[16] = {};
    std::optional<HXgc::GCRoot> root;
};

TEST_F(QCacheTest, CapacityOneKeepsOnlyTheLastItem) {
    QCache* c = cache(1);
    EXPECT_EQ(c->insert(item(1)), nullptr);
    Item* second = item(2);
    QCachedItem* evicted = c->insert(second);
    ASSERT_NE(evicted, nullptr);
    EXPECT_EQ(static_cast<Item*>(evicted)->id, 1);
    EXPECT_EQ(evicted->next, nullptr);
    EXPECT_EQ(ids(c), std::vector<int>({2}));
    EXPECT_EQ(c->count(), 1u);
}

TEST_F(QCacheTest, FullCacheEvictsAnOldItemAtRandomAndKeepsTheNewOne) {
    QCache* c = cache(4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c->insert(item(i)), nullptr);
    std::set<int> evictedIds;
    for (int i = 4; i < 200; ++i) {
        QCachedItem* e = c->insert(item(i));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->next, nullptr);
        EXPECT_NE(static_cast<Item*>(e)->id, i);
        EXPECT_EQ(c->count(), 4u);
        EXPECT_EQ(ids(c).front(), i);
        evictedIds.insert(static_cast<Item*>(e)->id);
    }
    EXPECT_EQ(ids(c).size(), 4u);
    EXPECT_EQ(evictedIds.size(), 196u); // every old item left exactly once
}

TEST_F(QCacheTest, SeededCachesEvictTheSameWay) {
    QCache* a = cache(3);
    QCache* b = cache(3);
    a->random().seed = b->random().seed = 12345;
    a->random().xorMask = b->random().xorMask = 0x48000000;
    a->random().sequenceLength = b->random().sequenceLength = 0x7FFFFFFF;
    for (int i = 0; i < 50; ++i) {
        QCachedItem* x = a->insert(item(i));
        QCachedItem* y = b->insert(item(i));
        ASSERT_EQ(x == nullptr, y == nullptr);
        if (x) {
            EXPECT_EQ(static_cast<Item*>(x)->id, static_cast<Item*>(y)->id);
        }
    }
    EXPECT_EQ(ids(a), ids(b));
}

TEST_F(QCacheTest, UnboundedCachesNeverEvictAndResizingEmpties) {
    QCache* c = cache(0);
    EXPECT_EQ(c->capacity(), QCache::kUnbounded);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(c->insert(item(i)), nullptr);
    EXPECT_EQ(c->count(), 100u);
    QCachedItem* first = c->head();
    c->setCapacity(200);
    EXPECT_EQ(c->count(), 0u);
    EXPECT_EQ(c->head(), nullptr);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(c->capacity(), 200u);
    c->insert(item(1));
    c->setCapacity(0);
    EXPECT_EQ(c->capacity(), QCache::kUnbounded);
    EXPECT_EQ(c->count(), 0u);

    for (int i = 0; i < 3; ++i) c->insert(item(i));
    QCachedItem* middle = c->head()->next;
    c->flush();
    EXPECT_EQ(c->count(), 0u);
    EXPECT_EQ(middle->next, nullptr); // every link is cleared
    EXPECT_EQ(c->capacity(), QCache::kUnbounded);
}

TEST_F(QCacheTest, TheCacheKeepsItsItemsAliveAndLetsEvictedOnesGo) {
    QCache* c = cache(2);
    held[0] = c;
    // The weak references are managed objects too: the root holds them.
    auto** refs = reinterpret_cast<HXgc::GCWeakRef**>(&held[1]);
    for (int i = 0; i < 3; ++i) {
        Item* it = item(i);
        refs[i] = GC::weakRefFor(it);
        c->insert(it);
    }
    collectWithoutStack();
    int alive = 0;
    for (int i = 0; i < 3; ++i) alive += refs[i]->referent() != nullptr;
    EXPECT_EQ(alive, 2);
    for (QCachedItem* i = c->head(); i; i = i->next) EXPECT_GE(static_cast<Item*>(i)->id, 0);
    c->flush();
    collectWithoutStack();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(refs[i]->referent(), nullptr);
}

} // namespace
} // namespace qvmplus
