// The glyph buffer: appending, copy-on-write attributes, replacements,
// ligatures with their component lists, moves, groups and stops.
#include "player/fonts/layout/GlyphBuffer.h"

#include <gtest/gtest.h>

#include "player/fonts/layout/tests/LayoutTestSupport.h"

namespace fonts {
namespace {

using test::bufferOf;
using test::CountingAllocator;

class GlyphBufferTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (GlyphBuffer* b : buffers_) b->destroy();
        EXPECT_EQ(allocator_.live, 0);
    }
    GlyphBuffer* make(const std::u32string& text, int32_t level = 0) {
        GlyphBuffer* b = bufferOf(&allocator_, text, level);
        buffers_.push_back(b);
        return b;
    }
    CountingAllocator allocator_;
    std::vector<GlyphBuffer*> buffers_;
};

TEST_F(GlyphBufferTest, AppendMapsEveryCodePointToItsSourceOffset) {
    GlyphBuffer* b = make(U"a\U0001F600b");
    ASSERT_EQ(b->length, 3);
    EXPECT_EQ(b->code(1), 0x1F600u);
    const uint32_t offsets[] = {0, 1, 3, 4};
    for (int32_t i = 0; i <= 3; ++i) {
        EXPECT_EQ(b->offset(i), offsets[i]) << i;
        EXPECT_TRUE(b->boundary(i).word1 & kBoundaryCaret) << i;
        EXPECT_EQ(b->boundary(i).word2, kBoundaryDefaultWord2) << i;
    }
    EXPECT_EQ(b->entry(0).fontSize, 2048);
    EXPECT_EQ(b->entry(0).flags2, kEntryDefaultFlags2);
    EXPECT_EQ(b->script(0), 127);

    // An empty range changes nothing, not even the end boundary.
    GlyphBoundary end = b->boundary(3);
    const char16_t none[1] = {u'x'};
    b->appendText(none, 0, 0, decodeUtf16Text, 99);
    EXPECT_EQ(b->length, 3);
    EXPECT_EQ(b->boundary(3).word1, end.word1);

    // A lone surrogate appends nothing and records the decoder failure.
    const char16_t lone[3] = {u'c', 0xD83D, u'd'};
    b->appendText(lone, 0, 3, decodeUtf16Text, 4);
    EXPECT_EQ(b->length, 3);
    EXPECT_EQ(b->error, 0x2351D03);
}

TEST_F(GlyphBufferTest, EqualAttributeWritesAllocateNothing) {
    GlyphBuffer* b = make(U"ab");
    int32_t before = allocator_.allocations;
    b->setBaselineShift(0, 0, 0x303);
    b->setTracking(0, 0, 0);
    b->setPlacement(0, 0, 0, 0, 0);
    b->setSpaceBefore(1, 0);
    EXPECT_EQ(allocator_.allocations, before);
    EXPECT_FALSE(b->ownsAttributes(0));
    EXPECT_EQ(b->tracking, 0);
    b->setTracking(1, 5, 0);
    EXPECT_TRUE(b->ownsAttributes(1));
    EXPECT_EQ(b->tracking, 1);
    EXPECT_EQ(GlyphBuffer::defaultAttributes()->trackingLeft, 0);
    b->releaseAttributes(1, true);
    EXPECT_FALSE(b->ownsAttributes(1));
}

