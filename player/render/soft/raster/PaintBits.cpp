#include "player/render/soft/raster/PaintBits.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "player/foundation/BackgroundJobCode.h"
#include "player/foundation/BackgroundThread.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/ThreadWaits.h"
#include "player/geometry/GeometryMath.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/raster/AaRow.h"
#include "player/render/soft/raster/BlockAllocator.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/PaintStack.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RowCompositing.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/GpuSurfaceMirror.h"
#include "player/render/soft/surface/HardwareTarget.h"
#include "player/telemetry/TelemetrySpan.h"

namespace player {

namespace {

// The multiples of n at or below and at or above v, in 64 bits and
// saturated to the int range.
int64_t floorTo64(int64_t v, int32_t n) {
    return (v / n - (v % n < 0)) * n;
}
int32_t floorTo(int32_t v, int32_t n) {
    return saturateToInt32(floorTo64(v, n));
}
int32_t ceilTo(int32_t v, int32_t n) {
    return saturateToInt32(-floorTo64(-int64_t(v), n));
}

void bandJob(void* data) {
    auto* band = static_cast<RasterContext*>(data);
    renderBand(*band, band->bandFirstRow, band->bandStart, band->bandEnd);
}

std::once_flag gRegisterJob;

// Every fill the buckets reach, with its clipper chain.
template <typename F>
void forEachFill(const RasterContext& context, F&& f) {
    for (int32_t row = 0; row < context.bucketCapacity; ++row) {
        for (REdge* e = context.rowBuckets[row]; e; e = e->rowNext) {
            for (RColor* fill : {e->fill1, e->fill2})
                for (RColor* c = fill; RColor::isFill(c); c = c->clipper) f(c);
        }
    }
}

void borrowAllocators(RasterContext& context, int32_t set) {
    if (!context.player) return;
    RRunAllocator* runs;
    TempAlloc* temp;
    RActiveEdgeAllocator* edges;
    context.player->bandAllocators(set, runs, temp, edges, context.aaFactor);
    context.useAllocators(runs, edges, temp);
}

void resetAllocators(RasterContext& context) {
    if (context.runAllocator) context.runAllocator->reset();
    if (context.activeEdgeAllocator) context.activeEdgeAllocator->reset();
    if (context.tempAllocator) context.tempAllocator->reset();
}

// Readies band for its rows of main's paint: main's paint state, with a fill
// stack, active edges and rows of its own.
void fillBand(RasterContext& band, const RasterContext& main) {
    static_cast<RasterPaintState&>(band) = main;
    band.target.row = nullptr;
    band.stackTop = band.stackBottom = nullptr;
    band.activeEdges = band.lastActivated = nullptr;
    band.endPixelRow();
    std::fill_n(band.edgeKindCount, 3, 0);
    band.fastShift = 0;
}

// The next row after currentRow with edges starting in it, or end.
int32_t nextBucketRow(const RasterContext& c, int32_t end) {
    for (int32_t row = c.currentRow + 1; row < end; ++row)
        if (c.bucket(row - c.clip.ymin)) return row;
    return end;
}

void zeroMirrorRows(RasterContext& c, int32_t fromRow, int32_t toRow) {
    if (!c.surface || !c.surface->gpuMirror()) return;
    const int32_t s = log2Factor(c.aaFactor);
    for (int32_t row = fromRow; row < toRow; row += c.aaFactor) c.setRow(row >> s);
}

} // namespace

void renderBand(RasterContext& c, int32_t firstRow, int32_t startRow, int32_t endRow) {
    c.needsSort = 1;
    // Stacks kept from another paint name fills as they were then.
    if (c.runAllocator) c.runAllocator->rewindStacks();
    for (int32_t row = firstRow; row < startRow; ++row) {
        c.currentRow = row;
        c.activateRow(startRow);
    }
    c.currentRow = startRow;
    const int32_t aa = c.aaFactor;
    if (aa > 1 && c.paintCoverageRows(endRow)) {
        // One opaque outline over the background: its samples are summed
        // straight from the crossings.
    } else if (aa == 1) {
        for (; c.currentRow < endRow; ++c.currentRow) {
            c.activateRow(c.currentRow);
            c.sortActive();
            // The rows after this one that cross the same edges take its
            // paint calls, without a scan.
            const int32_t last = c.standingThrough(endRow, 1);
            c.keepPaints(last > c.currentRow);
            c.scanRow();
            c.keepPaints(false);
            if (last > c.currentRow) c.repaintThrough(last, 1);
        }
    } else {
        const int32_t s = log2Factor(aa);
        while (c.currentRow < endRow) {
            c.activateRow(c.currentRow);
            if (aa <= 4 && c.edgeKindCount[2] == 0) {
                const int32_t o = floorTo(nextBucketRow(c, endRow), aa);
                if (c.currentRow < o) {
                    c.sortActive();
                    c.fastShift = s;
                    c.aaFactor = 1;
                    if (c.edgeKindCount[1] > 0) {
                        for (; c.currentRow < o; c.currentRow += aa) {
                            const int32_t last = c.standingThrough(o, aa);
                            c.keepPaints(last > c.currentRow);
                            c.scanRowAtPixel(true, c.currentRow + aa);
                            c.keepPaints(false);
                            if (last > c.currentRow) c.repaintThrough(last, aa);
                        }
                    } else {
                        c.scanRowAtPixel(false, o);
                        c.aaFactor = aa;
                        zeroMirrorRows(c, c.currentRow, o);
                        c.currentRow = o;
                    }
                    c.fastShift = 0;
                    c.aaFactor = aa;
                    continue;
                }
            }
            const int32_t rowStart = c.currentRow;
            // The pixel rows below that cross the same standing edges, as
            // the edges are before any ends.
            const int32_t last = c.standingThrough(endRow, aa);
            bool repeated = false;
            for (int32_t i = 0; i < aa; ++i) {
                c.sortActive();
                const int32_t recorded = c.recordedRows();
                c.scanRow();
                // Rows of edges that stand still (the sides of shapes placed
                // between subpixels) need scanning once a pixel row.
                if (i == 0 && c.recordedRows() == recorded + 1 && c.repeatSubrow(aa - 1)) {
                    repeated = true;
                    break;
                }
                if (i + 1 < aa) {
                    ++c.currentRow;
                    c.activateRow(c.currentRow);
                }
            }
            paintAaRow(c);
            if (repeated && last > rowStart) {
                // So do the pixel rows below while those edges stand: they
                // paint this row's spans again.
                for (int32_t row = rowStart + aa; row <= last; row += aa) {
                    c.currentRow = row;
                    c.reopenPixelRow();
                    paintAaRow(c);
                    ++c.pixelRowsRepainted;
                }
                c.retireEndingBy(int64_t(last) + aa);
                c.currentRow = last + aa - 1;
            }
            ++c.currentRow;
        }
    }
    c.activeEdges = c.lastActivated = nullptr;
}

// The edge rows (summed over the edges, in pixel rows) from which the paint
// splits into bands.
constexpr int64_t kBandedEdgeRows = 16384;

void paintBits(RasterContext& c) {
    if (!c.pixels) return;
    TelemetrySpan span(c.player ? c.player->telemetry() : nullptr, ".rend.paintbits");
    std::call_once(gRegisterJob, [] { setBackgroundJobRoutine(kJobPaintBand, bandJob); });
    borrowAllocators(c, 0);
    if (c.surface) c.surface->prepare();
    if (c.runAllocator) {
        c.runAllocator->allocateStack();
        c.runAllocator->rewind();
    }
    if (c.activeEdgeAllocator) {
        c.activeEdgeAllocator->allocate();
        c.activeEdgeAllocator->rewind();
    }
    if (c.composite) {
        c.loadRow = c.format >= 0 && c.format <= 2 ? rasterTables().rowLoad[c.format] : nullptr;
    } else if (c.surface && c.surface->gpuMirror()) {
        c.loadRow = fillRowZero;
        c.mirrorPaint = 0;
    } else {
        c.loadRow = fillRowOpaqueWhite;
    }
    c.target.compositing = c.composite;
    c.target.opaqueLoad = c.opaqueLoad;
    c.target.dither = c.dither;
    c.floatEdges = c.player && c.player->contentVersion() >= contentversion::kFloatEdges;
    // Level tables are shared by the bands: all of them exist before any
    // band starts and stay until the fills release their records.
    forEachFill(c, [](RColor* f) {
        if (f->layers) prepareLevelTables(*f->layers);
    });
    c.chooseCoverageRows();
    const int32_t n = c.aaFactor;
    const int32_t first = std::max(floorTo(c.edgeYMin, n), c.clip.ymin);
    const int32_t last = std::min(c.clip.ymax, ceilTo(c.edgeYMax, n));
    int32_t granted = 0;
    BackgroundThread* threads[RasterContext::kMaxBands] = {};
    if (last > first) {
        const int32_t width =
            (std::min(c.clip.xmax, ceilTo(c.edgeXMax, n)) - std::max(c.clip.xmin, floorTo(c.edgeXMin, n))) /
            n;
        const int32_t height = (last - first) / n;
        BackgroundThreadManager* pool = c.globals ? c.globals->backgroundThreads : nullptr;
        // Bands pay when the scan conversion is long enough to outweigh
        // waking the threads and copying the fills to them: measured here,
        // a whole 1024 x 768 stage of bitmaps and rectangles (some 6,000
        // edge rows) paints in a fifth of the time on one thread, and a
        // scene of some 37,000 edge rows in 2.5 times the time.
        const bool large = last - first >= 8 * cpuCount() && int64_t(width) * height > 5000 &&
                           c.edgeRowCrossings / n >= kBandedEdgeRows;
        // One band slot stays for the main thread's own copies (below).
        constexpr int32_t kWorkers = RasterContext::kMaxBands - 1;
        const int32_t wanted = c.forcedBands > 0 ? std::min(c.forcedBands, kWorkers) : kWorkers;
        if (pool && !pool->isDisabled() &&
            (c.forcedBands > 0 || (large && c.player && c.player->allowsThreadedRendering())))
            granted = pool->acquireIdle(wanted, threads, 1);
    }
    if (granted == 0) {
        if (last > first) renderBand(c, first, first, last);
    } else {
        const int32_t h = n * ((last - first) / (n * (granted + 1)));
        for (int32_t i = 0; i < granted; ++i) {
            if (!c.bands[i]) {
                c.bands[i] = new RasterContext(c.globals, c.player);
                c.bands[i]->bandIndex = i;
            }
            RasterContext& band = *c.bands[i];
            fillBand(band, c);
            band.bandFirstRow = first;
            band.bandStart = first + i * h;
            band.bandEnd = first + (i + 1) * h;
            borrowAllocators(band, i + 1);
            threads[i]->postJob(kJobPaintBand, &band);
        }
        // The main thread paints its rows through band copies of its own
        // too: the bands copy the shared fills while they paint, so no
        // thread may change a shared fill meanwhile (painting sets a
        // group's level and a fill's blend for the run it builds).
        c.bandIndex = granted;
        renderBand(c, first, first + granted * h, last);
        c.bandIndex = -1;
        for (int32_t i = 0; i < granted; ++i) threads[i]->waitIdle();
        // Band copies live in the bands' scratch memory, which goes now.
        forEachFill(c, [](RColor* f) { f->clearBandCopies(0); });
        for (int32_t i = 0; i < granted; ++i) resetAllocators(*c.bands[i]);
    }
    resetAllocators(c);
}

void RasterContext::paint() {
    if (clearFirst && paintCount == 0 && surface) surface->fillRect(&bounds, 0);
    ++paintCount;
    if (hasEdges && !nothingToPaint) paintBits(*this);
    reset();
    composite = 1;
}

SRECT RasterContext::paintPendingArea() {
    mirrorPaint = 1;
    const uint8_t savedComposite = composite;
    composite = 1;
    const int32_t n = aaFactor;
    SRECT rect{std::max(floorTo(edgeXMin, n), clip.xmin) / n, std::min(clip.xmax, ceilTo(edgeXMax, n)) / n,
               std::max(floorTo(edgeYMin, n), clip.ymin) / n, std::min(clip.ymax, ceilTo(edgeYMax, n)) / n};
    if (rect.xmin < rect.xmax && rect.ymin < rect.ymax) {
        if (surface->lock(&rect, 0)) {
            pixels = surface->pixels();
            rowBytes = surface->rowBytes();
            paintBits(*this);
            surface->unlock(0);
        }
    } else {
        rect.setEmpty();
    }
    composite = savedComposite;
    return rect;
}

void RasterContext::paintMirrored() {
    GpuSurfaceMirror* mirror = surface ? surface->gpuMirror() : nullptr;
    if (!hasEdges || !mirror) return;
    if (!nothingToPaint) {
        const SRECT rect = paintPendingArea();
        if (!rect.isEmpty()) mirror->uploadRect(0, rect, uploadTag, 1, 0, 0);
    }
    reset();
}

void RasterContext::flushToTarget(const void* layer) {
    HardwareTarget* target = surface ? surface->hardwareTarget() : nullptr;
    if (!hasEdges || !target) return;
    if (!nothingToPaint) {
        const SRECT rect = paintPendingArea();
        if (!rect.isEmpty()) target->uploadRect(rect, layer);
    }
    reset();
}

void RasterContext::setBackground(uint32_t rgb, bool transparent, const SRECT* clearRects, int32_t count) {
    composite = 0;
    RColor* f = backgroundFill;
    f->orderKey = 0;
    if (transparent || !f->resetSetUpSolid(this, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb))) {
        f->releasePaint();
        if (transparent) {
            f->setType(RColor::kClear);
        } else {
            if (f->kind == RColor::kClear) f->setType(f->savedKind);
            f->setSolid(nullptr, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255);
        }
        f->setup(this);
    }
    REdge* left = &backgroundEdges[0];
    REdge* right = &backgroundEdges[1];
    for (REdge* e : {left, right}) {
        e->y1 = clip.ymin;
        e->y2 = clip.ymax;
        e->fill1 = f;
        e->rule = REdge::kRuleEvenOdd;
        e->isStraight = 1;
    }
    left->x1 = left->cx = left->x2 = clip.xmin;
    right->x1 = right->cx = right->x2 = clip.xmax;
    left->cy = right->cy = int32_t((int64_t(clip.ymin) + clip.ymax) >> 1);
    left->next = right;
    right->next = nullptr;
    addShape(left, f, nullptr, nullptr);
    if (!transparent) addClearRects(clearRects, count);
}

