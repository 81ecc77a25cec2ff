#include <gtest/gtest.h>

#include "gc/tests/CollectorTestSupport.h"

namespace HXgc {
namespace {

class TempStackTest : public CollectorTest {
protected:
    size_t segmentBytes() const { return size_t(gc->tempSegment->end - gc->tempSegment->start); }
    bool isRootSegment(const void* memory) const {
        for (GC::RCRootSegment* s = gc->rcSegments; s; s = s->nextSegment)
            if (s->memory == memory) return s->collector() == gc && (s->flags() & GCRoot::kStackMemory);
        return false;
    }
};

TEST_F(TempStackTest, FirstSegmentHoldsAThousandBytesAndIsARoot) {
    ASSERT_NE(gc->tempSegment, nullptr);
    EXPECT_EQ(segmentBytes(), 1000u);
    EXPECT_EQ(gc->tempTop, gc->tempSegment->start);
    EXPECT_TRUE(isRootSegment(gc->tempSegment->start));
    bool listed = false;
    for (GCRoot* r = gc->firstRoot(); r; r = r->nextRoot())
        listed |= r->start() == gc->tempSegment->start && r->size() == 1000u;
    EXPECT_TRUE(listed);
}

TEST_F(TempStackTest, PushZeroReturnsTheTopAndMovesNothing) {
    GC::TempStackCookie cookie;
    char* top = gc->tempTop;
    EXPECT_EQ(gc->pushTempStack(0, cookie), top);
    EXPECT_EQ(gc->tempTop, top);
    EXPECT_EQ(cookie.gc, gc);
    EXPECT_EQ(cookie.savedTop, top);
}

TEST_F(TempStackTest, PushRoundsToEightAndRestoreWithinASegmentLowersTheTop) {
    GC::TempStackCookie a, b;
    char* pa = static_cast<char*>(gc->pushTempStack(13, a));
    char* pb = static_cast<char*>(gc->pushTempStack(8, b));
    EXPECT_EQ(pb, pa + 16);
    gc->restoreTempStack(b.savedTop);
    EXPECT_EQ(gc->tempTop, pb);
    gc->restoreTempStack(a.savedTop);
    EXPECT_EQ(gc->tempTop, pa);
    gc->restoreTempStack(nullptr); // nothing pushed: nothing to do
    EXPECT_EQ(gc->tempTop, pa);
}

TEST_F(TempStackTest, OverflowStartsARoundedSegmentThatItsCookieFrees) {
    GC::TempStackCookie cookie;
    GC::TempSegment* first = gc->tempSegment;
    char* top = gc->tempTop;
    void* memory = gc->pushTempStack(1001, cookie); // 1,000 bytes are free
    EXPECT_NE(gc->tempSegment, first);
    EXPECT_EQ(segmentBytes(), 1008u);
    EXPECT_EQ(gc->tempTop, gc->tempSegment->end);
    EXPECT_EQ(first->savedTop, top);
    EXPECT_TRUE(isRootSegment(memory));
    gc->restoreTempStack(cookie.savedTop);
    EXPECT_EQ(gc->tempSegment, first);
    EXPECT_EQ(gc->tempTop, top);
    EXPECT_FALSE(isRootSegment(memory));
}

TEST_F(TempStackTest, ABigPushIntoAFreshCollectorGetsASegmentOfExactlyItsSize) {
    GC::TempStackCookie cookie;
    void* memory = gc->pushTempStack(5000, cookie);
    EXPECT_EQ(segmentBytes(), 5000u);
    auto* bytes = static_cast<unsigned char*>(memory);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(bytes[i], 0) << i; // new segments are zero
    gc->restoreTempStack(cookie.savedTop);
    EXPECT_EQ(segmentBytes(), 1000u);
}

TEST_F(TempStackTest, RestoreBelowASegmentLeavesTheTopWhereThatSegmentBegan) {
    GC::TempStackCookie beforeA, cookieA, cookieB;
    char* saved = gc->tempTop;
    beforeA.savedTop = saved; // an exception frame's saved top
    char* a = static_cast<char*>(gc->pushTempStack(400, cookieA));
    gc->pushTempStack(800, cookieB); // starts a second segment
    GC::TempSegment* first = gc->tempSegment->previous;
    ASSERT_NE(first, nullptr);
    gc->restoreTempStack(beforeA.savedTop); // B's cookie is skipped, as after an unwind
    EXPECT_EQ(gc->tempSegment, first);
    EXPECT_EQ(gc->tempTop, a + 400); // where B's segment began
    gc->restoreTempStack(beforeA.savedTop);
    EXPECT_EQ(gc->tempTop, saved);
}

TEST_F(TempStackTest, RestoreByCookieAfterAnUnwindPopsEveryNewerSegment) {
    GC::TempStackCookie outer;
    char* top = gc->tempTop;
    gc->pushTempStack(10, outer);
    char* frameTop = gc->tempTop; // what an exception frame saves
    try {
        GC::TempStackCookie c1, c2, c3;
        gc->pushTempStack(2000, c1);
        gc->pushTempStack(3000, c2);
        gc->pushTempStack(4000, c3);
        throw 1; // none of the inner cookies is restored
    } catch (int) {
        gc->restoreTempStack(frameTop);
    }
    EXPECT_EQ(gc->tempSegment->previous, nullptr);
    EXPECT_EQ(gc->tempTop, frameTop);
    gc->restoreTempStack(outer.savedTop);
    EXPECT_EQ(gc->tempTop, top);
    int segments = 0;
    for (GC::RCRootSegment* s = gc->rcSegments; s; s = s->nextSegment) ++segments;
    EXPECT_EQ(segments, 1);
}

TEST_F(TempStackTest, AllocRCRootIsAZeroedStackMemoryRootUntilFreed) {
    auto* memory = static_cast<unsigned char*>(gc->allocRCRoot(64));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(memory[i], 0);
    EXPECT_TRUE(isRootSegment(memory));
    EXPECT_EQ(gc->rcSegments->memory, memory);
    gc->freeRCRoot(memory);
    EXPECT_FALSE(isRootSegment(memory));
}

} // namespace
} // namespace HXgc
