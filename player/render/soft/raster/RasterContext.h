// The rasterizer's working state for one target surface and region: the
// edges of everything drawn into it, bucketed by their first subpixel row,
// the active edges of the current row, the stack of fills that cover the
// current x, and, for anti-aliased rows, the spans of each subpixel row
// with the stack of fills that showed over each.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/raster/RowTarget.h"

namespace player {

class BitmapSurface;
class BlockAllocator;
class CTGlobals;
class RColor;
class RenderHost;
class SBitmapCore;
class RRunAllocator;
class RActiveEdgeAllocator;
class TempAlloc;
class RasterContext;
struct LayerRecord;

// The shift of an anti-aliasing factor: 1, 2, 3, 4 for 2, 4, 8, 16; 0 for
// any other.
inline int32_t log2Factor(int32_t factor) {
    return factor == 2 ? 1 : factor == 4 ? 2 : factor == 8 ? 3 : factor == 16 ? 4 : 0;
}
struct REdge;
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

// Paints pixels x0 ≤ x < x1 of the current row through fills[0..n-1],
// topmost first.
using StackPainterFunction = void (*)(RasterContext& context, int32_t x0, int32_t x1, RColor** fills,
                                      int32_t n);

// What a paint sets up once and each of its render bands is given as a
// whole: the sample factor and quality, the surface and its rows, the clip,
// the edge buckets and the row operations. What a band keeps of its own
// (the fill stack, the active edges, the allocators, its rows) stays in the
// raster context.
struct RasterPaintState {
    REdge** rowBuckets = nullptr;
    int32_t bucketCapacity = 0;
    int32_t rowCount = 0;
    uint8_t floatEdges = 0;
    int32_t aaFactor = 2;
    int32_t qualityCode = 0;
    uint8_t dither = 1;
    uint8_t linearLight = 0;
    // Bit 0: bitmap fills may smooth.
    uint8_t bitmapFlags = 0;
    // Allows the area average when bitmaps are minified.
    uint8_t highQuality = 0;
    int32_t shapeSequence = 0;
    uint8_t composite = 0;
    uint8_t hasEdges = 0;
    uint8_t nothingToPaint = 1;
    uint8_t mirrorPaint = 0;
    BitmapSurface* surface = nullptr;
    int32_t surfaceAux = 0;
    SRECT clip{0, 0, 0, 0};
    SRECT bounds{0, 0, 0, 0};
    RenderHost* player = nullptr;
    int32_t contentVersion = 0;
    int32_t maxStack = 24;
    uint8_t bottomUp = 0;
    uint8_t opaqueLoad = 0;
    uint8_t* pixels = nullptr;
    int64_t rowBytes = 0;
    int32_t format = 2;
    int32_t surfaceHeight = 0;
    int32_t xOffset = 0;
    RowStoreFunction storeRow = nullptr;
    RowLoadFunction loadRow = nullptr;
    uint8_t displayFlag = 0;
    // A subpixel row whose edges are in the order of the row before takes
    // that row's crossings; off, every row is crossed edge by edge, which
    // the rows taken so must equal.
    uint8_t replayRows = 1;
    // The destination row the painters write to; setRow points it.
    RowTarget target;
    // Paints translucent and blended stacks of non-anti-aliased spans
    // (paintStack; tests may record the calls instead).
    StackPainterFunction stackPainter = nullptr;
};

class RasterContext : public RasterPaintState {
public:
    static constexpr int32_t kMaxBands = 15;
    static constexpr int32_t kMaxDirty = 3;

    RasterContext(CTGlobals* globals, RenderHost* player);
    ~RasterContext();
    RasterContext(const RasterContext&) = delete;
    RasterContext& operator=(const RasterContext&) = delete;

    void setup(BitmapSurface* surface, const SRECT* clip, int32_t aaFactor);
    void reset();
    void setDirtyRects(const SRECT* rects, int32_t n);
    bool intersectsDirty(const SRECT& rect) const;
    void addShape(REdge* edges, RColor* fills, RColor* clipper, const LayerRecord* layerRecord);
    void nextShape(LayerRecord* layerRecord);
    static bool pointInFill(REdge* edges, RColor* fills, SPOINT point);