namespace {

// Links the two sides of r (pixels, scaled to subpixels) in front of head,
// winding up the left and down the right, both filled by fill; answers the
// new head.
REdge* linkRectEdges(REdge* sides, const SRECT& r, int32_t aaFactor, RColor* fill, REdge* head) {
    for (int32_t side = 0; side < 2; ++side) {
        REdge& e = sides[side];
        e.x1 = e.cx = e.x2 = int32_t(int64_t(side ? r.xmax : r.xmin) * aaFactor);
        e.y1 = int32_t(int64_t(r.ymin) * aaFactor);
        e.y2 = int32_t(int64_t(r.ymax) * aaFactor);
        e.cy = int32_t((int64_t(e.y1) + e.y2) >> 1);
        e.rule = REdge::kRuleWinding;
        e.direction = side ? -1 : 1;
        e.isStraight = 1;
        e.fill1 = fill;
        e.next = head;
        head = &e;
    }
    return head;
}

} // namespace

void RasterContext::dropStaleRectangles() {
    if (!rectanglesStale) return;
    clearEdges.clear();
    bitmapRectFills.clear();
    bitmapRectEdges.clear();
    rectanglesStale = false;
}

void RasterContext::addClearRects(const SRECT* rects, int32_t n) {
    dropStaleRectangles();
    if (n <= 0 || !rects) return;
    if (!clearFill) {
        clearFill = new RColor();
        clearFill->setType(RColor::kClear);
        clearFill->orderKey = 0;
        clearFill->setup(this);
    }
    clearEdges.push_back(std::make_unique<REdge[]>(size_t(n) * 2));
    REdge* block = clearEdges.back().get();
    REdge* head = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const SRECT& r = rects[i];
        if (r.isEmpty() || r.xmax <= r.xmin || r.ymax <= r.ymin) continue;
        head = linkRectEdges(block + 2 * i, r, aaFactor, clearFill, head);
    }
    if (head) addShape(head, clearFill, nullptr, nullptr);
}