TEST_F(GlyphBufferTest, ReplaceOneSplitsWithUncaretedBoundaries) {
    GlyphBuffer* b = make(U"xy");
    const uint32_t one[] = {7};
    b->replaceOne(0, one, 1);
    EXPECT_EQ(b->length, 2);
    EXPECT_EQ(b->code(0), 7u);

    b->setTracking(0, 3, 3);
    const uint32_t three[] = {10, 11, 12};
    b->replaceOne(0, three, 3);
    ASSERT_EQ(b->length, 4);
    EXPECT_EQ(b->code(0), 10u);
    EXPECT_EQ(b->code(1), 11u);
    EXPECT_EQ(b->code(2), 12u);
    EXPECT_EQ(b->code(3), static_cast<uint32_t>('y'));
    for (int32_t i = 1; i <= 2; ++i) {
        EXPECT_EQ(b->boundary(i).word1, 0u) << i;
        EXPECT_EQ(b->ligatureMask(i), 15);
        EXPECT_EQ(b->breakOpportunity(i), 1);
        EXPECT_EQ(b->kerning(i), 1);
        // Each copy owns its own attributes.
        EXPECT_TRUE(b->ownsAttributes(i));
        EXPECT_NE(&b->attributes(i), &b->attributes(0));
        EXPECT_EQ(b->attributes(i).trackingLeft, 3);
    }
    EXPECT_EQ(b->offset(3), 1u);
    // Caret stops skip the split entries' boundaries.
    b->boundary(0).word1 |= kBoundaryCluster;
    b->boundary(3).word1 |= kBoundaryCluster;
    b->boundary(4).word1 |= kBoundaryCluster;
    EXPECT_EQ(b->nextStop(0, false), 1);
    EXPECT_EQ(b->previousStop(1, false), 0);
}

TEST_F(GlyphBufferTest, LigaturesKeepTheirClusterStops) {
    GlyphBuffer* b = make(U"abcd");
    for (int32_t i = 0; i <= 4; ++i) b->boundary(i).word1 |= kBoundaryCluster;
    b->ligate(0, 2, 500);
    ASSERT_EQ(b->length, 3);
    EXPECT_EQ(b->code(0), 500u);
    ASSERT_EQ(b->componentCount(0), 1);
    const uint32_t* list = b->componentList(0);
    EXPECT_EQ(list[1], 1u); // visibility before the stop
    EXPECT_EQ(list[2] & kBoundaryOffsetMask, 1u);
    EXPECT_EQ(list[3], 1u);
    EXPECT_EQ(b->offset(1), 2u);

    // Again with the third character: the old stop comes before the new one.
    b->ligate(0, 2, 501);
    ASSERT_EQ(b->length, 2);
    ASSERT_EQ(b->componentCount(0), 2);
    list = b->componentList(0);
    EXPECT_EQ(list[2] & kBoundaryOffsetMask, 1u);
    EXPECT_EQ(list[4] & kBoundaryOffsetMask, 2u);
    EXPECT_EQ(b->offset(1), 3u);
    // The stops of the ligature are caret stops.
    EXPECT_EQ(b->nextStop(0, false), 1);
    EXPECT_EQ(b->nextStop(1, false), 2);
    EXPECT_EQ(b->nextStop(2, false), 3);
    EXPECT_EQ(b->previousStop(3, false), 2);

    // Entries skipped by a list ligature stay behind it.
    GlyphBuffer* c = make(U"fxi");
    const int32_t listed[] = {0, 2};
    c->ligateList(listed, 2, 900);
    ASSERT_EQ(c->length, 2);
    EXPECT_EQ(c->code(0), 900u);
    EXPECT_EQ(c->code(1), static_cast<uint32_t>('x'));
}

TEST_F(GlyphBufferTest, MovesShiftEntriesAndCarryTheInnerBoundary) {
    GlyphBuffer* b = make(U"abcde");
    b->move(1, 3, 2); // onto itself
    EXPECT_EQ(b->code(1), static_cast<uint32_t>('b'));
    EXPECT_EQ(b->code(2), static_cast<uint32_t>('c'));

    b->move(3, 4, 0); // d to the front
    std::u32string order;
    for (int32_t i = 0; i < b->length; ++i) order.push_back(static_cast<char32_t>(b->code(i)));
    EXPECT_EQ(order, U"dabce");
    EXPECT_EQ(b->offset(3), 3u); // boundaries stay

    b->boundary(2).word1 = 0x77; // between a and b
    b->move(1, 3, 5);            // a, b to the end
    order.clear();
    for (int32_t i = 0; i < b->length; ++i) order.push_back(static_cast<char32_t>(b->code(i)));
    EXPECT_EQ(order, U"dceab");
    EXPECT_EQ(b->boundary(4).word1, 0x77u);
}

