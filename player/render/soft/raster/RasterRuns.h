// The records of a scan: the edges it crosses, the fill stacks each
// subpixel row records over its spans, and the runs of a pixel row made
// from them.
#pragma once

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace player {

class RColor;
struct RunStack;

// An edge the scan crosses. What every subpixel row reads of a line or a
// float curve sits in the first cache line (the allocator aligns edges to
// lines).
struct alignas(64) ActiveEdge {
    ActiveEdge* next = nullptr;
    ActiveEdge* prev = nullptr;
    int32_t x = 0;
    int32_t yEnd = 0;
    RColor* fill1 = nullptr;
    RColor* fill2 = nullptr;
    int8_t direction = 0;
    uint8_t kindIndex = 0;
    uint8_t rule = 0;
    uint8_t stepper = 0;
    int32_t stepsLeft = 0;
    // Float steppers (a stepper uses one of the two): a curve's position
    // and first differences, or a line's origin and slope. Zero when
    // value-initialized.
    union {
        struct {
            float fx, fy, fdx, fdy;
        };
        struct {
            float x1, y1, dxdy;
        };
    };
    // A float curve's second differences.
    float fddx = 0, fddy = 0;
    // Fixed steppers: 16.16 positions and 2^24-scaled differences, in 64
    // bits so that no coordinate product wraps.
    int64_t xAcc = 0, yAcc = 0, dx = 0, dy = 0, ddx = 0, ddy = 0;
    // The stack taken when the edge was last crossed, in the raster's
    // current stack epoch (null: none): the next row's crossing mostly takes
    // it again.
    RunStack* lastStack = nullptr;
};
static_assert(sizeof(ActiveEdge) == 128 && offsetof(ActiveEdge, fddx) == 64);

// A fill stack recorded for a span of one subpixel row. Stacks are kept
// once per pixel row: every span that records the same fills points to one,
// so that equal rows compare as pointers and a stack's colour at a pixel is
// composed once for all the runs that meet there. A stack deeper than maxStack (its last slot
// overwritten) is never shared.
struct alignas(8) RunStack {
    static constexpr int32_t kSlots = 24;
    // Colour keys: none computed yet, and one that holds for every pixel;
    // others are a pixel's (colourKey).
    static constexpr int64_t kNoColour = INT64_MAX;
    static constexpr int64_t kEveryX = INT64_MIN;
    static int64_t colourKey(int32_t x, int32_t row) { return int64_t(row) << 32 | uint32_t(x); }

    RunStack* hashNext;
    uint32_t hash;
    int32_t count;
    uint8_t hasNonSolid, needsBlend, hasLayerOrGlyph, overflowed;
    // No layered or glyph fill, over an opaque solid: composed over the
    // destination, the stack hides it, so its colour is the one composed
    // over its bottom fill.
    uint8_t coversDestination;
    // Every fill solid (groups allowed): the colour is the same at every x
    // unless composed over a destination that changes along the row.
    uint8_t allSolid;
    // Composed over the destination, the stack meets one colour all along
    // the row: its bottom clears, or the paint loads a constant row.
    uint8_t destinationConstant;
    // One opaque solid, nothing blended: its colour is the same whichever
    // way a run composes it, and it adds no flag to a run.
    uint8_t wayFree;
    // The last colour composed (as the lane pairs runColour adds) for each
    // way a run composes its stacks: the top fill alone made opaque, the
    // stack over its bottom fill, the stack over the destination; with the
    // pixel it holds for. A stack is kept across the pixel rows of a paint.
    int64_t colourAt[3];
    uint64_t colour[3][2];
    RColor* fills[kSlots];
};

// A span of one pixel row and the fill stacks recorded for it, one per
// subpixel row in which something showed. Runs are made as the row is
// painted (RowRuns), from the spans each subpixel row recorded.
struct alignas(8) Run {
    static constexpr int32_t kSlots = RunStack::kSlots;

    Run* next;
    int32_t x0, x1;
    int32_t rowsRecorded;
    // The first three flags sit as in RunStack, so that a recorded stack's
    // flags join the run's in one word.
    uint8_t hasNonSolid;
    uint8_t needsBlend;
    uint8_t hasLayerOrGlyph;
    uint8_t stacksDiffer;
    RunStack* stacks[16];

    // The stack slots of a run for a factor.
    static int32_t slotsFor(int32_t aaFactor) { return aaFactor < 1 ? 1 : aaFactor > 16 ? 16 : aaFactor; }
    RColor* const* row(int32_t r) const { return stacks[r]->fills; }
    int32_t depth(int32_t r) const { return stacks[r]->count; }
};
// A recorded stack's flags join a run's as one word, and follow its count.
static_assert(offsetof(Run, hasNonSolid) == offsetof(Run, rowsRecorded) + 4 &&
              std::endian::native == std::endian::little);
static_assert(offsetof(Run, needsBlend) - offsetof(Run, hasNonSolid) ==
                  offsetof(RunStack, needsBlend) - offsetof(RunStack, hasNonSolid) &&
              offsetof(Run, hasLayerOrGlyph) - offsetof(Run, hasNonSolid) ==
                  offsetof(RunStack, hasLayerOrGlyph) - offsetof(RunStack, hasNonSolid) &&
              offsetof(Run, stacksDiffer) == offsetof(Run, hasNonSolid) + 3 &&
              offsetof(RunStack, overflowed) == offsetof(RunStack, hasNonSolid) + 3);

// A span of one subpixel row, from where the row's span before it ends to
// x1, and the stack that showed there (null: none) with its flag word (the
// four bytes from RunStack::hasNonSolid). A row's spans end with one whose
// x1 is INT32_MAX.
struct RowSpan {
    static constexpr int32_t kEnd = INT32_MAX;
    int32_t x1;
    uint32_t flags;
    RunStack* stack;
};

// Whether two recorded stacks hold the same fills; shared stacks are equal
// exactly when they are one.
inline bool sameFills(const RunStack& a, const RunStack& b) {
    if (&a == &b) return true;
    if ((!a.overflowed && !b.overflowed) || a.count != b.count) return false;
    for (int32_t i = 0; i < a.count; ++i)
        if (a.fills[i] != b.fills[i]) return false;
    return true;
}

// Adds a subpixel row's stack to a run, within the rows it records.
inline void recordStack(Run& run, RunStack* stack, int32_t rowsKept) {
    const int32_t r = run.rowsRecorded;
    if (r >= rowsKept) return;
    run.stacks[r] = stack;
    run.hasNonSolid |= stack->hasNonSolid;
    run.needsBlend |= stack->needsBlend;
    run.hasLayerOrGlyph |= stack->hasLayerOrGlyph;
    // A row whose last slot was overwritten differs from row 0 in that slot
    // at some write, whatever it holds at the end.
    if (r > 0 && (stack->overflowed || !sameFills(*stack, *run.stacks[0]))) run.stacksDiffer = 1;
    run.rowsRecorded = r + 1;
}

} // namespace player