void RasterContext::addBitmapRects(const SRECT* rects, SBitmapCore* const* bitmaps, int32_t n) {
    dropStaleRectangles();
    if (n <= 0 || !rects || !bitmaps) {
        bitmapRectFills.clear();
        bitmapRectEdges.clear();
        return;
    }
    bitmapRectEdges.push_back(std::make_unique<REdge[]>(size_t(n) * 2));
    REdge* block = bitmapRectEdges.back().get();
    for (int32_t i = 0; i < n; ++i) {
        const SRECT& r = rects[i];
        SBitmapCore* bitmap = bitmaps[i];
        if (!bitmap || r.isEmpty() || r.xmax <= r.xmin || r.ymax <= r.ymin) continue;
        const int64_t w = int64_t(r.xmax) - r.xmin, h = int64_t(r.ymax) - r.ymin;
        const int64_t a = (int64_t(bitmap->width()) << 16) / w, d = (int64_t(bitmap->height()) << 16) / h;
        auto fixed = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        const MATRIX inverse =
            MATRIX::fixed(fixed(a), 0, 0, fixed(d), fixed(-a * r.xmin), fixed(-d * r.ymin));
        bitmapRectFills.push_back(std::make_unique<RColor>());
        RColor* fill = bitmapRectFills.back().get();
        fill->setBitmap(nullptr, bitmap, 0, MATRIX(), inverse);
        fill->orderKey = 0;
        // Stretched copies are never smoothed, whatever the context allows.
        const uint8_t flags = bitmapFlags;
        bitmapFlags = 0;
        fill->setup(this);
        bitmapFlags = flags;
        addShape(linkRectEdges(block + 2 * i, r, aaFactor, fill, nullptr), fill, nullptr, nullptr);
    }
}

void RasterContext::releaseBackground() {
    if (backgroundFill) backgroundFill->releasePaint();
    if (clearFill) clearFill->releasePaint();
}

} // namespace player
