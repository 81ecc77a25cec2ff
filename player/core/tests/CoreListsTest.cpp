// The lists the player walks and its small containers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gc/SystemAlloc.h"
#include "player/core/CoreLists.h"
#include "player/core/DisplayListManager.h"
#include "player/core/ScriptThreadList.h"
#include "player/core/tests/CoreTestSupport.h"

namespace player::testing {
namespace {

// Stand-ins the lists only compare and hand back.
template <class T>
T* fake(int i) {
    static char storage[64];
    return reinterpret_cast<T*>(&storage[i]);
}

std::vector<DisplayList*> walk(CoreListIterator& it) {
    std::vector<DisplayList*> seen;
    while (DisplayList* list = it.next()) seen.push_back(list);
    return seen;
}

TEST(DisplayListManager, RemovalEndsRegisteredWalks) {
    DisplayListManager lists;
    for (int i = 1; i <= 3; ++i) lists.add(fake<DisplayList>(i));
    {
        CoreListIterator it;
        it.init(&lists, true);
        EXPECT_EQ(it.next(), fake<DisplayList>(3)); // the newest first
        EXPECT_TRUE(lists.remove(fake<DisplayList>(1)));
        EXPECT_EQ(it.next(), nullptr); // the walk ended at its next step
        it.restart();
        EXPECT_EQ(walk(it), (std::vector<DisplayList*>{fake<DisplayList>(3), fake<DisplayList>(2)}));
        lists.add(fake<DisplayList>(4)); // adding ends it too
        EXPECT_EQ(it.next(), nullptr);
        EXPECT_EQ(lists.registeredWalks(), 1);
    }
    EXPECT_EQ(lists.registeredWalks(), 0); // finished with its frame
    EXPECT_FALSE(lists.remove(fake<DisplayList>(9)));
    EXPECT_TRUE(lists.remove(fake<DisplayList>(4)));
    EXPECT_TRUE(lists.remove(fake<DisplayList>(3)));
    EXPECT_TRUE(lists.remove(fake<DisplayList>(2)));
    EXPECT_TRUE(lists.isEmpty());
    EXPECT_FALSE(lists.remove(fake<DisplayList>(2)));
}

TEST(DisplayListManager, UnregisteredWalksMayNotWitnessARemoval) {
    DisplayListManager lists;
    lists.add(fake<DisplayList>(1));
    lists.add(fake<DisplayList>(2));
    {
        CoreListIterator it;
        it.init(&lists, false);
        EXPECT_EQ(lists.unregisteredWalks(), 1);
        EXPECT_EQ(walk(it).size(), 2u);
        EXPECT_DEBUG_DEATH(lists.remove(fake<DisplayList>(2)), "unregistered walk");
    }
    EXPECT_EQ(lists.unregisteredWalks(), 0);
    EXPECT_TRUE(lists.remove(fake<DisplayList>(1)));
}

TEST(ScriptThreadList, WalkersMoveOffRemovedNodes) {
    ScriptThreadList list;
    ScriptThreadList::Node* nodes[4];
    for (int i = 0; i < 4; ++i) nodes[i] = list.add(fake<ScriptThread>(i)); // head: 3 2 1 0
    ScriptThreadListIterator a, b, c;
    a.init(&list);
    b.init(&list);
    c.init(&list);
    EXPECT_EQ(list.walkers(), 3);
    EXPECT_EQ(a.next(), fake<ScriptThread>(3)); // a stands on 2
    EXPECT_EQ(b.next(), fake<ScriptThread>(3));
    EXPECT_EQ(b.next(), fake<ScriptThread>(2)); // b stands on 1
    list.removeNode(nodes[2]);                  // a moves to 1
    list.removeNode(nodes[3]);                  // c stood on the head: moves to 1 too
    EXPECT_EQ(c.next(), fake<ScriptThread>(1));
    c.finish(); // the third walker, at the head of the walker chain
    EXPECT_EQ(list.walkers(), 2);
    EXPECT_EQ(a.next(), fake<ScriptThread>(1));
    EXPECT_EQ(b.next(), fake<ScriptThread>(1));
    list.removeNode(nodes[0]); // both stand on it: both end
    EXPECT_EQ(a.next(), nullptr);
    EXPECT_EQ(b.next(), nullptr);
    b.finish(); // from the middle of the chain
    EXPECT_EQ(list.walkers(), 1);
    EXPECT_EQ(list.count(), 1);
    EXPECT_TRUE(list.remove(fake<ScriptThread>(1)));
    EXPECT_FALSE(list.remove(fake<ScriptThread>(1)));
}

TEST(RunningAverage, FirstSampleFillsEverySlot) {
    RunningAverage average;
    EXPECT_TRUE(average.isEmpty());
    average.add(40, 0);
    EXPECT_EQ(average.sum(), 320u);
    EXPECT_EQ(average.average(), 40u);
    average.add(500, 100); // above the limit: discarded
    EXPECT_EQ(average.sum(), 320u);
    for (int i = 0; i < 8; ++i) average.add(uint32_t(i), 0); // wraps after eight
    EXPECT_EQ(average.sum(), 28u);
    average.add(100, 0); // replaces the 0
    EXPECT_EQ(average.sum(), 128u);
}

class HeapSortedMapTest : public CorePlayerTest {};

TEST_F(HeapSortedMapTest, KeysStaySortedAndValuesLive) {
    inCollector(gc, [&] {
        HeapSortedMap map(gc, 64, 64);
        void* values[4];
        for (void*& v : values) v = gc->allocate(16, 0);
        EXPECT_EQ(map.find(5), ~0);
        EXPECT_EQ(map.put(5, values[0]), values[0]);
        EXPECT_EQ(map.put(1, values[1]), values[1]);
        EXPECT_EQ(map.put(3, values[2]), values[2]);
        ASSERT_EQ(map.size(), 3);
        EXPECT_EQ(map.keyAt(0), 1);
        EXPECT_EQ(map.keyAt(1), 3);
        EXPECT_EQ(map.keyAt(2), 5);
        EXPECT_EQ(map.put(3, values[3]), values[2]); // the replaced value
        EXPECT_EQ(map.valueAt(1), values[3]);
        EXPECT_EQ(map.find(4), ~2);
        EXPECT_EQ(map.find(9), ~3);
        EXPECT_EQ(map.remove(1), values[1]);
        EXPECT_EQ(map.remove(1), nullptr);
        EXPECT_EQ(map.size(), 2);
    });
}

TEST(WordArray, GrowsByMultiplesOfTwiceItsCapacity) {
    WordArray words;
    EXPECT_EQ(words.capacity(), 8u);
    words.resize(5); // an empty array keeps its room
    EXPECT_EQ(words.capacity(), 8u);
    words.data()[4] = 44;
    words.resize(40); // 16 × 3 is the first multiple of 16 above 40
    EXPECT_EQ(words.capacity(), 48u);
    EXPECT_EQ(words.data()[4], 44u);
    EXPECT_EQ(words.data()[39], 0u);
    words.resize(2);
    EXPECT_EQ(words.count(), 2u);
    EXPECT_EQ(words.capacity(), 48u);
}

char* heapText(const char* text) {
    char* copy = static_cast<char*>(HXgc::systemMalloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
}

TEST(FreeTextArray, BothFormsStopAtTheFirstNull) {
    // Freed exactly once each: the sanitizer build sees a leak or a double
    // free otherwise.
    auto** terminated = static_cast<char**>(HXgc::systemMalloc(3 * sizeof(char*)));
    terminated[0] = heapText("a");
    terminated[1] = heapText("b");
    terminated[2] = nullptr;
    freeTextArray(terminated);

    auto** counted = static_cast<char**>(HXgc::systemMalloc(4 * sizeof(char*)));
    counted[0] = heapText("a");
    counted[1] = nullptr;
    counted[2] = reinterpret_cast<char*>(uintptr_t(1)); // never read
    counted[3] = reinterpret_cast<char*>(uintptr_t(1));
    freeTextArray(counted, 4);
    freeTextArray(nullptr);
    freeTextArray(nullptr, 3);
}

TEST(SharedObjectWalker, WalksEveryEntryAndForgetsDeadObjects) {
    SharedObjectList list;
    int a, b, c;
    list.add(&a, &b);
    list.add(nullptr, &c);
    list.add(&c, &a);
    SharedObjectWalker walker;
    walker.init(&list);
    std::vector<void*> seconds;
    while (SharedObjectList::Node* node = walker.next()) {
        EXPECT_EQ(walker.second(), node->second);
        seconds.push_back(walker.second());
    }
    EXPECT_EQ(seconds, (std::vector<void*>{&a, &c, &b}));
    list.forgetObject(&a); // named by the first and the last entry
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.head()->second, &c);
}

} // namespace
} // namespace player::testing
