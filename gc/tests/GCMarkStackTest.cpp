// The segmented mark stack: segment boundaries, item encoding, moves
// between stacks and invalidation in place.
#include <gtest/gtest.h>

#include "gc/GCMarkStack.h"
#include "gc/tests/HeapTestSupport.h"

namespace HXgc {
namespace {

using Word = GCMarkStack::Word;
constexpr uint32_t kPerSegment = GCMarkStack::kItemWords;

class MarkStackTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        heap = makeHeap(testConfig(64));
        a.init(heap);
        b.init(heap);
        a.setInvalidMarker(0x5550);
    }
    void TearDown() override {
        a.destroy();
        b.destroy();
        HeapTest::TearDown();
    }
    static Word obj(uint32_t i) { return Word(0x100000) + Word(i) * 8; }

    GCHeap* heap = nullptr;
    GCMarkStack a, b;
};

TEST_F(MarkStackTest, FullSegmentStartsANewOneAndPoppingBackKeepsTheSpare) {
    for (uint32_t i = 0; i < kPerSegment; ++i) ASSERT_TRUE(a.push(obj(i)));
    EXPECT_EQ(a.segmentCount(), 1);
    EXPECT_EQ(a.count(), kPerSegment);
    ASSERT_TRUE(a.push(obj(9999)));
    EXPECT_EQ(a.segmentCount(), 2);
    EXPECT_EQ(a.count(), kPerSegment + 1);
    EXPECT_FALSE(a.hasSpare());
    EXPECT_EQ(a.pop(), obj(9999));
    EXPECT_EQ(a.segmentCount(), 1);
    EXPECT_TRUE(a.hasSpare());
    uint32_t held = a.pagesHeld();
    // Pushing across the boundary again takes no page from the heap.
    ASSERT_TRUE(a.push(obj(1)));
    EXPECT_EQ(a.pagesHeld(), held);
    a.pop();
    for (uint32_t i = kPerSegment; i-- > 0;) ASSERT_EQ(a.pop(), obj(i));
    EXPECT_TRUE(a.isEmpty());
}

TEST_F(MarkStackTest, AFourWordItemNeverStraddlesTwoSegments) {
    for (uint32_t i = 0; i < kPerSegment - 3; ++i) ASSERT_TRUE(a.push(obj(i)));
    ASSERT_TRUE(a.pushObjectPiece(reinterpret_cast<void*>(obj(1)), 4000, reinterpret_cast<void*>(obj(0))));
    EXPECT_EQ(a.segmentCount(), 2);
    EXPECT_EQ(a.count(), kPerSegment - 3 + 4);
    EXPECT_EQ(a.peek(), GCMarkStack::header(GCMarkStack::kItemObjectPiece));
    void *start, *object;
    size_t size;
    a.popPiece(start, size, object);
    EXPECT_EQ(start, reinterpret_cast<void*>(obj(1)));
    EXPECT_EQ(size, 4000u);
    EXPECT_EQ(object, reinterpret_cast<void*>(obj(0)));
    EXPECT_EQ(a.segmentCount(), 1);
    EXPECT_EQ(a.peek(), obj(kPerSegment - 4));
}

TEST_F(MarkStackTest, ItemsRoundTripWithTheirPayloads) {
    int root = 0;
    ASSERT_TRUE(a.pushRootSentinel(&root));
    ASSERT_TRUE(a.pushTraceContinuation(reinterpret_cast<void*>(obj(3)), 77));
    ASSERT_TRUE(a.pushProtectMarker(reinterpret_cast<void*>(obj(4))));
    EXPECT_EQ(GCMarkStack::kindOf(a.peek()), GCMarkStack::kItemProtectMarker);
    EXPECT_EQ(a.popPair(), reinterpret_cast<void*>(obj(4)));
    EXPECT_EQ(GCMarkStack::kindOf(a.peek()), GCMarkStack::kItemTraceContinuation);
    void* object;
    size_t cursor;
    a.popTraceContinuation(object, cursor);
    EXPECT_EQ(object, reinterpret_cast<void*>(obj(3)));
    EXPECT_EQ(cursor, 77u);
    EXPECT_EQ(GCMarkStack::kindOf(a.peek()), GCMarkStack::kItemRootSentinel);
    EXPECT_EQ(a.popPair(), &root);
    EXPECT_TRUE(a.isEmpty());
}

TEST_F(MarkStackTest, TransferAllMovesWholeSegmentsUnderTheMarkStack) {
    // From an empty stack: nothing changes on either side.
    size_t before = a.count();
    EXPECT_TRUE(a.transferAll(b));
    EXPECT_EQ(a.count(), before);
    EXPECT_EQ(b.segmentCount(), 1);

    ASSERT_TRUE(a.push(obj(1)));
    uint32_t n = 2 * kPerSegment + 10;
    for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(b.push(obj(100 + i)));
    ASSERT_EQ(b.segmentCount(), 3);
    ASSERT_TRUE(a.transferAll(b));
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b.segmentCount(), 1);
    EXPECT_EQ(a.count(), n + 1);
    // The mark stack's own work stays on top, the moved work below it.
    EXPECT_EQ(a.pop(), obj(1));
    for (uint32_t i = n; i-- > 0;) ASSERT_EQ(a.pop(), obj(100 + i));
    EXPECT_TRUE(a.isEmpty());
}

