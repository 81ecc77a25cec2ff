// The chained hash table: replacement through the removal hook, growth by
// doubling, allocation failures that leave the table usable, iteration
// order, and the string-keyed form with its two comparison modes and owned
// keys.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/HashTable.h"

namespace player {
namespace {

// Records the removal hook and can be told to refuse allocations.
class RecordingTable : public HashTable {
public:
    explicit RecordingTable(int32_t buckets) : HashTable(buckets) {}
    ~RecordingTable() override { release(); }

    std::vector<std::pair<uintptr_t, uintptr_t>> removed;
    bool failEntries = false;
    bool failBuckets = false;

    Entry** bucketsOf(uint32_t n) { return HashTable::allocateBuckets(n); }

protected:
    Entry* allocateEntry() override { return failEntries ? nullptr : HashTable::allocateEntry(); }
    Entry** allocateBuckets(uint32_t n) override {
        return failBuckets ? nullptr : HashTable::allocateBuckets(n);
    }
    void onRemove(uintptr_t key, uintptr_t value) override { removed.emplace_back(key, value); }
};

uintptr_t valueOf(const HashTable& table, uintptr_t key) {
    uintptr_t value = 0xDEAD;
    EXPECT_TRUE(table.lookup(key, &value)) << key;
    return value;
}

TEST(HashTableTest, InsertingAnEqualKeyReplacesThePairThroughTheHook) {
    RecordingTable table(HashTable::kDefaultBuckets);
    EXPECT_TRUE(table.insert(5, 50));
    EXPECT_TRUE(table.insert(5, 51));
    EXPECT_EQ(table.entryCount(), 1);
    ASSERT_EQ(table.removed.size(), 1u);
    EXPECT_EQ(table.removed[0], std::make_pair(uintptr_t(5), uintptr_t(50)));
    EXPECT_EQ(valueOf(table, 5), 51u);
    // The very pair again changes nothing and does not run the hook.
    EXPECT_TRUE(table.insert(5, 51));
    EXPECT_EQ(table.removed.size(), 1u);

    EXPECT_TRUE(table.remove(5));
    EXPECT_FALSE(table.remove(5));
    EXPECT_FALSE(table.lookup(5, nullptr));
    EXPECT_EQ(table.entryCount(), 0);
    EXPECT_EQ(table.removed.back(), std::make_pair(uintptr_t(5), uintptr_t(51)));
}

TEST(HashTableTest, GrowsByDoublingAtHalfTheBuckets) {
    RecordingTable table(4);
    table.insert(1, 10);
    EXPECT_EQ(table.bucketCount(), 4);
    table.insert(2, 20); // 2 >= 4 / 2
    EXPECT_EQ(table.bucketCount(), 8);

    // Many growths keep every entry reachable, and removals find them.
    HashTable big(HashTable::kDefaultBuckets);
    for (uintptr_t k = 0; k < 5000; ++k) ASSERT_TRUE(big.insert(k * 7919, k));
    EXPECT_EQ(big.entryCount(), 5000);
    EXPECT_GT(big.bucketCount(), 10000);
    EXPECT_EQ(big.bucketCount() % HashTable::kDefaultBuckets, 0);
    for (uintptr_t k = 0; k < 5000; ++k) ASSERT_EQ(valueOf(big, k * 7919), k);
    for (uintptr_t k = 0; k < 5000; k += 2) ASSERT_TRUE(big.remove(k * 7919));
    EXPECT_EQ(big.entryCount(), 2500);
    for (uintptr_t k = 0; k < 5000; ++k) ASSERT_EQ(big.lookup(k * 7919, nullptr), k % 2 == 1) << k;
}

TEST(HashTableTest, WithoutBucketsNothingIsStored) {
    HashTable table(0);
    EXPECT_EQ(table.bucketCount(), 0);
    EXPECT_FALSE(table.insert(1, 1));
    EXPECT_FALSE(table.lookup(1, nullptr));
    EXPECT_FALSE(table.remove(1));
    EXPECT_FALSE(table.rehash());
    table.clear();
    int calls = 0;
    table.forEachValue([](uintptr_t, void* data) { ++*static_cast<int*>(data); }, &calls);
    EXPECT_EQ(calls, 0);
}

TEST(HashTableTest, AllocationFailuresLeaveTheTableUsable) {
    RecordingTable table(4);
    table.insert(1, 10);
    table.failEntries = true;
    EXPECT_FALSE(table.insert(2, 20));
    EXPECT_EQ(table.entryCount(), 1);
    EXPECT_TRUE(table.insert(1, 11)); // replacing needs no entry
    table.failEntries = false;

    // The growth fails: the old array stays and the insert still succeeds.
    table.failBuckets = true;
    EXPECT_TRUE(table.insert(2, 20));
    EXPECT_TRUE(table.insert(3, 30));
    EXPECT_EQ(table.bucketCount(), 4);
    EXPECT_FALSE(table.rehash());
    table.failBuckets = false;
    EXPECT_TRUE(table.insert(4, 40));
    EXPECT_EQ(table.bucketCount(), 8);
    for (uintptr_t k = 1; k <= 4; ++k) EXPECT_EQ(valueOf(table, k), k == 1 ? 11 : k * 10);
}

TEST(HashTableTest, ClearRunsTheHookForEveryEntryAndKeepsTheBuckets) {
    RecordingTable table(64);
    for (uintptr_t k = 1; k <= 10; ++k) table.insert(k, k + 100);
    table.clear();
    EXPECT_EQ(table.entryCount(), 0);
    EXPECT_EQ(table.bucketCount(), 64);
    EXPECT_EQ(table.removed.size(), 10u);
    EXPECT_FALSE(table.lookup(3, nullptr));
    EXPECT_TRUE(table.insert(3, 7));
    EXPECT_EQ(valueOf(table, 3), 7u);
}

TEST(HashTableTest, IterationGoesBucketByBucketInChainOrder) {
    HashTable table(64);
    // Keys are their own hash: 3 and 67 share bucket 3, the later at the head.
    for (uintptr_t key : {3, 67, 1, 130}) table.insert(key, key * 10);
    std::vector<uintptr_t> values;
    table.forEachValue([](uintptr_t v, void* d) { static_cast<std::vector<uintptr_t>*>(d)->push_back(v); },
                       &values);
    EXPECT_EQ(values, (std::vector<uintptr_t>{10, 1300, 670, 30}));

    std::vector<uintptr_t> keys;
    table.forEachWhile(
        [](uintptr_t k, uintptr_t, void* d) {
            auto* seen = static_cast<std::vector<uintptr_t>*>(d);
            seen->push_back(k);
            return seen->size() < 3;
        },
        &keys);
    EXPECT_EQ(keys, (std::vector<uintptr_t>{1, 130, 67}));

    // The callback may remove the entry it is given.
    table.forEachWhile(
        [](uintptr_t k, uintptr_t, void* d) {
            EXPECT_TRUE(static_cast<HashTable*>(d)->remove(k));
            return true;
        },
        &table);
    EXPECT_EQ(table.entryCount(), 0);
}

TEST(HashTableDeathTest, ABucketArrayOfTwoToTheThirtyStopsTheProcess) {
    RecordingTable table(4);
    // The heap logs the reason through the platform log, not standard error.
    EXPECT_DEATH(table.bucketsOf(HashTable::kMaxBuckets), "");
}

TEST(StringHashTableTest, StringHashFoldsCaseAndRotatesByFour) {
    const struct {
        const char* text;
        uint32_t hash;
    } cases[] = {
        {"", 0},
        {"ab", 0x452}, // 'B' ^ ('A' << 4)
        {"AB", 0x452},
        {"us-ascii", 0x019477DC},
        {"Shift_JIS0123", 0xBE97FF22}, // bits rotate out of the top
        {"\xE9", 0xE9},                // bytes above 0x7F do not fold
    };
    for (const auto& c : cases) EXPECT_EQ(stringHash(c.text), c.hash) << c.text;
}

TEST(StringHashTableTest, CaseModesDecideWhetherOtherCaseMatches) {
    StringHashTable noCase(4, 0);
    StringHashTable exact(4, StringHashTable::kCaseSensitive);
    for (StringHashTable* table : {&noCase, &exact}) {
        EXPECT_TRUE(table->insert("CONTENT-TYPE", 1));
        EXPECT_TRUE(table->insert("Accept", 2));
        EXPECT_TRUE(table->insert("x-extra", 3));
    }
    uintptr_t value = 0;
    EXPECT_TRUE(noCase.lookup("Content-Type", &value));
    EXPECT_EQ(value, 1u);
    EXPECT_FALSE(exact.lookup("Content-Type", nullptr));
    EXPECT_TRUE(exact.lookup("CONTENT-TYPE", &value));
    EXPECT_EQ(value, 1u);

    // Without case, another spelling of a key replaces the entry.
    EXPECT_TRUE(noCase.insert("accept", 20));
    EXPECT_EQ(noCase.entryCount(), 3);
    EXPECT_TRUE(exact.insert("accept", 20));
    EXPECT_EQ(exact.entryCount(), 4);
    EXPECT_TRUE(noCase.remove("X-EXTRA"));
    EXPECT_FALSE(exact.remove("X-EXTRA"));

    EXPECT_FALSE(noCase.insert(nullptr, 1));
    EXPECT_FALSE(noCase.lookup(nullptr, &value));
    EXPECT_FALSE(noCase.remove(nullptr));
}

TEST(StringHashTableTest, AnOwningTableFreesTheKeysThatLeaveIt) {
    // Leaks or double frees here show under the sanitizer build.
    StringHashTable table(4, StringHashTable::kOwnsKeys);
    char* first = heapStrDup("Key");
    EXPECT_TRUE(table.insert(first, 1));
    EXPECT_TRUE(table.insert(first, 2)); // the same owned key: only the value changes
    uintptr_t value = 0;
    EXPECT_TRUE(table.lookup("key", &value));
    EXPECT_EQ(value, 2u);
    EXPECT_TRUE(table.insert(heapStrDup("KEY"), 3)); // frees the first copy
    EXPECT_TRUE(table.insert(heapStrDup("other"), 4));
    EXPECT_TRUE(table.insert(heapStrDup("third"), 5));
    EXPECT_TRUE(table.remove("OTHER"));
    EXPECT_EQ(table.entryCount(), 2);
    EXPECT_TRUE(table.lookup("Key", &value));
    EXPECT_EQ(value, 3u);
    // The destructor frees the rest.
}

} // namespace
} // namespace player
