// The runs of a pixel row, walked from the spans its subpixel rows
// recorded in the raster context.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RasterRuns.h"

namespace player {

// The runs of the pixel row being scanned, left to right: the spans its
// subpixel rows recorded, cut at every end of a span of any row, each run
// holding the stacks of the rows that showed something over it, in row
// order. Runs where nothing showed come too (rowsRecorded 0).
class RowRuns {
public:
    explicit RowRuns(const RasterContext& c)
        : rowsKept_(c.recordRows()), weight_(c.rowWeight()), x_(c.clip.xmin) {
        const int32_t rows = c.recordedRows();
        for (int32_t r = 0; r < rows; ++r) {
            const RowSpan* p = c.rowSpans(r);
            if (p->x1 != RowSpan::kEnd) at_[rows_++] = p;
        }
        for (int32_t r = 0; r < rows_; ++r) next_ = std::min(next_, at_[r]->x1);
        allKept_ = rows_ * weight_ <= rowsKept_;
    }
    // The rows point into the walk itself.
    RowRuns(const RowRuns&) = delete;
    RowRuns& operator=(const RowRuns&) = delete;

    // The spans' stacks join a run without a branch on what they hold:
    // these branches would follow the picture and mostly be mispredicted.
    bool next(Run& run) {
        const int32_t x1 = boundary();
        if (x1 == RowSpan::kEnd) return false;
        take(run, x1);
        return true;
    }

    // Where the next run starts, and where it ends (kEnd: no run is left).
    int32_t x() const { return x_; }
    int32_t boundary() const { return next_; }

    // Sums the rows' spans from x() to pixelEnd without cutting them into
    // runs, where they hold at most two stacks, each row ending at most one
    // span inside the pixel: passes add(stack, way, width) the two stacks
    // with the subpixels each covers, and moves past pixelEnd. The rows
    // are walked without branches on the picture. The sum equals the runs'
    // only when every run there would compose the stacks the same way: a
    // stack that is not wayFree has the flags of blending and layers of the
    // other. Otherwise (or with a folded stack) nothing is passed and
    // false is returned. A span without a stack counts as the first row's
    // stack when that has none, else as the other stack: where the spans
    // are a stack and none it adds nothing, where they are two stacks and
    // none the pixel is refused.
    template <class Add>
    bool sumPixel(int32_t pixelEnd, Add add) {
        if (!allKept_) return false;
        const RunStack* const a = at_[0]->stack;
        const uintptr_t aBits = reinterpret_cast<uintptr_t>(a);
        // Every stack must be a or one other: the stacks other than a, ORed
        // and ANDed, agree only then.
        uintptr_t orOther = 0, andOther = ~uintptr_t(0);
        // Widths are summed modulo 2^32, which holds the exact sum.
        uint32_t widthOfA = 0;
        // The nearest end of a row's second span: before pixelEnd, a row
        // is cut twice.
        int32_t secondEnd = RowSpan::kEnd;
        int32_t next = RowSpan::kEnd;
        const RowSpan** after = at_ == rows0_ ? rows1_ : rows0_;
        const int32_t start = x_;
#if defined(__SSE2__)
        // A row's two spans side by side, one lane each.
        const __m128i aLanes = _mm_set1_epi64x(int64_t(aBits));
        __m128i orLanes = _mm_setzero_si128(), andLanes = _mm_set1_epi32(-1);
        // Of the spans that are a's, the first spans' ends and the second
        // spans' starts (the same x) summed, and the spans counted: a's
        // width follows from them after the walk.
        __m128i endsOfA = _mm_setzero_si128(), countsOfA = _mm_setzero_si128();
#endif
        for (int32_t r = 0; r < rows_; ++r) {
            const RowSpan* p = at_[r];
            // A span that is not the row's end has one after it; where none
            // is cut, the second is the first.
            const int32_t x1 = p->x1;
            const RowSpan* q = p + int32_t(x1 < pixelEnd);
            const int32_t x2 = q->x1;
            secondEnd = std::min(secondEnd, x2);
            const RowSpan* later = q + int32_t(x2 == pixelEnd);
            after[r] = later;
            next = std::min(next, later->x1);
            // The row's spans are start to x1 and x1 to pixelEnd: a row cut
            // twice refuses the sum, so a summed row's second span ends at
            // the pixel's end. Where the row is not cut, the two are one
            // span, which covers start to pixelEnd whatever x1 is.
#if defined(__SSE2__)
            const __m128i stacks = _mm_set_epi64x(int64_t(reinterpret_cast<uintptr_t>(q->stack)),
                                                  int64_t(reinterpret_cast<uintptr_t>(p->stack)));
            // 64-bit equality from the 32-bit compare of both halves.
            __m128i isA = _mm_cmpeq_epi32(stacks, aLanes);
            isA = _mm_and_si128(isA, _mm_shuffle_epi32(isA, _MM_SHUFFLE(2, 3, 0, 1)));
            orLanes = _mm_or_si128(orLanes, _mm_andnot_si128(isA, stacks));
            andLanes = _mm_and_si128(andLanes, _mm_or_si128(stacks, isA));
            const __m128i ends = _mm_shuffle_epi32(_mm_cvtsi32_si128(x1), _MM_SHUFFLE(1, 0, 1, 0));
            endsOfA = _mm_add_epi64(endsOfA, _mm_and_si128(ends, isA));
            countsOfA = _mm_sub_epi64(countsOfA, isA);
#else
            const RowSpan* spans[2] = {p, q};
            const uint32_t widths[2] = {uint32_t(x1) - uint32_t(start), uint32_t(pixelEnd) - uint32_t(x1)};
            for (int32_t i = 0; i < 2; ++i) {
                const uintptr_t s = reinterpret_cast<uintptr_t>(spans[i]->stack);
                const uintptr_t other = 0 - uintptr_t(s != aBits);
                orOther |= s & other;
                andOther &= s | ~other;
                widthOfA += widths[i] & ~uint32_t(other);
            }
#endif
        }
#if defined(__SSE2__)
        auto lane = [](__m128i v, int32_t i) {
            alignas(16) uint64_t l[2];
            _mm_store_si128(reinterpret_cast<__m128i*>(l), v);
            return l[i];
        };
        orOther = uintptr_t(lane(orLanes, 0) | lane(orLanes, 1));
        andOther = uintptr_t(lane(andLanes, 0) & lane(andLanes, 1));
        widthOfA = uint32_t(lane(endsOfA, 0) - lane(countsOfA, 0) * uint64_t(uint32_t(start)) +
                            lane(countsOfA, 1) * uint64_t(uint32_t(pixelEnd)) - lane(endsOfA, 1));
#endif
        if (secondEnd < pixelEnd || (orOther & ~andOther)) return false;
        // Every row covers the pixel from start; what a does not, the other
        // stack does (or none, when there is no other). A row counts as
        // many subpixel rows as it stands for.
        widthOfA *= uint32_t(weight_);
        const int32_t widthOfB = rows_ * weight_ * (pixelEnd - start) - int32_t(widthOfA);
        // The other stack is never none: without one, it is a's.
        RunStack* const sa = orNone(const_cast<RunStack*>(a));
        RunStack* const sb = orOther ? reinterpret_cast<RunStack*>(orOther) : sa;
        uint32_t fa = 0, fb = 0;
        std::memcpy(&fa, &sa->hasNonSolid, 4);
        std::memcpy(&fb, &sb->hasNonSolid, 4);
        if ((fa | fb) & kOverflowed) return false;
        if (!sa->wayFree && !sb->wayFree) {
            uint32_t differ = (fa ^ fb) & kWayFlags;
            if (sa->coversDestination || sb->coversDestination) differ &= ~kLayerOrGlyph;
            if (differ) return false;
        }
        const uint32_t any = (sa->wayFree ? 0 : fa) | (sb->wayFree ? 0 : fb);
        const int32_t way = (any & kNeedsBlend) ? 1 + int32_t((any & kLayerOrGlyph) != 0) : 0;
        // A pixel no stack covers adds nothing, and is left as it is.
        if (a || orOther) {
            add(*sa, way, int32_t(widthOfA));
            if (sb != sa) add(*sb, way, widthOfB);
        }
        at_ = after;
        next_ = next;
        x_ = pixelEnd;
        return true;
    }

