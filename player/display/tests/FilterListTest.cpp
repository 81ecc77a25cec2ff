#include <gtest/gtest.h>

#include <vector>

#include "player/display/FilterList.h"
#include "player/geometry/TagReader.h"
#include "player/render/soft/filters/BlurFilterCore.h"

namespace player {
namespace {

// A filter whose settings are kind + 2 bytes of the stream.
struct TestFilter : FilterRecord {
    TestFilter(int32_t k, std::vector<uint8_t> s) : kind_(k), settings(std::move(s)) { ++live; }
    ~TestFilter() override { --live; }
    int32_t kind() const override { return kind_; }
    FilterRecord* clone() const override { return new TestFilter(kind_, settings); }
    bool equals(const FilterRecord& other) const override {
        return static_cast<const TestFilter&>(other).settings == settings;
    }
    int32_t kind_;
    std::vector<uint8_t> settings;
    static int live;
};
int TestFilter::live = 0;

template <int32_t Kind>
FilterRecord* readTestFilter(TagReader& reader, bool) {
    std::vector<uint8_t> settings(size_t(Kind + 2));
    for (uint8_t& byte : settings) byte = reader.readU8();
    return new TestFilter(Kind, settings);
}

FilterReaders testReaders() {
    FilterReaders readers;
    readers.byKind[FilterRecord::kDropShadow] = readTestFilter<0>;
    readers.byKind[FilterRecord::kBlur] = readTestFilter<1>;
    return readers;
}

class FilterListTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(TestFilter::live, 0); }
    int32_t parse(FilterList& list, const std::vector<uint8_t>& bytes, bool* overflow = nullptr) {
        TagReader reader;
        reader.attach(bytes.data(), 0, int32_t(bytes.size()));
        const int32_t end = list.parse(reader, testReaders());
        if (overflow) *overflow = reader.overflow();
        return end;
    }
    static std::vector<int32_t> kinds(const FilterList& list) {
        std::vector<int32_t> out;
        for (const FilterRecord* r = list.head; r; r = r->next) out.push_back(r->kind());
        return out;
    }
};

TEST_F(FilterListTest, ParsesInOrderAndCompares) {
    FilterList none;
    EXPECT_EQ(parse(none, {0, 0xAA}), 1);
    EXPECT_EQ(none.count, 0);

    // A blur (3 bytes) then a drop shadow (2 bytes).
    FilterList list, same, swapped;
    EXPECT_EQ(parse(list, {2, 1, 7, 8, 9, 0, 5, 6}), 8);
    EXPECT_EQ(kinds(list), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(list.tail->prev, list.head);
    parse(same, {2, 1, 7, 8, 9, 0, 5, 6});
    parse(swapped, {2, 0, 5, 6, 1, 7, 8, 9});
    EXPECT_TRUE(FilterList::equals(list, same));
    EXPECT_FALSE(FilterList::equals(list, swapped));
    EXPECT_FALSE(FilterList::equals(list, none));
    FilterList changed;
    parse(changed, {2, 1, 7, 8, 0, 0, 5, 6});
    EXPECT_FALSE(FilterList::equals(list, changed));
}

TEST_F(FilterListTest, CutOrUnknownDataEndsTheListKeepingWholeFilters) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"second filter cut by the end", {2, 0, 5, 6, 1, 7}},
        {"count promises more than there is", {3, 0, 5, 6}},
        {"unknown type code", {3, 0, 5, 6, 9, 1, 7, 8, 9}},
        {"type code without a reader", {2, 0, 5, 6, 4, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        FilterList list;
        bool overflow = false;
        EXPECT_EQ(parse(list, c.bytes, &overflow), 0) << c.what;
        EXPECT_TRUE(overflow) << c.what;
        EXPECT_EQ(kinds(list), std::vector<int32_t>{0}) << c.what;
    }
    FilterList empty;
    bool overflow = false;
    EXPECT_EQ(parse(empty, {}, &overflow), 0);
    EXPECT_TRUE(overflow);
}

TEST_F(FilterListTest, AssignCopiesAndReleases) {
    FilterList list, copy;
    parse(list, {2, 1, 7, 8, 9, 0, 5, 6});
    copy.assign(list);
    EXPECT_TRUE(FilterList::equals(copy, list));
    EXPECT_NE(copy.head, list.head);
    EXPECT_EQ(TestFilter::live, 4);
    const FilterRecord* head = list.head;
    list.assign(list);
    EXPECT_EQ(list.head, head);
    EXPECT_EQ(list.count, 2);
    FilterList empty;
    copy.assign(empty);
    EXPECT_EQ(copy.count, 0);
    EXPECT_EQ(copy.head, nullptr);
    EXPECT_EQ(copy.tail, nullptr);
    EXPECT_EQ(TestFilter::live, 2);
}

TEST(RasterFilterRecordTest, CopiesAndComparesThroughTheRasterFilter) {
    auto blur = [](double amount) {
        auto* filter = new BlurFilterCore();
        filter->blurX = amount;
        return new RasterFilterRecord(filter);
    };
    FilterList a, b;
    a.append(blur(4));
    a.append(blur(8));
    b.assign(a);
    ASSERT_EQ(b.count, 2);
    EXPECT_NE(b.head->rasterFilter(), a.head->rasterFilter());
    EXPECT_EQ(b.head->kind(), FilterRecord::kBlur);
    EXPECT_TRUE(FilterList::equals(a, b));
    FilterList c;
    c.append(blur(4));
    c.append(blur(9));
    EXPECT_FALSE(FilterList::equals(a, c));
}

} // namespace
} // namespace player