TEST_F(GlyphBufferTest, MakeGroupNestsEntriesWithTheirBoundaries) {
    GlyphBuffer* b = make(U"abcdef");
    b->setTracking(1, 9, 9);
    b->makeGroup(1, 4);
    ASSERT_EQ(b->length, 4);
    EXPECT_EQ(b->kind(1), kGlyphGroup);
    GlyphBuffer* g = b->group(1);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->length, 3);
    EXPECT_EQ(g->code(0), static_cast<uint32_t>('b'));
    EXPECT_EQ(g->offset(3), 4u);
    EXPECT_EQ(g->tracking, 1);
    EXPECT_EQ(b->attributes(1).trackingLeft, 9);
    EXPECT_NE(&b->attributes(1), &g->attributes(0));
    EXPECT_EQ(b->offset(2), 4u);
    EXPECT_EQ(b->offset(4), 6u);
    // Stops come from inside the group.
    for (int32_t i = 0; i <= b->length; ++i) b->boundary(i).word1 |= kBoundaryCluster;
    for (int32_t i = 0; i <= g->length; ++i) g->boundary(i).word1 |= kBoundaryCluster;
    EXPECT_EQ(b->nextStop(1, false), 2);
    EXPECT_EQ(b->nextStop(3, false), 4);
}

TEST_F(GlyphBufferTest, ReplacementsUndoExactly) {
    GlyphBuffer* b = make(U"hyphen");
    GlyphBuffer* source = make(U"XYZ");
    source->setTracking(1, 4, 4);
    int32_t change = b->replaceRange(1, 3, source, 0, 3);
    EXPECT_EQ(change, 1);
    ASSERT_EQ(b->length, 7);
    EXPECT_EQ(b->code(1), static_cast<uint32_t>('X'));
    EXPECT_EQ(b->attributes(2).trackingLeft, 4);
    EXPECT_FALSE(source->ownsAttributes(1));
    EXPECT_EQ(b->lastReplaced, 1);
    EXPECT_EQ(b->offset(4), 3u);

    // A second replacement later in the text, then both undone.
    GlyphBuffer* tail = make(U"!");
    b->replaceRange(5, 7, tail, 0, 1);
    EXPECT_EQ(b->length, 6);
    EXPECT_EQ(b->lastReplaced, 5);
    EXPECT_EQ(b->undoReplacementsFrom(0), 0);
    std::u32string text;
    for (int32_t i = 0; i < b->length; ++i) text.push_back(static_cast<char32_t>(b->code(i)));
    EXPECT_EQ(text, U"hyphen");
    for (int32_t i = 0; i <= b->length; ++i) EXPECT_EQ(b->offset(i), static_cast<uint32_t>(i)) << i;
    EXPECT_EQ(b->lastReplaced, -1);
}

TEST_F(GlyphBufferTest, RemoveDropsTheBoundaryBefore) {
    GlyphBuffer* b = make(U"abc");
    b->remove(1);
    ASSERT_EQ(b->length, 2);
    EXPECT_EQ(b->offset(1), 2u);
    b->remove(0);
    ASSERT_EQ(b->length, 1);
    EXPECT_EQ(b->offset(0), 0u);
    EXPECT_EQ(b->offset(1), 3u);
}

TEST_F(GlyphBufferTest, OutOfMemoryLeavesTheBufferConsistent) {
    GlyphBuffer* b = make(U"abc");
    allocator_.failAfter = 0;
    const uint32_t three[] = {1, 2, 3};
    b->replaceOne(0, three, 3);
    EXPECT_EQ(b->length, 3);
    EXPECT_EQ(fontErrorKind(b->error), FontErrOutOfMemory);
    EXPECT_EQ(fontErrorModule(b->error), 29);
    b->setTracking(0, 1, 1);
    EXPECT_FALSE(b->ownsAttributes(0));
    allocator_.failAfter = -1;
    int32_t err = 0;
    allocator_.failAfter = 0;
    EXPECT_EQ(GlyphBuffer::create(&allocator_, &err, 0), nullptr);
    EXPECT_EQ(fontErrorKind(err), FontErrOutOfMemory);
    allocator_.failAfter = -1;
}

} // namespace
} // namespace fonts