    void unscalePoint(SPOINT& p) const;
    void scalePoint(SPOINT& p) const;
    void unscaleMatrix(const MATRIX& matrix, MATRIX& out) const;
    void unscaleMatrix(MATRIX& matrix) const { unscaleMatrix(matrix, matrix); }

    void setRow(int32_t y);
    // The row operations of the paint stage.
    void activateRow(int32_t limit);
    void sortActive();
    void scanRow();
    void scanRowAtPixel(bool paint, int32_t limit);
    // Drops the spans recorded for the pixel row: the next scanRow starts
    // the next pixel row.
    void endPixelRow() { pixelRowOpen_ = false; }
    // The subpixel rows recorded for the pixel row, and the spans of one
    // (ending with the kEnd span).
    int32_t recordedRows() const { return pixelRowOpen_ ? subRows_ : 0; }
    const RowSpan* rowSpans(int32_t r) const { return spans_.get() + rowStart_[r]; }
    // The subpixel rows a run records: the factor's, within its slots.
    int32_t recordRows() const { return recordRows_; }

    // ---- The paint stage
    // Clears the bounds first when asked, paints what was added, resets, and
    // composes later paints onto the result.
    void paint();
    // For a surface with a GPU mirror: paints the edges' rectangle into the
    // locked surface and uploads it through the mirror, then resets.
    void paintMirrored();
    // For a surface with a hardware target: paints the edges' rectangle
    // into the locked surface and hands it to the target under layer (the
    // caller's drawing state, opaque here), then resets.
    void flushToTarget(const void* layer);
    // The region's background: a clear fill when transparent, else an opaque
    // solid of rgb (0xRRGGBB) with the clear rectangles (pixels) added.
    void setBackground(uint32_t rgb, bool transparent, const SRECT* clearRects, int32_t count);
    // Adds clear rectangles (pixels); those of the frame before the last
    // reset are dropped.
    void addClearRects(const SRECT* rects, int32_t n);
    void releaseBackground();
    // Adds bitmap rectangles (pixels), dropping those of the frame before
    // the last reset: each non-empty one with a bitmap is painted by its own
    // unsmoothed, repeating bitmap fill that stretches the bitmap over the
    // rectangle. Called with none, it releases them all (once painted).
    void addBitmapRects(const SRECT* rects, SBitmapCore* const* bitmaps, int32_t n);
    // Frees the rectangles' edges and fills once a reset has left no shape
    // pointing into them.
    void dropStaleRectangles();
    void setDisplayFlag() {
        if (!displayFlag) displayFlag = 1;
    }

    // Lends the context its allocator set (set 0 for main contexts).
    void useAllocators(RRunAllocator* runs, RActiveEdgeAllocator* activeEdges, TempAlloc* temp);
    // Whether painters have pixels to write to.
    bool hasDestination() const;
    // The row of a bucket, relative to clip.ymin.
    REdge* bucket(int32_t row) const;

