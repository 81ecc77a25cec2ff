#include "player/net/p2p/IndexList.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <random>
#include <utility>
#include <vector>

#include "P2pTestSupport.h"
#include "gc/FixedHeap.h"
#include "gc/GCHeap.h"
#include "player/net/p2p/Blob.h"

namespace rtmfp {
namespace {

class IndexListTest : public testing::LibraryFixture {};

std::vector<int> walk(const IndexList& list) {
    std::vector<int> keys;
    for (int32_t i = list.next(0); i != 0; i = list.next(i))
        keys.push_back(testing::probeOf(list.at(i))->key);
    return keys;
}

TEST_F(IndexListTest, IndexesWalksAndGrowth) {
    IndexList list(retainObject, releaseObject);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.next(0), 0);
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.removeFirst(), 0);
    EXPECT_EQ(list.capacity(), 4);

    std::vector<testing::Probe*> probes;
    for (int key = 0; key < 20; ++key) probes.push_back(new testing::Probe(key));
    testing::Probe *a = probes[1], *b = probes[2], *c = probes[3], *d = probes[4], *e = probes[5];
    EXPECT_EQ(list.append(a), 2);
    EXPECT_EQ(list.append(b), 3);
    EXPECT_EQ(list.capacity(), 4) << "two elements live inside the object";
    EXPECT_EQ(list.append(c), 4);
    EXPECT_EQ(list.capacity(), 16);
    EXPECT_EQ(b->referenceCount(), 2);
    EXPECT_GT(list.prepend(d), 0);
    EXPECT_EQ(walk(list), (std::vector<int>{4, 1, 2, 3}));

    ASSERT_EQ(list.removeAt(3), 1);
    EXPECT_EQ(b->referenceCount(), 1) << "the release callback ran";
    int32_t eIndex = list.append(e);
    EXPECT_NE(eIndex, 3) << "a removed index waits behind the never-used nodes";
    EXPECT_EQ(list.removeAt(0), 0);
    EXPECT_EQ(list.removeAt(3), 0) << "a free node";
    EXPECT_EQ(list.removeAt(99), 0);
    EXPECT_EQ(list.next(3), -1);
    EXPECT_EQ(list.at(3), nullptr);
    EXPECT_EQ(list.insertAfter(b, 3), -1);

    // 4 elements now; the 15th needs the third array.
    for (int key = 6; list.count() < 14; ++key) list.append(probes[key]);
    EXPECT_EQ(list.capacity(), 16);
    list.append(probes[19]);
    EXPECT_EQ(list.capacity(), 26);
    EXPECT_EQ(list.reserve(30), 1);
    EXPECT_EQ(list.capacity(), 32);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    for (testing::Probe* probe : probes) EXPECT_EQ(RefObject::release(probe), nullptr);
}

