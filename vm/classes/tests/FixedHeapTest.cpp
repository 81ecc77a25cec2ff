// Counted objects outside the heap, their tables, and the word queues
// between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vm/classes/ChannelItemQueue.h"
#include "vm/classes/FixedHeapHashTable.h"
#include "vm/classes/FixedHeapRCObject.h"
#include "vm/classes/FixedHeapRef.h"
#include "vm/classes/MostlyNonBlockingChannel.h"
#include "vm/classes/NonBlockingMultiItemBuffer.h"

namespace qvmplus {
namespace {

struct Counted : FixedHeapRCObject {
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    void destroy() override {
        ++*destroyed;
        delete this;
    }
    int* destroyed;
};

TEST(FixedHeapRef, CountsReferencesAndKeepsASelfAssignedObjectAlive) {
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    EXPECT_EQ(object->refCount(), 0);
    {
        FixedHeapRef<Counted> a(object);
        EXPECT_EQ(object->refCount(), 1);
        a = object; // adds before it releases
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(object->refCount(), 1);
        FixedHeapRef<Counted> b = a;
        EXPECT_EQ(object->refCount(), 2);
        a.clear();
        EXPECT_EQ(a.get(), nullptr);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);

    // Any thread may add and release; the last release destroys once.
    auto* shared = new Counted(&destroyed);
    FixedHeapRef<Counted> keep(shared);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) FixedHeapRef<Counted> copy(keep);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(shared->refCount(), 1);
    keep.clear();
    EXPECT_EQ(destroyed, 2);
}

// A table that records what it disposes.
struct RecordingTable : FixedHeapHashTable<int32_t, int32_t> {
    explicit RecordingTable(int32_t capacity) : FixedHeapHashTable(capacity) {}
    ~RecordingTable() override { clear(); }
    void dispose(int32_t& key, int32_t& value) override { disposed.push_back({key, value}); }
    std::vector<std::pair<int32_t, int32_t>> disposed;
};

TEST(FixedHeapHashTable, PutReplacesGrowsAtHalfAndRemoves) {
    RecordingTable t(16);
    EXPECT_TRUE(t.put(5, 50));
    EXPECT_TRUE(t.put(5, 51));
    EXPECT_EQ(t.count(), 1);
    ASSERT_EQ(t.disposed.size(), 1u);
    EXPECT_EQ(t.disposed[0], std::make_pair(5, 50));
    int32_t v = 0;
    EXPECT_TRUE(t.get(5, v));
    EXPECT_EQ(v, 51);

    for (int32_t k = 1; k <= 6; ++k) t.put(100 + k, k);
    EXPECT_EQ(t.count(), 7);
    EXPECT_EQ(t.capacity(), 16);
    t.put(200, 8); // the eighth entry reaches half
    EXPECT_EQ(t.capacity(), 32);
    for (int32_t k = 1; k <= 6; ++k) EXPECT_TRUE(t.get(100 + k, v) && v == k) << k;

    EXPECT_TRUE(t.remove(103));
    EXPECT_FALSE(t.remove(103));
    EXPECT_FALSE(t.contains(103));
    EXPECT_EQ(t.count(), 7);

    struct Sum : RecordingTable::Iterator {
        void each(const int32_t&, int32_t value) override { sum += value; }
        int32_t sum = 0;
    } sum;
    t.forEach(sum);
    EXPECT_EQ(sum.sum, 51 + 1 + 2 + 4 + 5 + 6 + 8);

    t.disposed.clear();
    t.clear();
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.disposed.size(), 7u);

    RecordingTable odd(127);
    for (int32_t k = 0; k < 62; ++k) odd.put(k * 8, k);
    EXPECT_EQ(odd.capacity(), 127);
    odd.put(10000, 0);
    EXPECT_EQ(odd.capacity(), 254);
}

TEST(FixedHeapHashTable, ATableWithoutBucketsRefusesEverything) {
    RecordingTable t(0);
    int32_t v = 0;
    EXPECT_FALSE(t.put(1, 1));
    EXPECT_FALSE(t.get(1, v));
    EXPECT_FALSE(t.remove(1));
    t.clear();
    struct Never : RecordingTable::Iterator {
        void each(const int32_t&, int32_t) override { ADD_FAILURE(); }
    } never;
    t.forEach(never);
    EXPECT_EQ(t.count(), 0);
}

TEST(FixedHeapHashTable, CountedValuesAreHeldByTheTable) {
    int destroyed = 0;
    {
        FixedHeapHashTable<int32_t, FixedHeapRef<Counted>> t(16);
        auto* a = new Counted(&destroyed);
        t.put(1, FixedHeapRef<Counted>(a));
        EXPECT_EQ(a->refCount(), 1);
        FixedHeapRef<Counted> got;
        EXPECT_TRUE(t.get(1, got));
        EXPECT_EQ(a->refCount(), 2);
        got.clear();
        t.put(1, FixedHeapRef<Counted>(new Counted(&destroyed))); // replaces: a goes
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 2);
}

struct NumberItem : ChannelItem {
    explicit NumberItem(int v) : value(v) {}
    Atom getAtom(Toplevel*) override { return intToAtom(value); }
    int value;
};

