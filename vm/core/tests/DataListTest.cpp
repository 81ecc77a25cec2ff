// Data lists: storage sizing, growth, replacement and limits, the element
// operations of every data-list family checked against std::vector, and the
// cases whose results the list defines exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "vm/core/DataList.h"
#include "vm/core/UnmanagedPointerList.h"
#include "vm/core/tests/ListTestSupport.h"

namespace qvmplus {
namespace {

using DataListTest = ContainerTest;

template <class T>
std::vector<T> contents(const DataList<T>& list) {
    std::vector<T> v;
    for (uint32_t i = 0; i < list.length(); ++i) v.push_back(list.get(i));
    return v;
}

TEST_F(DataListTest, MinimumCapacitiesAndConstructionFromValues) {
    for (uint32_t asked : {0u, 1u, 2u, 3u}) {
        DataList<int32_t> ints(gc, asked);
        DataList<double> doubles(gc, asked);
        DataList<uint8_t> bytes(gc, asked);
        EXPECT_EQ(ints.capacity(), 4u);
        EXPECT_EQ(doubles.capacity(), 4u);
        EXPECT_EQ(bytes.capacity(), 8u); // the smallest class that holds 4 bytes holds 8
        EXPECT_EQ(ints.length(), 0u);
        ints.destroy();
        doubles.destroy();
        bytes.destroy();
    }
    const int32_t values[] = {7, 8, 9, 10, 11, 12};
    DataList<int32_t> built(gc, 6, values);
    EXPECT_EQ(contents(built), std::vector<int32_t>(values, values + 6));
    DataList<int32_t> empty(gc, 100);
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_GE(empty.capacity(), 100u);
    built.destroy();
    empty.destroy();
}

// Appending one at a time: each new capacity arrives with the first element
// that does not fit and is at least the needed size plus a quarter.
TEST_F(DataListTest, GrowthByAQuarterOverTheNeededSize) {
    DataList<int32_t> list(gc, 0);
    uint32_t capacity = list.capacity();
    std::vector<uint32_t> seen = {capacity};
    for (int32_t i = 0; i < 100; ++i) {
        list.add(i);
        if (list.capacity() != capacity) {
            EXPECT_EQ(uint32_t(i), capacity) << "grew before it was full";
            EXPECT_GE(list.capacity(), capacity + 1 + (capacity + 1) / 4);
            capacity = list.capacity();
            seen.push_back(capacity);
        }
    }
    EXPECT_EQ(seen[0], 4u);
    EXPECT_EQ(seen[1], 6u); // add on a full list of 4 gives 5 + 5/4
    for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(list.get(uint32_t(i)), i);
    list.ensureCapacity(list.capacity());
    EXPECT_EQ(list.capacity(), capacity);
    list.destroy();
}

TEST_F(DataListTest, StorageIsChargedToTheCollectorAndGivenBack) {
    const int32_t before = gc->externalBytes[1];
    DataList<double> list(gc, 1000);
    EXPECT_EQ(gc->externalBytes[1] - before, int32_t(list.storageSize()));
    EXPECT_GE(list.storageSize(), 1000u * 8);
    list.ensureCapacity(5000);
    EXPECT_EQ(gc->externalBytes[1] - before, int32_t(list.storageSize()));
    list.destroy();
    EXPECT_EQ(gc->externalBytes[1], before);
    EXPECT_TRUE(list.isDestroyed());
    list.destroy(); // the second call does nothing
    EXPECT_TRUE(list.isDestroyed());
}

TEST_F(DataListTest, SetCapacityAndClearFollowTheStorageRule) {
    DataList<int32_t> list(gc, 4);
    list.setCapacity(2);
    EXPECT_EQ(list.capacity(), 4u);
    for (int32_t i = 0; i < 12; ++i) list.add(i);
    list.setCapacity(10);
    EXPECT_EQ(list.length(), 10u);
    EXPECT_EQ(list.get(9), 9);
    list.clear();
    EXPECT_EQ(list.length(), 0u);
    EXPECT_EQ(list.capacity(), 4u);
    ListData<int32_t>* kept = list.storage();
    list.add(1);
    list.clear();
    EXPECT_EQ(list.storage(), kept); // capacity 4 keeps its storage
    list.destroy();

    DataList<int8_t> bytes(gc, 0);
    ListData<int8_t>* old = bytes.storage();
    bytes.clear(); // 8-bit storage always holds 8, so every clear replaces it
    EXPECT_NE(bytes.storage(), old);
    EXPECT_EQ(bytes.capacity(), 8u);
    bytes.destroy();
}

TEST_F(DataListTest, DefinedResultsOfTheElementOperations) {
    using V = std::vector<int32_t>;
    auto make = [&](V v) {
        auto* l = new DataList<int32_t>(gc, 0);
        for (int32_t x : v) l->add(x);
        return l;
    };
    struct Case {
        const char* name;
        V start;
        void (*op)(DataList<int32_t>&);
        V expected;
    };
    const Case cases[] = {
        {"removeAt 0", {1, 2, 3}, [](DataList<int32_t>& l) { EXPECT_EQ(l.removeAt(0), 1); }, {2, 3}},
        {"removeLast", {5}, [](DataList<int32_t>& l) { EXPECT_EQ(l.removeLast(), 5); }, {}},
        {"insert past the end appends",
         {1, 2, 3},
         [](DataList<int32_t>& l) {
             const int32_t v[] = {8, 9};
             l.insert(10, v, 2);
         },
         {1, 2, 3, 8, 9}},
        {"insert value form", {1, 2}, [](DataList<int32_t>& l) { l.insert(1, 7, 3); }, {1, 7, 7, 7, 2}},
        {"splice grows",
         {1, 2, 3},
         [](DataList<int32_t>& l) {
             const int32_t v[] = {8, 9};
             l.splice(1, 2, 1, v);
         },
         {1, 8, 9, 3}},
        {"splice deletes", {1, 2, 3}, [](DataList<int32_t>& l) { l.splice(0, 0, 2, nullptr); }, {3}},
        {"splice same count",
         {1, 2, 3},
         [](DataList<int32_t>& l) {
             const int32_t v[] = {5};
             l.splice(2, 1, 1, v);
         },
         {1, 2, 5}},
        {"removeNullItems",
         {0, 4, 0, 5},
         [](DataList<int32_t>& l) { EXPECT_EQ(l.removeNullItems(), 2u); },
         {4, 5}},
        {"setLength grows with zeros", {1, 2}, [](DataList<int32_t>& l) { l.setLength(5); }, {1, 2, 0, 0, 0}},
        {"reverse", {1, 2, 3, 4, 5}, [](DataList<int32_t>& l) { l.reverse(); }, {5, 4, 3, 2, 1}},
        {"reverse one", {7}, [](DataList<int32_t>& l) { l.reverse(); }, {7}},
        {"reverse none", {}, [](DataList<int32_t>& l) { l.reverse(); }, {}},
        {"addAll with itself", {1, 2}, [](DataList<int32_t>& l) { l.addAll(l); }, {1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        DataList<int32_t>* l = make(c.start);
        c.op(*l);
        EXPECT_EQ(contents(*l), c.expected) << c.name;
        l->destroy();
        delete l;
    }

    DataList<int32_t>* l = make({2, 1, 2});
    EXPECT_EQ(l->indexOf(2), 0);
    EXPECT_EQ(l->lastIndexOf(2), 2);
    EXPECT_EQ(l->indexOf(3), -1);
    EXPECT_EQ(l->lastIndexOf(3), -1);
    l->set(7, 42); // past the end: length 8, entry 7 written
    EXPECT_EQ(l->length(), 8u);
    EXPECT_EQ(l->get(7), 42);
    l->setLength(5);
    l->setLength(1); // shrinking zeroes what it drops
    EXPECT_EQ(l->length(), 1u);
    for (uint32_t i = 1; i < 5; ++i) EXPECT_EQ(l->storage()->entries()[i], 0);
    l->destroy();
    delete l;
}

TEST_F(DataListTest, ElementWidthsAndEqualities) {
    DataList<int8_t> s8(gc, 0);
    DataList<uint8_t> u8(gc, 0);
    s8.add(int8_t(0xFF));
    u8.add(uint8_t(0xFF));
    EXPECT_EQ(int(s8.get(0)), -1);
    EXPECT_EQ(int(u8.get(0)), 255);
    EXPECT_EQ(u8.indexOf(uint8_t(0x1FF & 0xFF)), 0);

    DataList<double> d(gc, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    d.add(nan);
    d.add(0.0);
    EXPECT_EQ(d.indexOf(nan), -1);
    EXPECT_EQ(d.indexOf(-0.0), 1);
    d.setLength(0);
    for (double x : {-0.0, nan, 1.0}) d.add(x);
    EXPECT_EQ(d.removeNullItems(), 1u);
    ASSERT_EQ(d.length(), 2u);
    EXPECT_TRUE(std::isnan(d.get(0)));
    EXPECT_EQ(d.get(1), 1.0);

    DataList<int64_t> wide(gc, 0);
    wide.add(int64_t(0x123456789ABCDEFll));
    EXPECT_EQ(wide.indexOf(int64_t(0x123456789ABCDEFll)), 0);
    EXPECT_EQ(wide.indexOf(int64_t(0x89ABCDEF)), -1);

    int a = 0, b = 0;
    UnmanagedPointerList<int*> pointers(gc, 0);
    pointers.add(&a);
    pointers.add(&b);
    EXPECT_EQ(pointers.indexOf(&b), 1);
    EXPECT_EQ(pointers.removeFirst(), &a);

    s8.destroy();
    u8.destroy();
    d.destroy();
    wide.destroy();
    pointers.destroy();
}

// Random operations against std::vector for every data-list family.
template <class T>
class DataListModelTest : public ContainerTest {};

using DataListTypes = ::testing::Types<int32_t, uint32_t, double, int8_t, uint8_t, int64_t>;
TYPED_TEST_SUITE(DataListModelTest, DataListTypes);

template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TYPED_TEST(DataListModelTest, RandomOperationsMatchAVector) {
    using T = TypeParam;
    std::mt19937 rng(1234);
    auto value = [&]() -> T {
        int r = int(rng() % 8);
        if constexpr (std::is_floating_point_v<T>) {
            if (r == 7) return T(-0.0);
            if (r == 6) return std::numeric_limits<T>::quiet_NaN();
        }
        return T(r);
    };
    auto isZero = [](T v) { return v == T(0); };
    DataList<T> list(this->gc, 0);
    std::vector<T> model;
    auto pick = [&](size_t n) { return n ? uint32_t(rng() % n) : 0u; };
    for (int step = 0; step < 20000; ++step) {
        const int op = int(rng() % 16);
        const uint32_t n = uint32_t(model.size());
        if (model.size() > 300 && op < 6) continue; // keep lengths varied but bounded
        switch (op) {
        case 0:
        case 1:
        case 2: {
            T v = value();
            list.add(v);
            model.push_back(v);
            break;
        }
        case 3: {
            uint32_t i = pick(n + 1);
            T v = value();
            list.set(i, v); // i == length appends
            if (i == n)
                model.push_back(v);
            else
                model[i] = v;
            break;
        }
        case 4: {
            uint32_t i = pick(n + 3), c = pick(4);
            std::vector<T> vs;
            for (uint32_t k = 0; k < c; ++k) vs.push_back(value());
            list.insert(i, vs.data(), c);
            model.insert(model.begin() + std::min(i, n), vs.begin(), vs.end());
            break;
        }
        case 5: {
            uint32_t i = pick(n + 3), c = pick(4);
            T v = value();
            list.insert(i, v, c);
            model.insert(model.begin() + std::min(i, n), c, v);
            break;
        }
        case 6:
            if (n) {
                uint32_t i = pick(n);
                EXPECT_TRUE(sameBits(list.removeAt(i), model[i]));
                model.erase(model.begin() + i);
            }
            break;
        case 7:
            if (n) {
                EXPECT_TRUE(sameBits(list.removeLast(), model.back()));
                model.pop_back();
            }
            break;
        case 8: {
            uint32_t p = pick(n + 1), d = pick(n - p + 1), c = pick(5);
            std::vector<T> vs;
            for (uint32_t k = 0; k < c; ++k) vs.push_back(value());
            list.splice(p, c, d, vs.data());
            model.erase(model.begin() + p, model.begin() + p + d);
            model.insert(model.begin() + p, vs.begin(), vs.end());
            break;
        }
        case 9: {
            DataList<T> source(this->gc, 0);
            std::vector<T> sv;
            for (int k = 0; k < 6; ++k) {
                sv.push_back(value());
                source.add(sv.back());
            }
            uint32_t p = pick(n + 1), d = pick(n - p + 1), c = pick(4), off = pick(6 - c + 1);
            list.splice(p, c, d, source, off);
            model.erase(model.begin() + p, model.begin() + p + d);
            model.insert(model.begin() + p, sv.begin() + off, sv.begin() + off + c);
            source.destroy();
            break;
        }
        case 10:
            list.reverse();
            std::reverse(model.begin(), model.end());
            break;
        case 11: {
            uint32_t removed = list.removeNullItems();
            size_t before = model.size();
            model.erase(std::remove_if(model.begin(), model.end(), isZero), model.end());
            EXPECT_EQ(removed, before - model.size());
            break;
        }
        case 12: {
            uint32_t len = pick(n + 8);
            list.setLength(len);
            model.resize(len, T(0));
            break;
        }
        case 13:
            if (rng() % 8 == 0) {
                list.clear();
                model.clear();
            } else if (n < 100) {
                list.addAll(list);
                std::vector<T> copy = model;
                model.insert(model.end(), copy.begin(), copy.end());
            }
            break;
        case 14: {
            uint32_t target = std::max(pick(n + 20), 4u);
            list.setCapacity(target);
            if (model.size() > target) model.resize(target);
        } break;
        case 15:
            if (n) {
                T v = model[pick(n)];
                auto first = std::find(model.begin(), model.end(), v);
                auto last = std::find(model.rbegin(), model.rend(), v);
                EXPECT_EQ(list.indexOf(v), first == model.end() ? -1 : int32_t(first - model.begin()));
                EXPECT_EQ(list.lastIndexOf(v), last == model.rend() ? -1 : int32_t(model.rend() - last - 1));
            }
            break;
        }
        ASSERT_EQ(list.length(), model.size()) << "step " << step << " op " << op;
        ASSERT_LE(list.length(), list.capacity());
        ASSERT_GE(list.capacity(), 4u);
        for (uint32_t i = 0; i < list.length(); ++i)
            ASSERT_TRUE(sameBits(list.get(i), model[i])) << "step " << step << " op " << op << " index " << i;
    }
    list.destroy();
}

using DataListDeathTest = ContainerTest;

TEST_F(DataListDeathTest, LengthAndSizeLimits) {
    DataList<int8_t> list(gc, 0);
    list.storeLength(0x7FFFFFF); // the largest length is accepted
    EXPECT_EQ(list.length(), 0x7FFFFFFu);
    list.storeLength(0);
    expectTooLarge([&] { list.storeLength(0x8000000); });
    expectTooLarge([&] { list.ensureCapacityExtra(0xFFFFFFF0u, 0x20); });
    expectTooLarge([&] { list.setLength(0x8000000); });
    expectTooLarge([&] { DataList<double> huge(gc, 0x20000000); });
    list.destroy();
}

} // namespace
} // namespace qvmplus