TEST_F(IndexListTest, Reordering) {
    IndexList list(nullptr, nullptr);
    testing::Probe a(1), b(2), c(3), d(4);
    int32_t ia = list.append(&a), ib = list.append(&b), ic = list.append(&c);
    ASSERT_EQ(list.rotateToEnd(ib), 1);
    EXPECT_EQ(walk(list), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(list.first(), &c);
    EXPECT_EQ(list.last(), &b);
    ASSERT_EQ(list.moveToFront(ib), 1);
    ASSERT_EQ(list.moveToBack(ic), 1);
    EXPECT_EQ(walk(list), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(list.moveToFront(0), 1);
    EXPECT_EQ(list.rotateToEnd(40), 0);
    EXPECT_EQ(list.insertBefore(&d, ia), 5);
    EXPECT_EQ(walk(list), (std::vector<int>{2, 4, 1, 3}));
    EXPECT_EQ(list.indexOf(&d), 5);
    EXPECT_EQ(list.indexOf(nullptr), -1);
    EXPECT_EQ(list.previous(0), ic);
    EXPECT_EQ(list.isValidIndex(0), 1);
    EXPECT_EQ(list.isValidIndex(1), 0) << "the free ring's head";

    IndexList copy(nullptr, nullptr);
    EXPECT_EQ(copy.appendAll(nullptr), 0);
    ASSERT_EQ(copy.appendAll(&list), 1);
    EXPECT_EQ(walk(copy), walk(list));
}

int32_t blobLength(void* element) {
    return int32_t(static_cast<Blob*>(static_cast<RefObject*>(element))->length());
}

TEST_F(IndexListTest, SizedAndObjectListsAccount) {
    {
        SizedList sized(retainObject, releaseObject, blobLength);
        auto* five = new Blob("12345", 5, 0);
        auto* two = new Blob("12", 2, 0);
        int32_t i5 = sized.append(five);
        sized.prepend(two);
        EXPECT_EQ(sized.total(), 7);
        EXPECT_EQ(sized.removeAt(0), 0);
        EXPECT_EQ(sized.total(), 7);
        ASSERT_EQ(sized.removeAt(i5), 1);
        EXPECT_EQ(sized.total(), 2);
        ASSERT_EQ(sized.removeFirst(), 1);
        EXPECT_EQ(sized.total(), 0);
        RefObject::release(five);
        RefObject::release(two);
    }
    int deleted = 0;
    {
        ObjectList objects;
        EXPECT_EQ(objects.add(nullptr), nullptr);
        for (int key = 0; key < 5; ++key) objects.add(new testing::Probe(key, &deleted));
        EXPECT_EQ(objects.count(), 5);
        EXPECT_EQ(testing::probeOf(objects.first())->referenceCount(), 1) << "the list adopted the reference";
    }
    EXPECT_EQ(deleted, 5) << "destruction releases each element once";
}

TEST_F(IndexListTest, InsertsBelowCapacityAllocateNothing) {
    IndexList list(nullptr, nullptr);
    ASSERT_EQ(list.reserve(200), 1);
    HXgc::FixedHeap& fixed = HXgc::GCHeap::instance()->fixedHeap();
    size_t requestedBefore = 0, allocatedBefore = 0, requested = 0, allocated = 0;
    fixed.usage(&requestedBefore, &allocatedBefore);
    int marker = 0;
    for (int i = 0; i < 200; ++i) ASSERT_GT(list.append(&marker), 0);
    EXPECT_EQ(list.capacity(), 202);
    fixed.usage(&requested, &allocated);
    EXPECT_EQ(allocated, allocatedBefore);
    ASSERT_GT(list.append(&marker), 0);
    EXPECT_EQ(list.capacity(), 305) << "the 201st insert grows the array";
}

// Random operations against a std::list of (index, element): the walk, the
// element at every index and the count agree after every step.
TEST_F(IndexListTest, AgreesWithAStdListOverRandomOperations) {
    std::mt19937 random(2551);
    IndexList list(retainObject, releaseObject);
    std::list<std::pair<int32_t, testing::Probe*>> model;
    std::vector<testing::Probe*> probes;
    for (int key = 0; key < 64; ++key) probes.push_back(new testing::Probe(key));
    auto pick = [&]() {
        auto it = model.begin();
        std::advance(it, random() % model.size());
        return it;
    };
    for (int step = 0; step < 300000; ++step) {
        testing::Probe* probe = probes[random() % probes.size()];
        unsigned op = random() % 10;
        if (model.size() > 300) op = 4;
        switch (model.empty() && op >= 2 ? op % 2 : op) {
        case 0:
            model.emplace_back(list.append(probe), probe);
            break;
        case 1:
            model.emplace_front(list.prepend(probe), probe);
            break;
        case 2: {
            auto at = pick();
            model.emplace(std::next(at), list.insertAfter(probe, at->first), probe);
            break;
        }
        case 3: {
            auto at = pick();
            model.emplace(at, list.insertBefore(probe, at->first), probe);
            break;
        }
        case 4:
        case 5: {
            auto at = pick();
            ASSERT_EQ(list.removeAt(at->first), 1);
            model.erase(at);
            break;
        }
        case 6: {
            auto at = pick();
            ASSERT_EQ(list.moveToFront(at->first), 1);
            model.splice(model.begin(), model, at);
            break;
        }
        case 7: {
            auto at = pick();
            ASSERT_EQ(list.moveToBack(at->first), 1);
            model.splice(model.end(), model, at);
            break;
        }
        case 8: {
            auto at = pick();
            ASSERT_EQ(list.rotateToEnd(at->first), 1);
            model.splice(model.end(), model, model.begin(), std::next(at));
            break;
        }
        default:
            ASSERT_EQ(list.removeFirst(), 1);
            model.pop_front();
            break;
        }
        ASSERT_EQ(list.count(), int32_t(model.size())) << step;
        if (step % 97 == 0 || model.size() < 8) {
            int32_t i = list.next(0);
            for (const auto& [index, element] : model) {
                ASSERT_EQ(i, index) << step;
                ASSERT_EQ(list.at(i), element) << step;
                i = list.next(i);
            }
            ASSERT_EQ(i, 0);
        }
    }
    list.clear();
    for (testing::Probe* probe : probes) {
        EXPECT_EQ(probe->referenceCount(), 1);
        RefObject::release(probe);
    }
}

} // namespace
} // namespace rtmfp
