// The line measure's lists and distribution, and the byte helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "player/fonts/engine/LineMeasure.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts {
namespace {

using test::CountingAllocator;

std::vector<std::pair<int32_t, int32_t>> segments(const MeasureSegment* seg) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (; seg; seg = seg->next) out.push_back({seg->span, seg->amount});
    return out;
}

using Segs = std::vector<std::pair<int32_t, int32_t>>;

// A space-like rule: shrinks to half in band 0, stretches to one and a half
// in band 0, never hangs.
constexpr SpacingRule kSpace{0, 1024, 2048, 3072, 0, -1};

TEST(LineMeasure, RulesOfOneBandShareOneSegmentAndLaterBandsLeaveAGap) {
    CountingAllocator heap;
    LineMeasure* m = LineMeasure::create(&heap, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(LineMeasure::hangLevelOf(m), kNoHangLevel);
    LineMeasure::addAdvance(m, &kSpace, 2048);
    LineMeasure::addAdvance(m, &kSpace, 4096);
    EXPECT_EQ(segments(m->stretch), (Segs{{2048, 3072}}));
    EXPECT_EQ(segments(m->shrink), (Segs{{2048, 3072}}));
    EXPECT_EQ(LineMeasure::naturalWidth(m), 2048 + 4096);
    // Band 2 leaves a zero gap over band 1.
    const SpacingRule letter{2, 0, 0, 2048, 2, -1};
    LineMeasure::addAdvance(m, &letter, 2048);
    EXPECT_EQ(segments(m->stretch), (Segs{{2048, 3072}, {2048, 0}, {2048, 2048}}));
    EXPECT_EQ(segments(m->shrink), (Segs{{2048, 3072}}));
    LineMeasure::addAdvance(m, nullptr, 2048);
    EXPECT_EQ(LineMeasure::naturalWidth(m), 6144);

    // A deep copy is independent of its source; assigning reuses and trims.
    LineMeasure* copy = LineMeasure::clone(m);
    LineMeasure::addAdvance(m, &kSpace, 2048);
    EXPECT_EQ(segments(copy->stretch), (Segs{{2048, 3072}, {2048, 0}, {2048, 2048}}));
    LineMeasure* small = LineMeasure::create(&heap, nullptr);
    LineMeasure::addAdvance(small, &kSpace, 2048);
    LineMeasure::assign(copy, small);
    EXPECT_EQ(segments(copy->stretch), (Segs{{2048, 1024}}));
    EXPECT_EQ(copy->natural, 2048);

    LineMeasure::reset(m);
    EXPECT_EQ(m->stretch, nullptr);
    EXPECT_EQ(LineMeasure::naturalWidth(m), 8192); // the natural total stays
    LineMeasure::destroy(m);
    LineMeasure::destroy(copy);
    LineMeasure::destroy(small);
    LineMeasure::destroy(nullptr);
    EXPECT_EQ(heap.live, 0);
}

TEST(LineMeasure, FitStretchesShrinksAndFallsShort) {
    CountingAllocator heap;
    LineMeasure* m = LineMeasure::create(&heap, nullptr);
    const SpacingRule stretchOnly{0, 0, 0, 100, 0, -1}; // amount 100 at size 2048
    LineMeasure::addAdvance(m, &stretchOnly, 2048);
    LineMeasure::addWidth(m, 1000);
    LineFitResult r;
    // A deficit of 50 half fills the segment of amount 100.
    EXPECT_EQ(LineMeasure::fit(m, 1050, &r), 1050);
    EXPECT_EQ(r.bandPosition, 1024);
    // Past the stretch with no hang level: target minus what is left.
    EXPECT_EQ(LineMeasure::fit(m, 1150, &r), 1100);
    EXPECT_EQ(r.bandPosition, 2048);
    int32_t klass = 0, amount = 0;
    LineMeasure::rank(m, 1150, &klass, &amount);
    EXPECT_EQ(klass, 0x7FFFFFFF);
    EXPECT_EQ(amount, 50);
    LineMeasure::rank(m, 1050, &klass, &amount);
    EXPECT_EQ(klass, 0);
    EXPECT_EQ(amount, 1024);
    EXPECT_EQ(LineMeasure::fits(m, 1000), 1);
    EXPECT_EQ(LineMeasure::fits(m, 999), 0); // nothing to shrink
    LineMeasure::rank(m, 999, &klass, &amount);
    EXPECT_EQ(klass, 0x7FFFFFFF);
    EXPECT_EQ(amount, 0x7FFFFFFF);

    // No stretch and no hang: a deficit of 50 stays.
    LineMeasure* plain = LineMeasure::create(&heap, nullptr);
    LineMeasure::addWidth(plain, 500);
    EXPECT_EQ(LineMeasure::fit(plain, 550, &r), 500);
    EXPECT_EQ(LineMeasure::fit(plain, 500, &r), 500);
    EXPECT_EQ(r.bandPosition, 0);

    // Shrinking: two spaces of 2048 shrink by 1024 each in band 0.
    LineMeasure* spaces = LineMeasure::create(&heap, nullptr);
    LineMeasure::addAdvance(spaces, &kSpace, 2048);
    LineMeasure::addAdvance(spaces, &kSpace, 2048);
    EXPECT_EQ(LineMeasure::fit(spaces, 4096 - 1024, &r), 3072);
    EXPECT_EQ(r.bandPosition, -1024);
    // Each space at that position is three quarters of its width.
    EXPECT_EQ(LineMeasure::ruleAmount(&r, &kSpace, 2048, false), 1536);
    EXPECT_EQ(LineMeasure::ruleAmount(&r, &kSpace, 2048, true), 2048);
    EXPECT_EQ(LineMeasure::ruleAmount(&r, nullptr, 2048, false), 0);
    EXPECT_EQ(LineMeasure::fit(spaces, 1000, &r), 2048); // shrunk to the minimum
    LineMeasure::fit(spaces, 4096 + 2048, &r);
    EXPECT_EQ(r.bandPosition, 2048);
    EXPECT_EQ(LineMeasure::ruleAmount(&r, &kSpace, 2048, false), 3072);
    for (LineMeasure* each : {m, plain, spaces}) LineMeasure::destroy(each);
    EXPECT_EQ(heap.live, 0);
}

// A natural width near one end of the 32-bit range and a target near the
// other: the excess passes 32 bits, and the line still shrinks or stretches
// only as far as its segments go.
TEST(LineMeasure, AnExcessPast32BitsShrinksOrStretchesOnlyAsFarAsTheSegments) {
    CountingAllocator heap;
    LineMeasure* wide = LineMeasure::create(&heap, nullptr);
    LineMeasure::addAdvance(wide, &kSpace, 2048);
    LineMeasure::addAdvance(wide, &kSpace, 2048);
    LineMeasure::addWidth(wide, INT32_MAX - 10000);
    const Fixed11 natural = LineMeasure::naturalWidth(wide);
    LineFitResult r;
    EXPECT_EQ(LineMeasure::fit(wide, INT32_MIN + 5, &r), natural - 2048);
    EXPECT_EQ(r.bandPosition, -2048);
    EXPECT_EQ(LineMeasure::fits(wide, INT32_MIN + 5), 0);

    LineMeasure* narrow = LineMeasure::create(&heap, nullptr);
    LineMeasure::addAdvance(narrow, &kSpace, 2048);
    LineMeasure::addWidth(narrow, INT32_MIN + 10000);
    const Fixed11 short_ = LineMeasure::naturalWidth(narrow);
    EXPECT_EQ(LineMeasure::fit(narrow, INT32_MAX - 5, &r), short_ + 1024);
    EXPECT_EQ(r.bandPosition, 2048);

    // Hanging takes what it can of such a deficit, the rest at most the
    // widest width.
    const SpacingRule hangs{0, 2048, 2048, 2048, 0, 1};
    LineMeasure* hanging = LineMeasure::create(&heap, nullptr);
    LineMeasure::addAdvance(hanging, &hangs, 2048);
    LineMeasure::addWidth(hanging, INT32_MIN + 10000);
    EXPECT_EQ(LineMeasure::fit(hanging, INT32_MAX - 5, &r), INT32_MAX - 5);
    EXPECT_EQ(r.hangLevel, 1);
    EXPECT_GT(r.hangAmount, 0);
    for (LineMeasure* each : {wide, narrow, hanging}) LineMeasure::destroy(each);
    EXPECT_EQ(heap.live, 0);
}

TEST(LineMeasure, HangingTakesTheDeficitLeftAtTheLowestLevel) {
    CountingAllocator heap;
    LineMeasure* m = LineMeasure::create(&heap, nullptr);
    const SpacingRule level3{0, 2048, 2048, 2048, 0, 3};
    const SpacingRule level1{0, 2048, 2048, 2048, 0, 1};
    LineMeasure::addAdvance(m, &level3, 2048);
    LineMeasure::addAdvance(m, &level1, 2048);
    LineMeasure::addAdvance(m, &level1, 2048);
    LineMeasure::addAdvance(m, &level3, 2048); // above the lowest level: no weight
    EXPECT_EQ(LineMeasure::hangLevelOf(m), 1);
    EXPECT_EQ(m->hangWeight, 4096);
    LineFitResult r;
    EXPECT_EQ(LineMeasure::fit(m, 8192 + 400, &r), 8192 + 400);
    EXPECT_EQ(r.hangLevel, 1);
    EXPECT_EQ(r.hangAmount, 400);
    EXPECT_EQ(r.hangFactor, fixed11Div(400, 4096));
    // Each level-1 rule takes its share of the hang amount.
    EXPECT_EQ(LineMeasure::ruleAmount(&r, &level1, 2048, false), 2048 + 200);
    EXPECT_EQ(LineMeasure::ruleAmount(&r, &level3, 2048, false), 2048);
    int32_t klass = 0, amount = 0;
    LineMeasure::rank(m, 8192 + 400, &klass, &amount);
    EXPECT_EQ(klass, 2);
    EXPECT_EQ(amount, r.hangFactor);
    LineMeasure::destroy(m);
}

// Option 0 answering 1 makes fits and rank pass over segments of odd bands.
TEST(LineMeasure, OddBandSkipOption) {
    struct Skipping : CountingAllocator {
        Skipping() {
            option = [](FontAllocator*, int32_t which) { return which == 0 ? 1 : 0; };
        }
    } heap;
    LineMeasure* m = LineMeasure::create(&heap, nullptr);
    const SpacingRule band0{0, 0, 0, 100, 0, -1};
    const SpacingRule band1{0, 0, 0, 100, 1, -1};
    LineMeasure::addAdvance(m, &band0, 2048);
    LineMeasure::addAdvance(m, &band1, 2048);
    LineFitResult r;
    EXPECT_EQ(LineMeasure::fit(m, 150, &r), 150); // both bands without the option
    EXPECT_EQ(r.bandPosition, 2048 + 1024);
    int32_t klass = 0, amount = 0;
    LineMeasure::rank(m, 150, &klass, &amount); // band 1 is passed over
    EXPECT_EQ(klass, 0x7FFFFFFF);
    EXPECT_EQ(amount, 50);
    EXPECT_EQ(LineMeasure::fits(m, 150), 1);
    LineMeasure::destroy(m);
}

TEST(LineMeasure, AllocationFailuresKeepTheFirstCodeAndLeakNothing) {
    CountingAllocator heap;
    heap.failAt = 1;
    int32_t err = 0;
    EXPECT_EQ(LineMeasure::create(&heap, &err), nullptr);
    EXPECT_EQ(err, static_cast<int32_t>(FontErrorCode::MeasureCreateNoMemory));

    CountingAllocator later;
    LineMeasure* m = LineMeasure::create(&later, nullptr);
    LineMeasure::addAdvance(m, &kSpace, 2048);
    const SpacingRule band2{2, 0, 0, 2048, 2, -1};
    later.failAt = later.calls + 1; // the gap segment fails
    LineMeasure::addAdvance(m, &band2, 2048);
    EXPECT_EQ(m->error, static_cast<int32_t>(FontErrorCode::MeasureAppendNoMemory));
    EXPECT_EQ(segments(m->stretch), (Segs{{2048, 1024}}));
    EXPECT_EQ(LineMeasure::clone(m), nullptr); // copying fails too
    later.failAt = 0;
    LineMeasure::destroy(m);
    EXPECT_EQ(later.live, 0);
}

TEST(ByteHelpers, BoundedLengthCompareAndCheckedCopy) {
    EXPECT_EQ(boundedLength("abc", 10), 3u);
    EXPECT_EQ(boundedLength("abcdef", 4), 4u);
    EXPECT_EQ(boundedLength(nullptr, 4), 0u);
    EXPECT_EQ(boundedLength("abc", 0), 0u);
    EXPECT_EQ(compareBounded("ab", 2, "abc", 3), -1);
    EXPECT_EQ(compareBounded("abcd", 4, "abc", 3), 0);
    EXPECT_EQ(compareBounded("abd", 3, "abc", 3), 1);
    EXPECT_EQ(compareBounded("abb", 3, "abc", 3), -1);

    char destination[4] = {'w', 'x', 'y', 'z'};
    const char source[5] = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(checkedCopy(destination, 4, source, 5), -2);
    EXPECT_EQ(std::memcmp(destination, "wxyz", 4), 0);
    EXPECT_EQ(checkedCopy(nullptr, 4, source, 4), -1);
    EXPECT_EQ(checkedCopy(destination, 4, nullptr, 4), -1);
    EXPECT_EQ(checkedCopy(destination, 4, source, 4), 0);
    EXPECT_EQ(std::memcmp(destination, "abcd", 4), 0);
}

TEST(ByteHelpers, BlurQualitySpread) {
    const std::pair<int32_t, float> cases[] = {{0, 0.0f},  {1, 1.0f},  {3, 2.7f},   {10, 4.6f},
                                               {11, 5.0f}, {15, 7.0f}, {-3, -1.0f}, {-1, 0.0f}};
    for (const auto& [quality, spread] : cases)
        EXPECT_FLOAT_EQ(blurQualitySpread(quality), spread) << quality;
}

} // namespace
} // namespace fonts