    // The stack, or for none one whose colour is none at every pixel
    // whichever way, which adds no flag.
    static RunStack* orNone(RunStack* stack) {
        static RunStack none = [] {
            RunStack s{};
            s.allSolid = s.destinationConstant = s.wayFree = 1;
            for (int64_t& k : s.colourAt) k = RunStack::kEveryX;
            return s;
        }();
        const uintptr_t bits = reinterpret_cast<uintptr_t>(stack);
        return reinterpret_cast<RunStack*>(bits |
                                           (reinterpret_cast<uintptr_t>(&none) & (0 - uintptr_t(bits == 0))));
    }

    // Takes the run from x() to x1, at most the next boundary.
    [[gnu::noinline]] void take(Run& run, int32_t x1) {
        run.x0 = x_;
        run.x1 = x1;
        x_ = x1;
        if (!allKept_) [[unlikely]] {
            takeSome(run, x1);
            return;
        }
        if (weight_ != 1) [[unlikely]] {
            takeWeighted(run, x1);
            return;
        }
        // Pointer-sized: it indexes the run's stacks every row.
        intptr_t n = 0;
        uint32_t flags = 0;
        // The run's stacks differ unless ORed and ANDed they agree.
        uintptr_t orStacks = 0, andStacks = ~uintptr_t(0);
        int32_t next = RowSpan::kEnd;
        for (int32_t r = 0; r < rows_; ++r) {
            const RowSpan* p = at_[r];
            RunStack* stack = p->stack;
            const uintptr_t bits = reinterpret_cast<uintptr_t>(stack);
            run.stacks[n] = stack;
            n += intptr_t(bits != 0);
            // A span without a stack has no flags.
            flags |= p->flags;
            orStacks |= bits;
            // None (0) becomes all ones, which leaves the AND as it is.
            andStacks &= bits - uintptr_t(bits == 0);
            p += p->x1 == x1;
            at_[r] = p;
            next = std::min(next, p->x1);
        }
        next_ = next;
        if (flags & kOverflowed) [[unlikely]] {
            run.rowsRecorded = int32_t(n);
            refold(run, int32_t(n));
            return;
        }
        const uint32_t word = (flags & kThreeFlags) | uint32_t(orStacks != (andStacks & orStacks)) * kDiffers;
        // The count and the flags in one store: the painter reads them as
        // one word, which two narrower stores would stall.
        const uint64_t counted = uint64_t(uint32_t(n)) | uint64_t(word) << 32;
        std::memcpy(&run.rowsRecorded, &counted, 8);
    }

private:
    // take for rows that each stand for weight_ subpixel rows: a row's
    // stack joins the run that many times, as its copies would.
    [[gnu::noinline]] void takeWeighted(Run& run, int32_t x1) {
        int32_t n = 0;
        uint32_t flags = 0;
        uintptr_t orStacks = 0, andStacks = ~uintptr_t(0);
        int32_t next = RowSpan::kEnd;
        for (int32_t r = 0; r < rows_; ++r) {
            const RowSpan* p = at_[r];
            RunStack* stack = p->stack;
            const uintptr_t bits = reinterpret_cast<uintptr_t>(stack);
            if (stack)
                for (int32_t k = 0; k < weight_; ++k) run.stacks[n++] = stack;
            flags |= p->flags;
            orStacks |= bits;
            andStacks &= bits - uintptr_t(bits == 0);
            p += p->x1 == x1;
            at_[r] = p;
            next = std::min(next, p->x1);
        }
        next_ = next;
        if (flags & kOverflowed) {
            run.rowsRecorded = n;
            refold(run, n);
            return;
        }
        const uint32_t word = (flags & kThreeFlags) | uint32_t(orStacks != (andStacks & orStacks)) * kDiffers;
        const uint64_t counted = uint64_t(uint32_t(n)) | uint64_t(word) << 32;
        std::memcpy(&run.rowsRecorded, &counted, 8);
    }
    // take for rows beyond those a run records: the first rowsKept_ that
    // show something are kept.
    [[gnu::noinline]] void takeSome(Run& run, int32_t x1) {
        int32_t n = 0;
        uint32_t flags = 0, differs = 0;
        const RunStack* first = nullptr;
        int32_t next = RowSpan::kEnd;
        for (int32_t r = 0; r < rows_; ++r) {
            const RowSpan* p = at_[r];
            RunStack* stack = p->stack;
            const uint32_t kept = uint32_t(stack != nullptr) & uint32_t(n < rowsKept_);
            if (kept) {
                run.stacks[n] = stack;
                flags |= p->flags;
                differs |= uint32_t(n > 0) & uint32_t(stack != first);
                first = n == 0 ? stack : first;
                ++n;
            }
            p += p->x1 == x1;
            at_[r] = p;
            next = std::min(next, p->x1);
        }
        next_ = next;
        run.rowsRecorded = n;
        if (flags & kOverflowed) {
            refold(run, n);
            return;
        }
        const uint32_t word = (flags & kThreeFlags) | differs * kDiffers;
        std::memcpy(&run.hasNonSolid, &word, 4);
    }
    // A folded stack compares by its fills: the run's stacks recorded
    // again, in place.
    [[gnu::noinline]] void refold(Run& run, int32_t n) {
        run.rowsRecorded = 0;
        run.hasNonSolid = run.needsBlend = run.hasLayerOrGlyph = run.stacksDiffer = 0;
        for (int32_t r = 0; r < n; ++r) recordStack(run, run.stacks[r], rowsKept_);
    }

    // The flag word's bytes: the three flags a run joins, then overflowed.
    static constexpr uint32_t kThreeFlags =
        std::bit_cast<uint32_t>(std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0});
    static constexpr uint32_t kOverflowed = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{0, 0, 0, 0xFF});
    static constexpr uint32_t kNeedsBlend = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{0, 0xFF, 0, 0});
    static constexpr uint32_t kLayerOrGlyph = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{0, 0, 0xFF, 0});
    static constexpr uint32_t kWayFlags = kNeedsBlend | kLayerOrGlyph;
    static constexpr uint32_t kDiffers = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{0, 0, 0, 1});
    // Each row's current span; sumPixel moves the rows into the other of
    // the two arrays and flips to it.
    const RowSpan* rows0_[16];
    const RowSpan* rows1_[16];
    const RowSpan** at_ = rows0_;
    int32_t rows_ = 0;
    int32_t rowsKept_;
    // The subpixel rows each recorded row stands for.
    int32_t weight_;
    // Whether a run keeps every row (the rows no more than it records).
    bool allKept_ = true;
    int32_t x_;
    // The nearest end of the rows' current spans.
    int32_t next_ = RowSpan::kEnd;
};

} // namespace player
