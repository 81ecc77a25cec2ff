// The mesh cache's budget, use order and evictions, and a group's charge.
#include <gtest/gtest.h>

#include <vector>

#include "player/render/gl/mesh/MeshCache.h"
#include "player/render/gl/mesh/ShapeMeshGroup.h"
#include "player/render/gl/mesh/tests/MeshFixture.h"

namespace player {
namespace {

using namespace meshtest;

// A character's pointer to its group, cleared by the eviction callback.
struct Owner {
    MeshCacheEntry* group = nullptr;
    std::vector<MeshCacheEntry*>* evicted = nullptr;
    static void forget(void* data, MeshCacheEntry* entry) {
        Owner* owner = static_cast<Owner*>(data);
        if (owner->group == entry) owner->group = nullptr;
        if (owner->evicted) owner->evicted->push_back(entry);
    }
};

MeshCacheEntry* entryOf(int32_t size, Owner* owner) {
    MeshCacheEntry* e = new ShapeMeshGroup;
    e->size = size;
    e->setEvictionCallback(&Owner::forget, owner);
    owner->group = e;
    return e;
}

TEST(MeshCache, BudgetEvictsFromTheTail) {
    MeshCache cache;
    cache.setBudget(100);
    std::vector<MeshCacheEntry*> evicted;
    Owner owners[4];
    for (Owner& o : owners) o.evicted = &evicted;
    // Entries of 60: each insertion evicts the one before.
    for (int32_t i = 0; i < 3; ++i) {
        MeshCacheEntry* e = entryOf(60, &owners[i]);
        cache.insert(e);
        EXPECT_EQ(cache.head, e);
        EXPECT_EQ(cache.tail, e);
        EXPECT_EQ(cache.totalSize, 60);
        EXPECT_EQ(evicted.size(), size_t(i));
        if (i > 0) {
            EXPECT_EQ(owners[i - 1].group, nullptr) << "the owner's pointer is cleared";
        }
    }
    // An entry over the budget stays until the next insertion.
    MeshCacheEntry* big = entryOf(500, &owners[3]);
    cache.insert(big);
    EXPECT_EQ(cache.head, big);
    EXPECT_EQ(cache.totalSize, 500);
    EXPECT_EQ(owners[2].group, nullptr);
    Owner small;
    cache.insert(entryOf(10, &small));
    EXPECT_EQ(owners[3].group, nullptr);
    EXPECT_EQ(cache.totalSize, 10);
    cache.clear();
    EXPECT_EQ(small.group, nullptr);
    EXPECT_EQ(cache.head, nullptr);
    EXPECT_EQ(cache.totalSize, 0);
}

TEST(MeshCache, UsedGroupMovesToTheHeadAndOutlivesOlderOnes) {
    MeshCache cache;
    cache.setBudget(100);
    Owner a, b, c;
    MeshCacheEntry* ea = entryOf(40, &a);
    MeshCacheEntry* eb = entryOf(40, &b);
    cache.insert(ea);
    cache.insert(eb);
    ea->touch();
    EXPECT_EQ(cache.head, ea);
    EXPECT_EQ(cache.tail, eb);
    EXPECT_EQ(ea->useStamp, 0);
    EXPECT_EQ(cache.useCounter, 1);
    // The group used longest ago goes first.
    cache.insert(entryOf(40, &c));
    EXPECT_EQ(b.group, nullptr);
    EXPECT_EQ(a.group, ea);
    // A group deleted by its owner leaves the cache without the callback.
    delete ea;
    EXPECT_EQ(a.group, ea);
    EXPECT_EQ(cache.totalSize, 40);
    EXPECT_EQ(cache.head, cache.tail);
}

TEST(ShapeMeshGroup, ChargesItsMeshesOnceAndOwnsThem) {
    ShapeMeshGroup* group = new ShapeMeshGroup;
    MeshPtr a = polygons({{{0, 0}, {100, 0}, {100, 100}}}, true);
    MeshPtr b = polygons({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false);
    const int32_t charge = int32_t(a->memorySize() + b->memorySize());
    group->add(a.release());
    group->add(b.release());
    EXPECT_EQ(group->size, charge);
    EXPECT_EQ(group->first->next, group->last);
    // Flattening later grows the meshes, not the charge.
    ASSERT_TRUE(group->first->tessellate(4));
    EXPECT_EQ(group->size, charge);
    MeshCache cache;
    cache.insert(group);
    EXPECT_EQ(cache.totalSize, charge);
    cache.clear();
}

} // namespace
} // namespace player