    // ---- Fill stack
    RColor* stackTop = nullptr;
    RColor* stackBottom = nullptr;
    uint8_t needsSort = 0;
    ActiveEdge* activeEdges = nullptr;
    // The edge activateRow linked last, where the next activation's walk may
    // start while it is still in the list; cleared with activeEdges.
    ActiveEdge* lastActivated = nullptr;
    int32_t currentRow = 0;
    int32_t edgeYMin = INT32_MAX, edgeYMax = 0, edgeXMin = INT32_MAX, edgeXMax = 0;
    int32_t pixelRow = 0;
    // Edge pixels of at most two stacks are summed per stack; off, every
    // pixel is cut into runs, whose sums these must equal.
    uint8_t sumEdgePixels = 1;
    // Fills added since the last reset (the low half of their stack keys).
    uint32_t fillsAdded = 0;
    RRunAllocator* runAllocator = nullptr;
    // The stack slots of the runs the run allocator hands out.
    int32_t runSlots = 0;
    RActiveEdgeAllocator* activeEdgeAllocator = nullptr;
    TempAlloc* tempAllocator = nullptr;
    CTGlobals* globals = nullptr;
    int32_t dirtyCount = 0;
    SRECT dirtyRects[kMaxDirty];
    int32_t spanStart = 0;
    int32_t paintCount = 0;
    int32_t clearFirst = 0;
    int32_t uploadTag = 0;
    // The drawing state a hardware target's fills and uploads go under
    // (opaque here; null: the base layer).
    const void* targetLayer = nullptr;
    RasterContext* bands[kMaxBands] = {};
    int32_t bandIndex = -1;
    RColor* backgroundFill = nullptr;
    REdge* backgroundEdges = nullptr;
    RColor* clearFill = nullptr;
    // The edges and fills of clear and bitmap rectangles. Shapes added
    // since the last reset point into them, so a call adds to them; they
    // go when the first call after a reset finds them stale.
    std::vector<std::unique_ptr<REdge[]>> clearEdges;
    std::vector<std::unique_ptr<RColor>> bitmapRectFills;
    std::vector<std::unique_ptr<REdge[]>> bitmapRectEdges;
    bool rectanglesStale = false;
    int32_t edgeKindCount[3] = {};
    int32_t fastShift = 0;
    int32_t bandFirstRow = 0, bandStart = 0, bandEnd = 0;
    // Asks for this many bands whatever the size of the area (tests).
    int32_t forcedBands = 0;
    // Where the first 3D stage of the view shows (pixels) and its plane;
    // empty and null when none does.
    SRECT stage3DRect{0, 0, 0, 0};
    const void* stage3DPlane = nullptr;
    // Subpixel rows converted by scanRow since construction, and those of
    // them that took the crossings of a row before (diagnostics).
    int64_t subpixelRowsScanned = 0;
    int64_t subpixelRowsReplayed = 0;

private:
    // Paints the pending edges' rectangle (pixels, rounded out to the
    // sample factor, cut to the clip) into the surface under its lock and
    // answers it; empty when it holds no pixel.
    SRECT paintPendingArea();
    void bucketEdges(REdge* edges, bool clearCopies, bool& abandoned);
    void prepareStepper(ActiveEdge& e, const REdge& edge, int32_t row) const;
    void step(ActiveEdge& e, int32_t row) const;
    static void stepCurve(ActiveEdge& e, int32_t row);
    void emptyStack();
    // Keep: the row's crossings are kept for the rows after it
    // (keepCrossing).
    template <bool Keep = false>
    void cross(ActiveEdge& e, int32_t x);
    template <bool Keep = false>
    void toggle(RColor* fill, int32_t x);
    template <bool Keep = false>
    void enter(RColor* fill, int32_t x);
    template <bool Keep = false>
    void leave(RColor* fill, int32_t x);
    bool visibleInStack(const RColor* fill) const;
    template <bool Keep = false>
    void flush(int32_t x);
    void flushPixels(int32_t x);
    template <bool Keep = false>
    void flushRuns(int32_t x);
    // Steps the row's edges, crossing them first when scan.
    template <bool Keep>
    void scanEdges(int32_t row, bool scan);
    bool clippedAway(const RColor* fill) const;
    // The stack a span records, shared with the spans of the pixel rows
    // that recorded the same fills; null when nothing shows or no memory is
    // left.
    RunStack* takeStack();
    // The stack of the walked fills from the row's table (a new one when
    // none is kept there).
    [[gnu::noinline]] RunStack* lookUpStack(RColor* const* fills, int32_t count, uint8_t overflowed,
                                            uint64_t h);
    // A new stack of the fills takeStack found, kept in the row's table.
    [[gnu::noinline]] RunStack* makeStack(RColor* const* fills, int32_t count, uint8_t overflowed,
                                          uint32_t hash, uint32_t slot);
    // Answers s, kept by a lone fill (when not null) as its stack.
    RunStack* keepAlone(RColor* alone, RunStack* s) const;
    void retire(ActiveEdge* e);
    // Moves a stepped edge left past the edges before it with a larger x.
    void settle(ActiveEdge* e);
    // Links an unlinked edge in left of at, past every edge from at
    // leftwards with a larger x.
    void linkLeftOf(ActiveEdge* e, ActiveEdge* at);
    // Room for the spans of a subpixel row of n active edges (each crossing
    // ends at most two spans); false when none is left.
    bool reserveSpans(int32_t edges);
    // Room for the crossings of a scanned row of n edges (two at most
    // each), kept for the rows after it; false when none is left.
    bool reserveCrossings(int32_t edges);
    // Records a visible change at a crossing of the row being kept: the
    // stack showing until there (taken even where the row records no span).
    void keepCrossing(RunStack* stack, uint32_t flags);
    // Records the spans of a subpixel row whose edges are in the order of
    // the kept row's, from the kept row's crossings.
    void replayCrossings();

