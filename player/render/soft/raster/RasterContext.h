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
#include "player/render/soft/raster/RasterPaintState.h"
#include "player/render/soft/raster/RasterRuns.h"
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
struct LayerRecord;
struct REdge;

// The shift of an anti-aliasing factor: 1, 2, 3, 4 for 2, 4, 8, 16; 0 for
// any other.
inline int32_t log2Factor(int32_t factor) {
    return factor == 2 ? 1 : factor == 4 ? 2 : factor == 8 ? 3 : factor == 16 ? 4 : 0;
}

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
    // After scanRow recorded the first subrow of a pixel row: when the next
    // rows subrows are that row again (no edge starts, ends or moves among
    // them), records them (the one row counted 1 + rows times, or where a
    // run records fewer rows, copies of its spans), ends the edges that end
    // after the last and moves currentRow to it. False, changing nothing,
    // otherwise, and always while replayRows is off.
    bool repeatSubrow(int32_t rows);
    // The last row, in steps of step rows after currentRow and before end,
    // up to which every active edge stands still and stays, and no edge
    // starts: the rows after currentRow up to it cross the edges where it
    // does. currentRow when there is none, and always while replayRows is
    // off.
    int32_t standingThrough(int32_t end, int32_t step) const;
    // While on, flushPixels keeps the paint calls of the row it paints
    // (turning it on forgets those kept before).
    void keepPaints(bool on) {
        if (on) {
            keptPaints_.clear();
            keptFills_.clear();
        }
        keepingPaints_ = on;
    }
    // Paints the rows after currentRow up to last (in steps of step rows,
    // the pixel row of each shifted by fastShift) with the calls kept while
    // currentRow was painted, ends the edges that end within last's step
    // and moves currentRow to last.
    void repaintThrough(int32_t last, int32_t step);
    // Ends the active edges that end by row (their last row before it).
    void retireEndingBy(int64_t row);
    // Sets coverageFill and coverageBackground for the paint of what was
    // added since the reset: the one fill of every edge but the
    // background's, where that fill and the background are opaque solids
    // (not clipped, grouped or blended), the outline over the background,
    // and the rows 32-bit without linear light; both null otherwise.
    void chooseCoverageRows();
    // For such a paint, converts the pixel rows from currentRow up to end
    // by counting, in every subpixel row, the samples inside the outline
    // between its crossings, and stores each pixel as the general scan
    // would (the background where no sample is inside, the fill where all
    // are, their sum between), and answers true; false, changing nothing,
    // when the paint is not such a paint or its fills are not to be had
    // here.
    bool paintCoverageRows(int32_t end);
    // Opens again the pixel row paintAaRow just painted, with the spans it
    // recorded, for a paint of the same spans in another pixel row (at
    // currentRow's): nothing may be scanned in between.
    void reopenPixelRow() { pixelRowOpen_ = true; }
    // Drops the spans recorded for the pixel row: the next scanRow starts
    // the next pixel row.
    void endPixelRow() { pixelRowOpen_ = false; }
    // The subpixel rows recorded for the pixel row, and the spans of one
    // (ending with the kEnd span).
    int32_t recordedRows() const { return pixelRowOpen_ ? subRows_ : 0; }
    const RowSpan* rowSpans(int32_t r) const { return spans_.get() + rowStart_[r]; }
    // How many subpixel rows each recorded row stands for: more than 1 only
    // for a pixel row whose first row repeats (repeatSubrow).
    int32_t rowWeight() const { return rowWeight_; }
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
    // The sub-pixel rows the bucketed edges cross inside the clip, summed:
    // the scan converter's work, which decides whether bands pay.
    int64_t edgeRowCrossings = 0;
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
    // Of those, the rows recorded as copies of the row above (repeatSubrow).
    int64_t subpixelRowsRepeated = 0;
    // Pixel rows painted with the paint calls kept for the row above
    // (repaintThrough).
    int64_t pixelRowsRepainted = 0;
    // Pixel rows painted by paintCoverageRows.
    int64_t coverageRowsPainted = 0;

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
    // Steps an edge crossed in row to the next row, kept in order, or ends
    // it when it ends there.
    void advance(ActiveEdge* e, int32_t row);
    // Links an unlinked edge in left of at, past every edge from at
    // leftwards with a larger x.
    void linkLeftOf(ActiveEdge* e, ActiveEdge* at);
    // Room for the spans of a subpixel row of n active edges (each crossing
    // ends at most two spans); false when none is left.
    bool reserveSpans(int32_t edges);
    // Room for the crossings of a scanned row of n edges (two at most
    // each), kept for the rows after it; false when none is left.
    // Room for wanted spans in all, keeping those recorded.
    bool growSpans(int64_t wanted);
    // Turns a row that stands for several into its copies (false: no room,
    // nothing changed).
    bool spreadWeightedRow();
    bool reserveCrossings(int32_t edges);
    // Records a visible change at a crossing of the row being kept: the
    // stack showing until there (taken even where the row records no span).
    void keepCrossing(RunStack* stack, uint32_t flags);
    // Records the spans of a subpixel row whose edges are in the order of
    // the kept row's, from the kept row's crossings.
    void replayCrossings();

    // What the edges bucketed since the reset were filled by: the one fill
    // other than the background's (null: none yet), whether there was
    // another or an edge of two fills, and which of the background's two
    // sides came (bits 0 and 1).
    RColor* onlyFill_ = nullptr;
    bool otherFills_ = false;
    uint8_t backgroundSides_ = 0;
    // The samples inside the outline of each pixel of the pixel row being
    // converted by paintCoverageRows, one past the clip's pixels.
    std::unique_ptr<uint16_t[]> coverage_;
    int32_t coverageCapacity_ = 0;
    // Adds the samples of subpixels x0 <= x < x1 (relative to clip.xmin)
    // of one subpixel row.
    void addCoverage(int32_t x0, int32_t x1, int32_t shift, int32_t& lo, int32_t& hi);

    int32_t recordRows_ = 0;
    // The spans of the pixel row's subpixel rows, one after another: row r
    // starts at rowStart_[r]. The memory is kept from paint to paint, so
    // that a repeated paint allocates nothing.
    std::unique_ptr<RowSpan[]> spans_;
    int32_t spanCapacity_ = 0;
    int32_t spanCount_ = 0;
    // The paint calls of a row flushPixels painted while keepPaints was
    // on: each a span of pixels and its list of fills in keptFills_.
    struct KeptPaint {
        int32_t x0, x1, first, count;
    };
    std::vector<KeptPaint> keptPaints_;
    std::vector<RColor*> keptFills_;
    bool keepingPaints_ = false;
    int32_t rowStart_[17] = {};
    int32_t subRows_ = 0;
    int32_t rowWeight_ = 1;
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

} // namespace player