TEST(ChannelItemQueue, GrowsBySixteenAndKeepsOrder) {
    ChannelItemQueue q;
    EXPECT_TRUE(q.isEmpty());
    for (int i = 0; i < 3; ++i) q.put(new NumberItem(-1));
    ChannelItem* item;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(q.get(item));
        delete item;
    }
    for (int i = 0; i < 16; ++i) q.put(new NumberItem(i)); // wraps round
    EXPECT_TRUE(q.isFull());
    EXPECT_EQ(q.size(), 16);
    q.put(new NumberItem(16));
    EXPECT_EQ(q.capacity(), 32);
    EXPECT_EQ(q.size(), 17);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(q.get(item));
        EXPECT_EQ(static_cast<NumberItem*>(item)->value, i);
        delete item;
    }
    // The rest is deleted with the queue.
}

TEST(NonBlockingMultiItemBuffer, HoldsFifteenWordsAndCarriesAStreamBetweenTwoThreads) {
    NonBlockingMultiItemBuffer b;
    for (uintptr_t i = 1; i <= 15; ++i) EXPECT_TRUE(b.put(i));
    EXPECT_TRUE(b.isFull());
    EXPECT_FALSE(b.put(16));
    uintptr_t w = 0;
    EXPECT_TRUE(b.get(w));
    EXPECT_EQ(w, 1u);
    EXPECT_TRUE(b.put(16));
    for (uintptr_t i = 2; i <= 16; ++i) EXPECT_TRUE(b.get(w) && w == i);
    EXPECT_FALSE(b.get(w));

    constexpr uintptr_t kWords = 100000;
    std::thread producer([&] {
        for (uintptr_t i = 1; i <= kWords; ++i)
            while (!b.put(i)) std::this_thread::yield();
    });
    uintptr_t expected = 1;
    while (expected <= kWords) {
        if (b.get(w)) {
            ASSERT_EQ(w, expected);
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();

    NoSyncSingleItemBuffer one;
    EXPECT_TRUE(one.put(7));
    EXPECT_FALSE(one.put(8));
    EXPECT_TRUE(one.get(w) && w == 7);
    EXPECT_FALSE(one.get(w));
}

// How a user of the channel frees it.
struct Channel : MostlyNonBlockingChannel {
    using MostlyNonBlockingChannel::MostlyNonBlockingChannel;
    void destroy() override { delete this; }
};

TEST(MostlyNonBlockingChannel, TheSixteenthWordSwitchesToALargerRingInOrder) {
    Channel c(nullptr);
    for (uintptr_t i = 1; i <= 15; ++i) ASSERT_TRUE(c.send(i));
    EXPECT_TRUE(c.isFull());
    EXPECT_EQ(c.capacity(), 16);
    ASSERT_TRUE(c.send(16));
    EXPECT_TRUE(c.messageAvailable());
    uintptr_t w = 0;
    for (uintptr_t i = 1; i <= 16; ++i) {
        ASSERT_TRUE(c.receive(w));
        EXPECT_EQ(w, i);
    }
    EXPECT_EQ(c.capacity(), 32);
    EXPECT_FALSE(c.messageAvailable());
}

TEST(MostlyNonBlockingChannel, AReceiveBlocksUntilASendAndCloseEndsIt) {
    Channel c(nullptr);
    std::atomic<int> phase{0};
    uintptr_t got = 0;
    bool second = true;
    std::thread reader([&] {
        EXPECT_TRUE(c.receive(got));
        phase = 1;
        second = c.receive(got);
        phase = 2;
    });
    for (int i = 0; i < 50 && phase == 0; ++i) std::this_thread::yield();
    EXPECT_EQ(phase.load(), 0);
    ASSERT_TRUE(c.send(42));
    while (phase.load() < 1) std::this_thread::yield();
    EXPECT_EQ(got, 42u);
    c.close();
    reader.join();
    EXPECT_FALSE(second);
    EXPECT_TRUE(c.isClosed());
    EXPECT_FALSE(c.send(1));
    EXPECT_FALSE(c.receive(got));
}

// Several senders, one receiver: every word arrives exactly once, and each
// sender's words in the order sent.
TEST(MostlyNonBlockingChannel, SendersAndAReceiverUnderStressLoseAndRepeatNothing) {
    Channel c(nullptr);
    constexpr int kSenders = 3;
    constexpr uintptr_t kEach = 20000;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&c, s] {
            for (uintptr_t i = 1; i <= kEach; ++i) ASSERT_TRUE(c.send((uintptr_t(s) << 32) | i));
        });
    std::vector<uintptr_t> last(kSenders, 0);
    uint64_t received = 0;
    uintptr_t w = 0;
    while (received < kSenders * kEach) {
        ASSERT_TRUE(c.receive(w));
        size_t s = w >> 32;
        ASSERT_LT(s, size_t(kSenders));
        ASSERT_EQ(w & 0xFFFFFFFFu, last[s] + 1) << "sender " << s;
        last[s] = w & 0xFFFFFFFFu;
        ++received;
    }
    for (auto& t : senders) t.join();
    for (int s = 0; s < kSenders; ++s) EXPECT_EQ(last[s], kEach);
    EXPECT_FALSE(c.messageAvailable());
}

} // namespace
} // namespace qvmplus