TEST_F(MarkStackTest, TransferSegmentMovesTheSegmentBelowTheCurrentOne) {
    for (uint32_t i = 0; i < 2 * kPerSegment + 5; ++i) ASSERT_TRUE(b.push(obj(i)));
    ASSERT_EQ(b.segmentCount(), 3);
    a.transferSegment(b);
    EXPECT_EQ(b.segmentCount(), 2);
    EXPECT_EQ(b.count(), kPerSegment + 5);
    EXPECT_EQ(a.count(), kPerSegment);
    // The middle segment moved.
    EXPECT_EQ(a.pop(), obj(2 * kPerSegment - 1));
}

TEST_F(MarkStackTest, TransferOneLeavesATaggedWordAndPushesANullObject) {
    int root = 0;
    ASSERT_TRUE(b.pushRootSentinel(&root));
    ASSERT_TRUE(a.transferOne(b));
    EXPECT_EQ(a.pop(), Word(0));
    EXPECT_EQ(GCMarkStack::kindOf(b.peek()), GCMarkStack::kItemRootSentinel);
    EXPECT_EQ(b.count(), 2u);
    ASSERT_TRUE(b.push(obj(5)));
    ASSERT_TRUE(a.transferOne(b));
    EXPECT_EQ(a.pop(), obj(5));
    EXPECT_EQ(b.count(), 2u);
}

TEST_F(MarkStackTest, InvalidatedRootPieceReadsAsFillerWords) {
    int root = 0;
    ASSERT_TRUE(a.pushRootPiece(reinterpret_cast<void*>(obj(8)), 4096, &root));
    a.invalidateItem(a.topPointer() - 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.pop(), Word(0x5550));
    EXPECT_TRUE(a.isEmpty());
}

TEST_F(MarkStackTest, ClearRootSentinelFindsItsPieceInALaterSegmentOnly) {
    int root = 0, other = 0;
    ASSERT_TRUE(a.pushRootSentinel(&root));
    Word* sentinel = a.topPointer() - 1;
    ASSERT_TRUE(a.pushRootPiece(reinterpret_cast<void*>(obj(1)), 4000, &other));
    for (uint32_t i = 0; i < kPerSegment; ++i) ASSERT_TRUE(a.push(obj(i)));
    ASSERT_TRUE(a.pushRootPiece(reinterpret_cast<void*>(obj(2)), 3000, &root));
    ASSERT_EQ(a.segmentCount(), 2);
    a.clearRootSentinel(sentinel, &root);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.pop(), Word(0x5550)) << i;
    for (uint32_t i = kPerSegment; i-- > 0;) ASSERT_EQ(a.pop(), obj(i));
    // The other root's piece is untouched; the sentinel is filler.
    EXPECT_EQ(a.peek(), GCMarkStack::header(GCMarkStack::kItemRootPiece));
    void *start, *third;
    size_t size;
    a.popPiece(start, size, third);
    EXPECT_EQ(third, &other);
    EXPECT_EQ(a.pop(), Word(0x5550));
    EXPECT_EQ(a.pop(), Word(0x5550));
    EXPECT_TRUE(a.isEmpty());
}

TEST_F(MarkStackTest, RefusedPagesFailPushesAndLeaveTheStackAsItWas) {
    a.refusePages = true;
    for (uint32_t i = 0; i < kPerSegment - 1; ++i) ASSERT_TRUE(a.push(obj(i)));
    EXPECT_FALSE(a.pushProtectMarker(reinterpret_cast<void*>(obj(1))));
    EXPECT_EQ(a.count(), kPerSegment - 1);
    ASSERT_TRUE(a.push(obj(1)));
    EXPECT_FALSE(a.push(obj(2)));
    EXPECT_EQ(a.count(), kPerSegment);
    // transferAll needs a spare page of the other stack.
    b.refusePages = true;
    ASSERT_FALSE(b.hasSpare());
    ASSERT_TRUE(b.push(obj(3)));
    EXPECT_FALSE(a.transferAll(b));
    EXPECT_EQ(b.count(), 1u);
}

TEST_F(MarkStackTest, ClearKeepsOneEmptySegmentAndNoSpare) {
    for (uint32_t i = 0; i < 3 * kPerSegment; ++i) ASSERT_TRUE(a.push(obj(i)));
    a.clear();
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.segmentCount(), 1);
    EXPECT_FALSE(a.hasSpare());
    EXPECT_EQ(a.pagesHeld(), 1u);
}

} // namespace
} // namespace HXgc