    int32_t recordRows_ = 0;
    // The spans of the pixel row's subpixel rows, one after another: row r
    // starts at rowStart_[r]. The memory is kept from paint to paint, so
    // that a repeated paint allocates nothing.
    std::unique_ptr<RowSpan[]> spans_;
    int32_t spanCapacity_ = 0;
    int32_t spanCount_ = 0;
    int32_t rowStart_[17] = {};
    int32_t subRows_ = 0;
    bool pixelRowOpen_ = false;
    // Whether the subpixel row being scanned records its spans, and where
    // its last span ends.
    bool recording_ = false;
    int32_t lastBoundary_ = 0;
    // A row's crossings depend on the order of its edges alone: the stacks
    // taken at them, whatever the x, are those of the last row scanned in
    // full while no edge has moved, started or ended since (and no stack
    // has gone). That row keeps, for each visible change in order, the edge
    // crossed there, the stack showing until there and its flags.
    struct Crossing {
        const ActiveEdge* edge;
        RunStack* stack;
        uint32_t flags;
    };
    std::unique_ptr<Crossing[]> crossings_;
    int32_t crossingCapacity_ = 0;
    int32_t crossingCount_ = 0;
    // The edge being crossed while a row's edges are scanned.
    ActiveEdge* crossingEdge_ = nullptr;
    bool keepingCrossings_ = false;
    bool crossingsKept_ = false;
    bool edgesMoved_ = true;
    static constexpr int32_t kStackBuckets = 1024;
    // Past this many stacks the next pixel row starts afresh.
    static constexpr int64_t kStacksKept = 1024;
    // The stacks recorded since the run allocator's stack epoch
    // (stackEpoch_) began: a bucket holds a chain when its stamp is the
    // table's generation.
    RunStack* stackBuckets_[kStackBuckets] = {};
    uint32_t stackStamps_[kStackBuckets] = {};
    uint32_t stackGeneration_ = 1;
    uint32_t stackEpoch_ = UINT32_MAX;
    // The generation of the stacks fills keep of themselves alone
    // (RColor::aloneStack): unique among all rasters; none before the first
    // pixel row.
    uint64_t aloneGeneration_ = UINT64_MAX;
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

// The runs of the pixel row being scanned, left to right: the spans its
// subpixel rows recorded, cut at every end of a span of any row, each run
// holding the stacks of the rows that showed something over it, in row
// order. Runs where nothing showed come too (rowsRecorded 0).
class RowRuns {
public:
    explicit RowRuns(const RasterContext& c) : rowsKept_(c.recordRows()), x_(c.clip.xmin) {
        const int32_t rows = c.recordedRows();
        for (int32_t r = 0; r < rows; ++r) {
            const RowSpan* p = c.rowSpans(r);
            if (p->x1 != RowSpan::kEnd) at_[rows_++] = p;
        }
        for (int32_t r = 0; r < rows_; ++r) next_ = std::min(next_, at_[r]->x1);
        allKept_ = rows_ <= rowsKept_;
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
        // stack does (or none, when there is no other).
        const int32_t widthOfB = rows_ * (pixelEnd - start) - int32_t(widthOfA);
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
    // Whether a run keeps every row (the rows no more than it records).
    bool allKept_ = true;
    int32_t x_;
    // The nearest end of the rows' current spans.
    int32_t next_ = RowSpan::kEnd;
};

} // namespace player
