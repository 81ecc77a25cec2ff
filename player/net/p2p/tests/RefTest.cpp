#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "P2pTestSupport.h"
#include "player/net/p2p/RefObject.h"

namespace rtmfp {
namespace {

using testing::Probe;

class RefTest : public testing::LibraryFixture {};

// Every way of taking, copying, moving and letting go of a reference keeps
// the count the library's objects rely on, and the last one deletes.
TEST_F(RefTest, CountsFollowWhatEachHolderDoes) {
    int deleted = 0;
    {
        Ref<Probe> first = Ref<Probe>::adopt(new Probe(1, &deleted));
        EXPECT_EQ(first->referenceCount(), 1); // adopted: the creator's reference
        Ref<Probe> copy = first;
        EXPECT_EQ(first->referenceCount(), 2);
        Ref<Probe> moved = std::move(copy);
        EXPECT_EQ(copy.get(), nullptr);
        EXPECT_EQ(first->referenceCount(), 2);
        Ref<RefObject> base = moved; // to a base type
        EXPECT_EQ(first->referenceCount(), 3);
        base = nullptr;
        moved.reset();
        EXPECT_EQ(first->referenceCount(), 1);
        Ref<Probe>& same = first;
        first = same; // to itself
        EXPECT_EQ(first->referenceCount(), 1);
        Ref<Probe> taken(first.get()); // a new reference on a plain pointer
        EXPECT_EQ(first->referenceCount(), 2);
        taken.reset(new Probe(2, &deleted)); // not adopted: it now holds 2 of it
        EXPECT_EQ(taken->referenceCount(), 2);
        RefObject::release(taken.get()); // the creator's own reference
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 2);
}

TEST_F(RefTest, GivingHandsTheReferenceOnWithoutCounting) {
    int deleted = 0;
    Ref<Probe> held = Ref<Probe>::adopt(new Probe(1, &deleted));
    Probe* given = held.give();
    EXPECT_EQ(held.get(), nullptr);
    EXPECT_EQ(given->referenceCount(), 1);
    Ref<Probe> back = Ref<Probe>::adopt(given);
    back.reset();
    EXPECT_EQ(deleted, 1);
}

// Containers of Refs hold their elements; erasing one lets it go, and a
// Ref taken first keeps it alive past the erase (the pattern the library
// uses when an object must outlive its removal).
TEST_F(RefTest, ContainersHoldTheirElementsAndAKeptRefOutlivesTheErase) {
    int deleted = 0;
    std::map<int, Ref<Probe>> byKey;
    std::vector<Ref<Probe>> list;
    for (int key = 0; key < 3; ++key) {
        byKey[key] = Ref<Probe>::adopt(new Probe(key, &deleted));
        list.emplace_back(byKey[key].get());
    }
    EXPECT_EQ(byKey[0]->referenceCount(), 2);
    list.clear();
    EXPECT_EQ(deleted, 0);
    Ref<Probe> keep = byKey[1];
    byKey.erase(1);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(keep->key, 1);
    keep.reset();
    EXPECT_EQ(deleted, 1);
    byKey.clear();
    EXPECT_EQ(deleted, 3);
}

} // namespace
} // namespace rtmfp
