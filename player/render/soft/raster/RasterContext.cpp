#include "player/render/soft/raster/RasterContext.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "player/foundation/ContentVersions.h"
#include "player/geometry/GeometryMath.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/raster/AaRow.h"
#include "player/render/soft/raster/BlockAllocator.h"
#include "player/render/soft/raster/DestinationRows.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/PaintStack.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RowCompositing.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/GpuSurfaceMirror.h"

namespace player {

namespace {

// Shared by every raster, so that a fill never takes another raster's
// stack for its own.
std::atomic<uint64_t> nextAloneGeneration{1};

// An activated edge starts cleared, as value-initialized. Cleared here with
// wide stores: the compiler's clearing of the record is a string store,
// which costs more than the rest of the edge's activation.
inline void clearActiveEdge(ActiveEdge* e) {
#if defined(__SSE2__)
    static_assert(sizeof(ActiveEdge) % 16 == 0 && alignof(ActiveEdge) % 16 == 0 &&
                  std::is_trivially_copyable_v<ActiveEdge>);
    auto* lines = reinterpret_cast<__m128i*>(e);
    for (size_t k = 0; k < sizeof(ActiveEdge) / 16; ++k) _mm_store_si128(lines + k, _mm_setzero_si128());
#else
    new (e) ActiveEdge();
#endif
}

bool seeThrough(const RColor* fill) {
    return fill->blend != 0 || fill->clipper != nullptr || fill->layers != nullptr;
}

} // namespace

RasterContext::RasterContext(CTGlobals* g, RenderHost* p) : globals(g) {
    player = p;
    stackPainter = paintStack;
    if (player && !player->rasterTablesReady()) initRasterTables(*player);
    backgroundFill = new RColor();
    backgroundEdges = new REdge[2];
    for (int32_t i = 0; i < 2; ++i) {
        backgroundEdges[i].rule = REdge::kRuleEvenOdd;
        backgroundEdges[i].fill1 = backgroundFill;
        backgroundEdges[i].direction = 0;
        backgroundEdges[i].isStraight = 1;
    }
    backgroundEdges[0].next = &backgroundEdges[1];
}

RasterContext::~RasterContext() {
    for (RasterContext*& band : bands) {
        if (!band) continue;
        band->rowBuckets = nullptr;
        delete band;
        band = nullptr;
    }
    std::free(rowBuckets);
    delete backgroundFill;
    delete[] backgroundEdges;
    clearEdges.clear();
    bitmapRectFills.clear();
    delete clearFill;
}

void RasterContext::useAllocators(RRunAllocator* runs, RActiveEdgeAllocator* edges, TempAlloc* temp) {
    runAllocator = runs;
    runSlots = runs ? Run::slotsFor(runs->aaFactor()) : 0;
    activeEdgeAllocator = edges;
    tempAllocator = temp;
    // Kept crossings name stacks of the allocator before.
    crossingsKept_ = false;
}

bool RasterContext::hasDestination() const {
    return surface != nullptr;
}

void RasterContext::setup(BitmapSurface* s, const SRECT* clipRect, int32_t factor) {
    if (factor) aaFactor = factor;
    contentVersion = player ? player->contentVersion() : 0;
    maxStack = contentVersion < contentversion::kDeepRasterStack ? 12 : 24;
    floatEdges = contentVersion >= contentversion::kFloatEdges;
    if (s) {
        surface = s;
        surfaceAux = s->auxValue();
        bottomUp = s->isBottomUp();
        surfaceHeight = s->height();
        const bool mirrored = s->gpuMirror() != nullptr;
        pixels = mirrored ? nullptr : s->pixels();
        rowBytes = mirrored ? 0 : s->rowBytes();
        xOffset = s->xOffset();
        format = s->format();
        if (format >= 0 && format <= 2) {
            storeRow = rasterTables().rowStore[format];
            loadRow = rasterTables().rowLoad[format];
        }
        const int32_t w = s->width(), h = s->height();
        bounds.xmin = w > 0 ? 0 : w;
        bounds.xmax = w > 0 ? w : 0;
        bounds.ymin = h > 0 ? 0 : h;
        bounds.ymax = h > 0 ? h : 0;
    } else {
        surface = nullptr;
        surfaceAux = 0;
        pixels = nullptr;
    }
    if (clipRect) SRECT::intersectionOf(bounds, bounds, *clipRect);
    clip = bounds;
    const bool emptyClip = clip.isEmpty() || clip.xmax <= clip.xmin || clip.ymax <= clip.ymin;
    if (emptyClip)
        clip = SRECT{0, 0, 0, -1};
    else
        clip.scaleBy(aaFactor);
    dirtyCount = 1;
    dirtyRects[0] = clip;
    rowCount = emptyClip ? 0 : std::max(clip.ymax - clip.ymin + 1, 0);
    target = RowTarget{};
    target.xOffset = xOffset;
    target.format = format;
    target.dither = dither;
    target.opaqueLoad = opaqueLoad;
    target.compositing = composite;
}

void RasterContext::setDirtyRects(const SRECT* rects, int32_t n) {
    dirtyCount = std::clamp(n, 0, kMaxDirty);
    for (int32_t i = 0; i < dirtyCount; ++i) {
        dirtyRects[i] = rects[i];
        dirtyRects[i].scaleBy(aaFactor);
    }
}

bool RasterContext::intersectsDirty(const SRECT& r) const {
    if (r.isEmpty()) return false;
    for (int32_t i = 0; i < dirtyCount; ++i) {
        const SRECT& d = dirtyRects[i];
        if (d.isEmpty()) continue;
        if (r.xmin <= d.xmax && r.xmax >= d.xmin && r.ymin <= d.ymax && r.ymax >= d.ymin) return true;
    }
    return false;
}

void RasterContext::reset() {
    if (rowCount > bucketCapacity) {
        auto* grown = static_cast<REdge**>(std::realloc(rowBuckets, size_t(rowCount) * sizeof(REdge*)));
        if (grown) {
            rowBuckets = grown;
            bucketCapacity = rowCount;
        } else {
            std::free(rowBuckets);
            rowBuckets = nullptr;
            bucketCapacity = 0;
        }
    }
    if (rowBuckets) std::memset(rowBuckets, 0, size_t(bucketCapacity) * sizeof(REdge*));
    activeEdges = lastActivated = nullptr;
    emptyStack();
    pixelRowOpen_ = false;
    edgeYMin = INT32_MAX;
    edgeYMax = 0;
    edgeXMin = INT32_MAX;
    edgeXMax = 0;
    edgeRowCrossings = 0;
    hasEdges = 0;
    shapeSequence = 0;
    fillsAdded = 0;
    nothingToPaint = 1;
    uploadTag = 0;
    std::fill_n(edgeKindCount, 3, 0);
    fastShift = 0;
    onlyFill_ = nullptr;
    otherFills_ = false;
    backgroundSides_ = 0;
    coverageFill = coverageBackground = nullptr;
    rectanglesStale = true;
    // The edges a kept row names are gone.
    crossingsKept_ = false;
}

REdge* RasterContext::bucket(int32_t row) const {
    return row >= 0 && row < bucketCapacity && rowBuckets ? rowBuckets[row] : nullptr;
}

void RasterContext::bucketEdges(REdge* edges, bool clearCopies, bool& abandoned) {
    if ((surface && surface->gpuMirror()) || !rowBuckets || bucketCapacity == 0) return;
    bool any = false;
    for (REdge* e = edges; e; e = e->next) {
        if (!e->fill1) {
            if (player) player->flagContentError();
            abandoned = true;
            break;
        }
        if (clearCopies) {
            e->fill1->clearBandCopies(1);
            if (e->fill2) e->fill2->clearBandCopies(1);
        }
        // A fill not added with a shape stacks by its order key alone.
        for (RColor* f : {e->fill1, e->fill2})
            if (f && uint32_t(f->stackKey >> 32) != f->orderKey) f->stackKey = uint64_t(f->orderKey) << 32;
        if (e->y1 > clip.ymax || e->y2 <= clip.ymin) continue;
        // Lists kept for the GPU hold horizontal and upward pieces; they have
        // no rows to convert here.
        if (e->y2 <= e->y1) continue;
        const int32_t row = std::max(int32_t(int64_t(e->y1) - clip.ymin), 0);
        if (row >= bucketCapacity) continue;
        edgeYMin = std::min(edgeYMin, e->y1);
        edgeYMax = std::max(edgeYMax, e->y2);
        edgeXMin = std::min({edgeXMin, e->x1, e->cx, e->x2});
        edgeXMax = std::max({edgeXMax, e->x1, e->cx, e->x2});
        edgeRowCrossings += int64_t(std::min(e->y2, clip.ymax)) - std::max(e->y1, clip.ymin);
        if (e->fill2)
            otherFills_ = true;
        else if (e == &backgroundEdges[0] || e == &backgroundEdges[1])
            backgroundSides_ |= uint8_t(e == backgroundEdges ? 1 : 2);
        else if (e->fill1 == backgroundFill || (onlyFill_ && onlyFill_ != e->fill1))
            otherFills_ = true;
        else
            onlyFill_ = e->fill1;
        e->rowNext = rowBuckets[row];
        rowBuckets[row] = e;
        any = true;
    }
    if (any) {
        hasEdges = 1;
        nothingToPaint = 0;
    }
}

void RasterContext::addShape(REdge* edges, RColor* fills, RColor* clipper, const LayerRecord* layerRecord) {
    if (surface && surface->gpuMirror()) return;
    if (fills) {
        bool allClear = true;
        for (RColor* f = fills; f && allClear; f = f->next)
            allClear = f->kind == RColor::kSolid && (f->color.a & 0xFF) == 0;
        if (allClear) return;
    }
    bool abandoned = false;
    bucketEdges(edges, fills == nullptr, abandoned);
    if (layerRecord)
        shapeSequence = int32_t(uint32_t(layerRecord->innermostId()) << 16 | (shapeSequence & 0xFFFF));
    for (RColor* f = fills; f; f = f->next) {
        f->orderKey = uint32_t(shapeSequence) | (f->orderKey & 0xFFFF);
        f->stackKey = uint64_t(f->orderKey) << 32 | ++fillsAdded;
        f->clipper = clipper;
        f->stackHint = nullptr;
        if (f->kind == RColor::kGlyphRun) opaqueLoad = 1;
        f->addedToShape();
        if (!layerRecord) {
            delete f->layers;
            f->layers = nullptr;
        } else {
            opaqueLoad = 1;
            // A fill painted every frame keeps its record: the copy
            // overwrites every level.
            if (!f->layers) f->layers = new LayerRecord();
            copyLayerRecord(*f->layers, *layerRecord, this);
            LayerRecord& own = *f->layers;
            if (own.innermostKind() != LayerRecord::kPlain && own.depth <= LayerRecord::kMaxLevels - 1) {
                own.ids[own.depth] = uint16_t(uint32_t(shapeSequence) >> 16);
                own.kinds[own.depth] = LayerRecord::kPlain;
                own.transforms[own.depth] = nullptr;
                own.shaders[own.depth] = nullptr;
                ++own.depth;
            }
            f->blend = 1;
        }
        f->clearBandCopies(0);
    }
    if (RColor::isFill(clipper)) clipper->clearBandCopies(1);
    target.opaqueLoad = opaqueLoad;
    shapeSequence = int32_t(uint32_t(shapeSequence) + 0x10000);
    (void)abandoned;
}

void RasterContext::nextShape(LayerRecord* layerRecord) {
    if (layerRecord && layerRecord->depth)
        layerRecord->ids[layerRecord->depth - 1] = uint16_t(uint32_t(shapeSequence) >> 16);
    shapeSequence = int32_t(uint32_t(shapeSequence) + 0x10000);
}

void RasterContext::unscalePoint(SPOINT& p) const {
    const int32_t shift = log2Factor(aaFactor);
    p.x >>= shift;
    p.y >>= shift;
}

void RasterContext::scalePoint(SPOINT& p) const {
    p.x = saturateToInt32(int64_t(p.x) * aaFactor);
    p.y = saturateToInt32(int64_t(p.y) * aaFactor);
}

void RasterContext::unscaleMatrix(const MATRIX& matrix, MATRIX& out) const {
    if (aaFactor == 1) {
        out = matrix;
        return;
    }
    MATRIX m = matrix;
    MATRIX s;
    if (player && player->usesFloatMatrices())
        s.setScaleFloat(1.0f / float(aaFactor), 1.0f / float(aaFactor));
    else
        s.setScale(0x10000 / aaFactor, 0x10000 / aaFactor);
    MATRIX::concat(m, s, out);
}

void RasterContext::setRow(int32_t y) {
    pixelRow = y;
    target.y = y;
    if (!pixels) {
        target.row = nullptr;
        return;
    }
    const int64_t stored = bottomUp ? int64_t(surfaceHeight) - 1 - y : y;
    target.row = pixels + stored * rowBytes;
    if (surface && surface->gpuMirror()) {
        const SRECT& lock = surface->lockRect();
        auto* row = reinterpret_cast<uint32_t*>(target.row);
        if (lock.xmax > lock.xmin) std::fill(row + lock.xmin, row + lock.xmax, 0u);
    }
}

// ---- Edge activation and stepping

void RasterContext::prepareStepper(ActiveEdge& e, const REdge& edge, int32_t a) const {
    e.yEnd = edge.y2;
    e.direction = edge.direction;
    e.rule = edge.rule;
    e.fill1 = edge.fill1 ? edge.fill1->forBand(const_cast<RasterContext*>(this)) : nullptr;
    e.fill2 = edge.fill2 ? edge.fill2->forBand(const_cast<RasterContext*>(this)) : nullptr;
    const bool precise = aaFactor == 1;
    const int64_t height = int64_t(edge.y2) - edge.y1;
    if (edge.isStraight) {
        if (floatEdges) {
            e.dxdy = float(int64_t(edge.x2) - edge.x1) / float(height);
            e.x1 = float(edge.x1);
            e.y1 = float(edge.y1);
            if (e.dxdy == 0) {
                e.stepper = 0;
                e.x = edge.x1;
            } else {
                e.stepper = 4;
                e.x = roundToInt32(e.x1 + e.dxdy * (float(a) - e.y1));
            }
        } else {
            e.dx = ((int64_t(edge.x2) - edge.x1) * 65536) / height;
            if (e.dx == 0) {
                e.stepper = 0;
                e.x = edge.x1;
            } else {
                e.stepper = 1;
                e.xAcc = int64_t(edge.x1) * 65536 + (int64_t(a) - edge.y1) * e.dx;
                e.x = saturateToInt32((e.xAcc + 0x8000) >> 16);
            }
        }
        return;
    }
    const int32_t n = int32_t(std::min<int64_t>(2 * height, 512));
    e.stepsLeft = n;
    const int64_t x1 = edge.x1, cx = edge.cx, x2 = edge.x2;
    const int64_t y1 = edge.y1, cy = edge.cy, y2 = edge.y2;
    if (floatEdges) {
        e.stepper = precise ? 6 : 5;
        const float r = kFloatReciprocals[size_t(n)];
        e.fdx = r * float(2 * (cx - x1));
        e.fddx = r * r * float(2 * (x1 - 2 * cx + x2));
        e.fdy = r * float(2 * (cy - y1));
        e.fddy = r * r * float(2 * (y1 - 2 * cy + y2));
        // The first difference carries half the second one, so that the
        // steps follow the curve to its end point.
        e.fdx += e.fddx / 2;
        e.fdy += e.fddy / 2;
        e.fx = float(x1);
        e.fy = float(y1);
        e.x = edge.x1;
    } else {
        e.stepper = precise ? 3 : 2;
        const int64_t c = kIntegerReciprocals[size_t(n)];
        e.dx = 2 * c * (cx - x1);
        e.dy = 2 * c * (cy - y1);
        const int64_t c2 = ((c * c + 0x800000) >> 23) & ~int64_t(1);
        e.ddx = c2 * (x1 - 2 * cx + x2);
        e.ddy = c2 * (y1 - 2 * cy + y2);
        e.dx += e.ddx / 2;
        e.dy += e.ddy / 2;
        e.xAcc = x1 * 65536;
        e.yAcc = y1 * 65536;
        e.x = edge.x1;
    }
    // The interpolating steppers depend on where each row's steps begin: a
    // band that takes the edge over at its first row steps it row by row
    // from where the whole paint would have activated it, so that bands
    // paint what one thread paints.
    const int32_t activation = std::max(edge.y1, clip.ymin);
    if ((e.stepper == 3 || e.stepper == 6) && a > activation) {
        step(e, activation);
        for (int32_t row = activation + 1; row <= a; ++row) step(e, row);
    } else {
        step(e, a);
    }
}

namespace {

// The float forward differences of a curve stepped until they reach
// subpixel row c or run out.
inline void advanceFloatCurve(ActiveEdge& e, float c) {
#if defined(__SSE2__)
    static_assert(offsetof(ActiveEdge, fx) % 16 == 0 &&
                  offsetof(ActiveEdge, fdy) == offsetof(ActiveEdge, fx) + 12);
    // Four steps taken ahead, side by side in one register each (x, y and
    // their first differences; every lane adds what the scalar steps add,
    // in the same order), and the last one the loop's test lets through
    // kept: how many steps a row takes follows the curve, and a branch on
    // it would mostly be mispredicted.
    __m128 v = _mm_load_ps(&e.fx);
    const __m128 dd = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&e.fddx)));
    const __m128 limit = _mm_set1_ps(c);
    int32_t left = e.stepsLeft;
    for (;;) {
        alignas(16) __m128 ahead[5];
        ahead[0] = v;
        for (int32_t k = 0; k < 4; ++k) {
            v = _mm_add_ps(v, _mm_shuffle_ps(v, dd, _MM_SHUFFLE(1, 0, 3, 2)));
            ahead[k + 1] = v;
        }
        // The y before each of the four steps.
        const __m128 lo = _mm_unpacklo_ps(ahead[0], ahead[1]), hi = _mm_unpacklo_ps(ahead[2], ahead[3]);
        const __m128 ys = _mm_movehl_ps(hi, lo);
        const __m128i counts = _mm_sub_epi32(_mm_set1_epi32(left), _mm_set_epi32(3, 2, 1, 0));
        const __m128 go = _mm_and_ps(_mm_cmplt_ps(ys, limit),
                                     _mm_castsi128_ps(_mm_cmpgt_epi32(counts, _mm_set1_epi32(-1))));
        // The steps taken: the tests passed before the first that fails.
        const uint32_t taken = std::min(uint32_t(std::countr_one(uint32_t(_mm_movemask_ps(go)))), 4u);
        left -= int32_t(taken);
        v = ahead[taken];
        if (taken < 4) break;
    }
    _mm_store_ps(&e.fx, v);
    e.stepsLeft = left;
#else
    // Stepped in locals and stored once: stores inside the loop would be
    // read back by the next step through the store buffer.
    float fx = e.fx, fy = e.fy, fdx = e.fdx, fdy = e.fdy;
    const float fddx = e.fddx, fddy = e.fddy;
    int32_t left = e.stepsLeft;
    while (fy < c && left >= 0) {
        fy += fdy;
        fx += fdx;
        fdx += fddx;
        fdy += fddy;
        --left;
    }
    e.fx = fx;
    e.fy = fy;
    e.fdx = fdx;
    e.fdy = fdy;
    e.stepsLeft = left;
#endif
}

} // namespace

inline void RasterContext::step(ActiveEdge& e, int32_t row) const {
    // Lines step inline; curves take the loop of their forward differences.
    const int32_t before = e.x;
    switch (e.stepper) {
    case 0:
        return;
    case 1:
        e.xAcc += e.dx;
        e.x = saturateToInt32((e.xAcc + 0x8000) >> 16);
        break;
    case 4:
        e.x = roundToInt32(e.x1 + e.dxdy * (float(row) - e.y1));
        break;
    case 5:
        // The float curve at anti-aliased factors, inline: most curves of
        // a paint take it.
        advanceFloatCurve(e, float(row));
        e.x = roundToInt32(e.fx);
        break;
    default:
        stepCurve(e, row);
        break;
    }
    // Without a branch: whether a step moves follows the picture.
    const_cast<RasterContext*>(this)->needsSort |= uint8_t(e.x != before);
}

void RasterContext::stepCurve(ActiveEdge& e, int32_t row) {
    switch (e.stepper) {
    case 2:
    case 3: {
        const int64_t target16 = int64_t(row) * 65536;
        const int64_t x0 = e.xAcc, y0 = e.yAcc;
        while (e.yAcc < target16 && e.stepsLeft >= 0) {
            e.yAcc += e.dy >> 8;
            e.xAcc += e.dx >> 8;
            e.dx += e.ddx;
            e.dy += e.ddy;
            --e.stepsLeft;
        }
        int64_t at = e.xAcc;
        if (e.stepper == 3 && e.yAcc != y0) {
            // Linear between the positions around the row, rounded to nearest.
            const __int128 num = __int128(e.xAcc - x0) * (target16 - y0);
            const int64_t den = e.yAcc - y0;
            __int128 q = num / den, rem = num % den;
            if (2 * (rem < 0 ? -rem : rem) >= (den < 0 ? -den : den)) q += ((num < 0) != (den < 0)) ? -1 : 1;
            at = x0 + int64_t(q);
        }
        e.x = saturateToInt32((at + 0x8000) >> 16);
        break;
    }
    case 5:
    case 6: {
        const float c = float(row);
        const float x0 = e.fx, y0 = e.fy;
        advanceFloatCurve(e, c);
        if (e.stepper == 6 && e.fy != y0)
            e.x = roundToInt32(e.fx + (c - e.fy) * (e.fx - x0) / (e.fy - y0));
        else
            e.x = roundToInt32(e.fx);
        break;
    }
    default:
        break;
    }
}

inline void RasterContext::linkLeftOf(ActiveEdge* e, ActiveEdge* at) {
    while (at->prev && at->prev->x > e->x) at = at->prev;
    e->next = at;
    e->prev = at->prev;
    if (at->prev)
        at->prev->next = e;
    else
        activeEdges = e;
    at->prev = e;
}

namespace {

// The first edge of a row's activations walks the sorted list from the head
// or from the edge activated last, whichever is nearer in x; an edge retired
// since is out of the list (its links cleared) and the head serves.
inline ActiveEdge* walkStart(const RasterContext& c, int32_t x) {
    ActiveEdge* head = c.activeEdges;
    ActiveEdge* last = c.lastActivated;
    if (!head || !last || (!last->prev && last != head)) return head;
    return std::abs(int64_t(last->x) - x) < int64_t(x) - head->x ? last : head;
}

} // namespace

void RasterContext::activateRow(int32_t limit) {
    const int32_t r = currentRow - clip.ymin;
    if (!activeEdgeAllocator) return;
    ActiveEdge* hint = nullptr;
    for (REdge* edge = bucket(r); edge; edge = edge->rowNext) {
        // The bucket's edges lie apart in memory: the next one is fetched
        // while this one is activated.
        __builtin_prefetch(edge->rowNext);
        if (edge->y2 <= limit) continue;
        auto* e = static_cast<ActiveEdge*>(activeEdgeAllocator->allocate());
        if (!e) break;
        clearActiveEdge(e);
        edgesMoved_ = true;
        prepareStepper(*e, *edge, limit);
        const bool aligned = edge->isStraight && edge->x1 == edge->x2 && edge->x1 % aaFactor == 0 &&
                             (edge->y1 % aaFactor == 0 || edge->y1 <= clip.ymin) &&
                             (edge->y2 % aaFactor == 0 || edge->y2 >= clip.ymax);
        e->kindIndex = !aligned ? 2 : (edge->fill1 && edge->fill1->kind == RColor::kMask) ? 0 : 1;
        ++edgeKindCount[e->kindIndex];
        ActiveEdge* at = hint ? hint : walkStart(*this, e->x);
        if (!at) {
            activeEdges = e;
        } else if (at->x <= e->x) {
            while (at->next && at->next->x <= e->x) at = at->next;
            e->prev = at;
            e->next = at->next;
            if (at->next) at->next->prev = e;
            at->next = e;
        } else {
            linkLeftOf(e, at);
        }
        hint = e;
    }
    if (hint) lastActivated = hint;
}

inline void RasterContext::settle(ActiveEdge* e) {
    ActiveEdge* at = e->prev;
    if (at && at->x > e->x) {
        edgesMoved_ = true;
        // Unlink, then move left past every edge with a larger x.
        at->next = e->next;
        if (e->next) e->next->prev = at;
        linkLeftOf(e, at);
    }
}

void RasterContext::sortActive() {
    if (!needsSort) return;
    needsSort = 0;
    if (!activeEdges) return;
    for (ActiveEdge* e = activeEdges->next; e;) {
        ActiveEdge* next = e->next;
        settle(e);
        e = next;
    }
}

void RasterContext::retire(ActiveEdge* e) {
    --edgeKindCount[e->kindIndex];
    edgesMoved_ = true;
    if (e->prev)
        e->prev->next = e->next;
    else
        activeEdges = e->next;
    if (e->next) e->next->prev = e->prev;
    e->next = e->prev = nullptr;
}

void RasterContext::scanRow() {
    const int32_t a = currentRow;
    ++subpixelRowsScanned;
    bool scan = true, replay = false;
    if (aaFactor == 1) {
        setRow(a);
    } else {
        if (!pixelRowOpen_) {
            // A new pixel row: the stacks of the rows before are kept until
            // there are many, or until their memory was handed back.
            if (runAllocator) {
                if (runAllocator->stacksHandedOut() > kStacksKept) runAllocator->rewindStacks();
                if (runAllocator->stackEpoch() != stackEpoch_) {
                    stackEpoch_ = runAllocator->stackEpoch();
                    // The stacks of the epoch before are gone.
                    for (ActiveEdge* e = activeEdges; e; e = e->next) e->lastStack = nullptr;
                    aloneGeneration_ = nextAloneGeneration.fetch_add(1, std::memory_order_relaxed);
                    crossingsKept_ = false;
                    if (++stackGeneration_ == 0) {
                        std::fill_n(stackStamps_, kStackBuckets, 0u);
                        stackGeneration_ = 1;
                    }
                }
            }
            pixelRowOpen_ = true;
            subRows_ = 0;
            rowWeight_ = 1;
            spanCount_ = 0;
        }
        // Without room for its spans the row is not recorded, but its edges
        // still step.
        const int32_t edges = edgeKindCount[0] + edgeKindCount[1] + edgeKindCount[2];
        scan =
            runAllocator && (rowWeight_ == 1 || spreadWeightedRow()) && subRows_ < 16 && reserveSpans(edges);
        recordRows_ = std::min(aaFactor, runSlots);
        if (scan) rowStart_[subRows_] = spanCount_;
        recording_ = scan;
        lastBoundary_ = clip.xmin;
        replay = scan && crossingsKept_ && !edgesMoved_ && replayRows;
        if (replay) {
            ++subpixelRowsReplayed;
            replayCrossings();
        } else {
            // This row's crossings are kept for the next rows.
            keepingCrossings_ = scan && replayRows && reserveCrossings(edges);
            crossingsKept_ = false;
            crossingCount_ = 0;
            edgesMoved_ = false;
        }
    }
    emptyStack();
    spanStart = clip.xmin;
    if (keepingCrossings_)
        scanEdges<true>(a, scan);
    else
        scanEdges<false>(a, scan && !replay);
    needsSort = 0;
    emptyStack();
    if (!replay) crossingsKept_ = keepingCrossings_;
    keepingCrossings_ = false;
    if (recording_) {
        spans_[spanCount_++] = {RowSpan::kEnd, 0, nullptr};
        ++subRows_;
        recording_ = false;
    }
}

bool RasterContext::repeatSubrow(int32_t rows) {
    // An edge that ended (or moved) while the first row was scanned has
    // set edgesMoved_: the rows after it differ.
    if (!replayRows || rows < 1 || !pixelRowOpen_ || subRows_ < 1 || rowWeight_ != 1 ||
        subRows_ + rows > 16 || recording_ || edgesMoved_)
        return false;
    const int32_t first = currentRow + 1, last = currentRow + rows;
    for (int32_t row = first; row <= last; ++row)
        if (bucket(row - clip.ymin)) return false;
    // Edges that never step keep their x, so every row crosses them where
    // the first did, with the same fills beside them.
    for (const ActiveEdge* e = activeEdges; e; e = e->next)
        if (e->stepper != 0 || e->yEnd <= last) return false;
    const int32_t start = rowStart_[subRows_ - 1], length = spanCount_ - start;
    // The one row recorded so far stands for the rows after it, where runs
    // record them all; else they are its copies.
    const bool weighted = subRows_ == 1 && rowWeight_ == 1 && 1 + rows <= recordRows_;
    if (!weighted && int64_t(spanCount_) + int64_t(length) * rows > spanCapacity_) return false;
    const bool replayed = crossingsKept_;
    if (weighted) {
        rowWeight_ = 1 + rows;
    } else {
        for (int32_t r = 0; r < rows; ++r) {
            rowStart_[subRows_++] = spanCount_;
            std::memcpy(spans_.get() + spanCount_, spans_.get() + start, size_t(length) * sizeof(RowSpan));
            spanCount_ += length;
        }
    }
    subpixelRowsScanned += rows;
    subpixelRowsRepeated += rows;
    if (replayed) subpixelRowsReplayed += rows;
    for (ActiveEdge* e = activeEdges; e;) {
        ActiveEdge* next = e->next;
        if (last + 1 >= e->yEnd) retire(e);
        e = next;
    }
    currentRow = last;
    return true;
}

void RasterContext::replayCrossings() {
    // Every crossing is written; the span count moves on past those that
    // end where the last one did (as flushRuns skips them), without a
    // branch that follows the picture.
    const int32_t xmax = clip.xmax;
    int32_t last = lastBoundary_, n = spanCount_;
    RowSpan* const spans = spans_.get();
    for (const Crossing *c = crossings_.get(), *end = c + crossingCount_; c < end; ++c) {
        const int32_t x1 = std::min(c->edge->x, xmax);
        spans[n] = {x1, c->flags, c->stack};
        const bool past = x1 > last;
        n += past;
        last = past ? x1 : last;
    }
    spanCount_ = n;
    lastBoundary_ = last;
}

bool RasterContext::reserveCrossings(int32_t edges) {
    if (edges > INT32_MAX / 4) return false;
    if (2 * edges <= crossingCapacity_) return true;
    const int32_t capacity = std::max(2 * edges, crossingCapacity_ * 2);
    std::unique_ptr<Crossing[]> grown(new (std::nothrow) Crossing[size_t(capacity)]);
    if (!grown) return false;
    crossings_ = std::move(grown);
    crossingCapacity_ = capacity;
    return true;
}

inline void RasterContext::keepCrossing(RunStack* stack, uint32_t flags) {
    if (crossingCount_ < crossingCapacity_)
        crossings_[crossingCount_++] = {crossingEdge_, stack, flags};
    else
        keepingCrossings_ = false;
}

inline void RasterContext::advance(ActiveEdge* e, int32_t row) {
    if (row + 1 < e->yEnd) {
        step(*e, row + 1);
        // The edges stepped so far stay in order, as sortActive would leave
        // them, so that the next row needs no pass of its own.
        settle(e);
    } else {
        retire(e);
    }
}

template <bool Keep>
void RasterContext::scanEdges(int32_t row, bool scan) {
    for (ActiveEdge* e = activeEdges; e;) {
        ActiveEdge* next = e->next;
        crossingEdge_ = e;
        if (scan) cross<Keep>(*e, e->x);
        advance(e, row);
        e = next;
    }
    crossingEdge_ = nullptr;
}

bool RasterContext::reserveSpans(int32_t edges) {
    // The row's spans and its end.
    return growSpans(int64_t(spanCount_) + 2 * int64_t(edges) + 2);
}

bool RasterContext::spreadWeightedRow() {
    // A row recorded after one that stood for several: that one becomes
    // its copies first, so that every row counts once again.
    const int32_t copies = rowWeight_ - 1, start = rowStart_[0], length = spanCount_ - start;
    if (subRows_ != 1 || !growSpans(int64_t(spanCount_) + int64_t(length) * copies)) return false;
    for (int32_t r = 0; r < copies; ++r) {
        rowStart_[subRows_++] = spanCount_;
        std::memcpy(spans_.get() + spanCount_, spans_.get() + start, size_t(length) * sizeof(RowSpan));
        spanCount_ += length;
    }
    rowWeight_ = 1;
    return true;
}

bool RasterContext::growSpans(int64_t wanted) {
    if (wanted <= spanCapacity_) return true;
    if (wanted > INT32_MAX / 2) return false;
    const int32_t capacity = int32_t(std::max<int64_t>(wanted, int64_t(spanCapacity_) * 2));
    std::unique_ptr<RowSpan[]> grown(new (std::nothrow) RowSpan[size_t(capacity)]);
    if (!grown) return false;
    if (spanCount_) std::memcpy(grown.get(), spans_.get(), size_t(spanCount_) * sizeof(RowSpan));
    spans_ = std::move(grown);
    spanCapacity_ = capacity;
    return true;
}

void RasterContext::scanRowAtPixel(bool paint, int32_t limit) {
    setRow(currentRow >> fastShift);
    emptyStack();
    spanStart = clip.xmin;
    for (ActiveEdge* e = activeEdges; e;) {
        ActiveEdge* next = e->next;
        if (paint) cross(*e, e->x);
        if (e->yEnd <= limit) retire(e);
        e = next;
    }
    emptyStack();
}

// ---- The fill stack

void RasterContext::emptyStack() {
    for (RColor* f = stackTop; f;) {
        RColor* next = f->stackNext;
        f->winding = 0;
        f->stackNext = f->stackPrev = nullptr;
        f = next;
    }
    stackTop = stackBottom = nullptr;
}

template <bool Keep>
inline void RasterContext::cross(ActiveEdge& e, int32_t x) {
    switch (e.rule) {
    case REdge::kRuleEvenOdd:
        toggle<Keep>(e.fill1, x);
        break;
    case REdge::kRuleWinding: {
        RColor* f = e.fill1;
        if (!f) break;
        if (f->winding == 0) {
            if (e.direction == 0) break;
            enter<Keep>(f, x);
            f->winding = e.direction;
        } else {
            const int32_t w = f->winding + e.direction;
            if (w == 0)
                leave<Keep>(f, x);
            else
                f->winding = w;
        }
        break;
    }
    default:
        toggle<Keep>(e.fill1, x);
        toggle<Keep>(e.fill2, x);
        break;
    }
}

template <bool Keep>
inline void RasterContext::toggle(RColor* fill, int32_t x) {
    if (!fill) return;
    if (fill->winding) {
        leave<Keep>(fill, x);
    } else {
        enter<Keep>(fill, x);
        fill->winding = 1;
    }
}

bool RasterContext::visibleInStack(const RColor* fill) const {
    for (const RColor* p = stackTop; p; p = p->stackNext) {
        if (p == fill) return true;
        if (!seeThrough(p)) return false;
    }
    return true;
}

template <bool Keep>
void RasterContext::enter(RColor* f, int32_t x) {
    if (!stackTop) {
        // Into the empty stack, the commonest entry of small shapes and
        // glyphs: what lies before is the background.
        flush<Keep>(x);
        f->stackPrev = f->stackNext = nullptr;
        stackTop = stackBottom = f;
        f->stackHint = nullptr;
        return;
    }
    if (stackBottom && stackBottom->stackKey >= f->stackKey) {
        bool visible = true;
        for (const RColor* p = stackTop; p && visible; p = p->stackNext) visible = seeThrough(p);
        if (visible) flush<Keep>(x);
        f->stackPrev = stackBottom;
        f->stackNext = nullptr;
        stackBottom->stackNext = f;
        stackBottom = f;
    } else {
        bool visible = true;
        RColor* passed = nullptr;
        for (RColor* p = stackTop; p && p->stackKey > f->stackKey; p = p->stackNext) {
            passed = p;
            if (!seeThrough(p)) {
                visible = false;
                break;
            }
        }
        RColor* hint = f->stackHint;
        const bool hintLinked = hint && (hint == stackTop || hint->stackPrev) && hint->stackKey > f->stackKey;
        RColor* after = hintLinked ? hint : passed;
        if (after)
            while (after->stackNext && after->stackNext->stackKey > f->stackKey) after = after->stackNext;
        if (visible) flush<Keep>(x);
        f->stackPrev = after;
        f->stackNext = after ? after->stackNext : stackTop;
        if (f->stackNext)
            f->stackNext->stackPrev = f;
        else
            stackBottom = f;
        if (after)
            after->stackNext = f;
        else
            stackTop = f;
    }
    f->stackHint = f->stackPrev;
}

template <bool Keep>
void RasterContext::leave(RColor* f, int32_t x) {
    if (f == stackTop && f == stackBottom) {
        // The only fill of the stack leaves it empty.
        flush<Keep>(x);
        stackTop = stackBottom = nullptr;
        f->stackNext = f->stackPrev = nullptr;
        f->winding = 0;
        return;
    }
    if (visibleInStack(f)) flush<Keep>(x);
    if (f->stackPrev)
        f->stackPrev->stackNext = f->stackNext;
    else
        stackTop = f->stackNext;
    if (f->stackNext)
        f->stackNext->stackPrev = f->stackPrev;
    else
        stackBottom = f->stackPrev;
    f->stackNext = f->stackPrev = nullptr;
    f->winding = 0;
}

inline bool RasterContext::clippedAway(const RColor* fill) const {
    if (!fill->clipper) return false;
    if (fill->kind == RColor::kMask) return true;
    for (const RColor* c = fill->clipper; RColor::isFill(c); c = c->clipper)
        if (c->winding == 0) return true;
    return false;
}

template <bool Keep>
[[gnu::always_inline]] inline void RasterContext::flush(int32_t x) {
    if (aaFactor == 1)
        flushPixels(x);
    else
        flushRuns<Keep>(x);
}

void RasterContext::flushPixels(int32_t x) {
    const int32_t x0 = std::max(spanStart >> fastShift, bounds.xmin);
    const int32_t x1 = std::min(x >> fastShift, bounds.xmax);
    spanStart = x;
    if (x0 >= x1 || !target.row) return;
    RColor* list[255];
    const int32_t cap = fastShift ? maxStack : 255;
    int32_t n = 0;
    for (RColor* p = stackTop; p; p = p->stackNext) {
        if (clippedAway(p)) continue;
        list[n < cap ? n++ : cap - 1] = p;
        if (p->blend == 0) break;
    }
    if (n == 0) return;
    if (keepingPaints_) {
        keptPaints_.push_back({x0, x1, int32_t(keptFills_.size()), n});
        keptFills_.insert(keptFills_.end(), list, list + n);
    }
    if (list[0]->blend != 0) {
        if (stackPainter) stackPainter(*this, x0, x1, list, n);
    } else {
        list[0]->paintRun(list[0], x0, x1, true);
    }
}

int32_t RasterContext::standingThrough(int32_t end, int32_t step) const {
    if (!replayRows || step < 1) return currentRow;
    int64_t last = int64_t(end) - 1;
    for (const ActiveEdge* e = activeEdges; e; e = e->next) {
        if (e->stepper != 0) return currentRow;
        // Every row of a step crosses the edge.
        last = std::min<int64_t>(last, int64_t(e->yEnd) - step);
    }
    if (last < int64_t(currentRow) + step) return currentRow;
    int64_t through = currentRow + (last - currentRow) / step * step;
    // A row through which an edge starts, and the rows after it, differ.
    const int64_t rows = std::min<int64_t>(through + step, end);
    for (int64_t row = int64_t(currentRow) + 1; row < rows; ++row) {
        if (bucket(int32_t(row - clip.ymin))) {
            through = currentRow + (row - currentRow - step) / step * step;
            break;
        }
    }
    return through > currentRow ? int32_t(through) : currentRow;
}

void RasterContext::repaintThrough(int32_t last, int32_t step) {
    for (int64_t row = int64_t(currentRow) + step; row <= last; row += step) {
        setRow(int32_t(row) >> fastShift);
        ++pixelRowsRepainted;
        if (!target.row) continue;
        for (const KeptPaint& k : keptPaints_) {
            RColor** list = keptFills_.data() + k.first;
            if (list[0]->blend != 0) {
                if (stackPainter) stackPainter(*this, k.x0, k.x1, list, k.count);
            } else {
                list[0]->paintRun(list[0], k.x0, k.x1, true);
            }
        }
    }
    retireEndingBy(int64_t(last) + step);
    currentRow = last;
}

void RasterContext::retireEndingBy(int64_t row) {
    for (ActiveEdge* e = activeEdges; e;) {
        ActiveEdge* next = e->next;
        if (e->yEnd <= row) retire(e);
        e = next;
    }
}

[[gnu::always_inline]] inline RunStack* RasterContext::takeStack() {
    RColor* fills[RunStack::kSlots];
    int32_t count = 0;
    uint8_t overflowed = 0;
    // The hash of the fills taken as they are walked (a folded stack's is
    // never looked up).
    uint64_t h = 0;
    const int32_t cap = maxStack;
    for (RColor* p = stackTop; p; p = p->stackNext) {
        if (p->clipper && clippedAway(p)) continue;
        if (count < cap) {
            fills[count++] = p;
        } else {
            fills[cap - 1] = p;
            overflowed = 1;
        }
        h = std::rotl(h, 23) ^ (uint64_t(uintptr_t(p)) >> 4);
        if (p->blend == 0) break;
    }
    if (count == 0) return nullptr;
    // A fill alone, the most common stack, keeps it itself.
    RColor* const alone = count == 1 ? fills[0] : nullptr;
    if (alone && alone->aloneGeneration == aloneGeneration_) return alone->aloneStack;
    // A deeper stack is mostly the one the crossed edge took in the row
    // before, which then needs no lookup.
    if (const RunStack* last = crossingEdge_ ? crossingEdge_->lastStack : nullptr;
        last && !overflowed && last->count == count) {
        int32_t i = 0;
        while (i < count && last->fills[i] == fills[i]) ++i;
        if (i == count) return const_cast<RunStack*>(last);
    }
    RunStack* const s = lookUpStack(fills, count, overflowed, h);
    // A folded stack is never shared, so never taken again this way.
    if (crossingEdge_) crossingEdge_->lastStack = overflowed ? nullptr : s;
    return s;
}

RunStack* RasterContext::lookUpStack(RColor* const* fills, int32_t count, uint8_t overflowed, uint64_t h) {
    RColor* const alone = count == 1 ? fills[0] : nullptr;
    const uint32_t hash = uint32_t(((h ^ uint64_t(count)) * 0x9E3779B97F4A7C15ull) >> 32);
    const uint32_t slot = hash & (kStackBuckets - 1);
    if (stackStamps_[slot] != stackGeneration_) {
        stackStamps_[slot] = stackGeneration_;
        stackBuckets_[slot] = nullptr;
    }
    if (!overflowed) {
        for (RunStack* s = stackBuckets_[slot]; s; s = s->hashNext) {
            if (s->hash != hash || s->count != count) continue;
            int32_t i = 0;
            while (i < count && s->fills[i] == fills[i]) ++i;
            if (i == count) return keepAlone(alone, s);
        }
    }
    return keepAlone(alone, makeStack(fills, count, overflowed, hash, slot));
}

inline RunStack* RasterContext::keepAlone(RColor* alone, RunStack* s) const {
    if (alone && s) {
        alone->aloneStack = s;
        alone->aloneGeneration = aloneGeneration_;
    }
    return s;
}

RunStack* RasterContext::makeStack(RColor* const* fills, int32_t count, uint8_t overflowed, uint32_t hash,
                                   uint32_t slot) {
    auto* s = static_cast<RunStack*>(runAllocator ? runAllocator->allocateStack() : nullptr);
    if (!s) {
        // A later row may find the memory; it takes its stacks itself.
        keepingCrossings_ = false;
        return nullptr;
    }
    // The flags of every fill walked, including those a deep stack folded
    // away.
    uint8_t hasNonSolid = 0, needsBlend = 0, hasLayerOrGlyph = 0, allSolid = 1;
    auto flag = [&](const RColor* p) {
        if (p->kind != RColor::kSolid) hasNonSolid = 1, allSolid = 0;
        if (p->kind == RColor::kGlyphRun || p->layers) hasLayerOrGlyph = hasNonSolid = 1;
        if (p->blend != 0) needsBlend = 1;
    };
    if (!overflowed) {
        for (int32_t i = 0; i < count; ++i) flag(fills[i]);
    } else {
        for (const RColor* p = stackTop; p; p = p->stackNext) {
            if (clippedAway(p)) continue;
            flag(p);
            if (p->blend == 0) break;
        }
    }
    s->hash = hash;
    s->count = count;
    s->hasNonSolid = hasNonSolid;
    s->needsBlend = needsBlend;
    s->hasLayerOrGlyph = hasLayerOrGlyph;
    s->overflowed = overflowed;
    const RColor* bottom = fills[count - 1];
    s->coversDestination =
        !hasLayerOrGlyph && bottom->kind == RColor::kSolid && (bottom->color.a & 0xFF) == 255;
    s->allSolid = allSolid;
    s->wayFree =
        uint8_t(count == 1 && !overflowed && !needsBlend && s->coversDestination && bottom->color.a == 255);
    const RasterContext* owner = bottom->raster;
    s->destinationConstant = bottom->kind == RColor::kClear || !owner || !owner->loadRow ||
                             owner->loadRow == fillRowOpaqueWhite || owner->loadRow == fillRowZero;
    for (int64_t& k : s->colourAt) k = RunStack::kNoColour;
    std::memcpy(s->fills, fills, size_t(count) * sizeof(RColor*));
    // A folded stack is never shared, so never looked up.
    s->hashNext = nullptr;
    if (!overflowed) {
        s->hashNext = stackBuckets_[slot];
        stackBuckets_[slot] = s;
    }
    return s;
}

template <bool Keep>
[[gnu::always_inline]] inline void RasterContext::flushRuns(int32_t x) {
    spanStart = x;
    const int32_t x1 = std::min(x, clip.xmax);
    // The last place is kept for the row's end.
    if (!Keep) {
        if (!recording_ || x1 <= lastBoundary_ || spanCount_ + 1 >= spanCapacity_) return;
        RunStack* stack = takeStack();
        uint32_t flags = 0;
        if (stack) std::memcpy(&flags, &stack->hasNonSolid, 4);
        spans_[spanCount_++] = {x1, flags, stack};
        lastBoundary_ = x1;
    } else {
        if (!recording_ || spanCount_ + 1 >= spanCapacity_) {
            keepingCrossings_ = false;
            return;
        }
        // Where the last span ends already no span is recorded, but the
        // stack is kept: the edges may cross apart in the rows after.
        RunStack* stack = takeStack();
        uint32_t flags = 0;
        if (stack) std::memcpy(&flags, &stack->hasNonSolid, 4);
        keepCrossing(stack, flags);
        if (x1 <= lastBoundary_) return;
        spans_[spanCount_++] = {x1, flags, stack};
        lastBoundary_ = x1;
    }
}

// ---- Coverage rows

namespace {

// A fill whose every sample shows its colour alone, painted by the solid
// painter: an opaque solid, not clipped, grouped or blended.
bool opaqueSolid(const RColor* f) {
    return f && f->kind == RColor::kSolid && f->color.a == 255 && f->blend == 0 && !f->clipper &&
           !f->layers && f->paintRun == solidPaintRun && f->data;
}

} // namespace

void RasterContext::chooseCoverageRows() {
    coverageFill = coverageBackground = nullptr;
    RColor* const f = onlyFill_;
    RColor* const b = backgroundFill;
    if (!coverageRows || aaFactor < 2 || aaFactor > 16 || log2Factor(aaFactor) == 0 ||
        (linearLight && aaFactor >= 8) || (format != 1 && format != 2) || otherFills_ || !f ||
        backgroundSides_ != 3 || !opaqueSolid(f) || !opaqueSolid(b) || f->stackKey <= b->stackKey)
        return;
    // The background's sides stand at the clip's, over all its rows: every
    // sample of the clip shows the background where the outline is not.
    const REdge& left = backgroundEdges[0];
    const REdge& right = backgroundEdges[1];
    for (const REdge* e : {&left, &right})
        if (!e->isStraight || e->fill1 != b || e->rule != REdge::kRuleEvenOdd || e->x1 != e->x2 ||
            e->y1 > clip.ymin || e->y2 < clip.ymax)
            return;
    if (left.x1 != clip.xmin || right.x1 != clip.xmax) return;
    coverageFill = f;
    coverageBackground = b;
}

inline void RasterContext::addCoverage(int32_t x0, int32_t x1, int32_t shift, int32_t& lo, int32_t& hi) {
    uint16_t* const cells = coverage_.get();
    const int32_t m = (1 << shift) - 1;
    const int32_t p0 = x0 >> shift, p1 = x1 >> shift;
    if (p0 == p1) {
        cells[p0] = uint16_t(cells[p0] + (x1 - x0));
    } else {
        cells[p0] = uint16_t(cells[p0] + (m + 1 - (x0 & m)));
        for (int32_t p = p0 + 1; p < p1; ++p) cells[p] = uint16_t(cells[p] + m + 1);
        cells[p1] = uint16_t(cells[p1] + (x1 & m));
    }
    lo = std::min(lo, p0);
    hi = std::max(hi, p1);
}

bool RasterContext::paintCoverageRows(int32_t end) {
    if (!coverageFill || !coverageBackground || !activeEdgeAllocator) return false;
    // The fills as this context's edges name them.
    RColor* const f = coverageFill->forBand(this);
    RColor* const b = coverageBackground->forBand(this);
    if (!opaqueSolid(f) || !opaqueSolid(b) || f == b) return false;
    const int32_t aa = aaFactor, s = log2Factor(aa);
    const int32_t samples = aa * aa;
    // Each pixel's colour by the samples the outline covers, summed as the
    // general scan sums a pixel's spans. Whole pixels it paints with the
    // fill's painter: where that colour is not the sum's, the general scan
    // paints.
    const LaneSum inside = opaqueColourLanes(f, 0, 0), outside = opaqueColourLanes(b, 0, 0);
    uint32_t colours[16 * 16 + 1];
    for (int32_t n = 0; n <= samples; ++n) {
        LaneSum sum;
        sum.add(inside, uint32_t(n));
        sum.add(outside, uint32_t(samples - n));
        colours[n] = sum.shiftedArgb(2 * s);
    }
    if (colours[samples] != (static_cast<const SolidSpan*>(f->data)->color | 0xFF000000u) ||
        colours[0] != (static_cast<const SolidSpan*>(b->data)->color | 0xFF000000u))
        return false;
    const int32_t firstPixel = clip.xmin >> s, width = (clip.xmax >> s) - firstPixel;
    if (width <= 0) return false;
    if (coverageCapacity_ < width + 1) {
        std::unique_ptr<uint16_t[]> cells(new (std::nothrow) uint16_t[size_t(width) + 1]());
        if (!cells) return false;
        coverage_ = std::move(cells);
        coverageCapacity_ = width + 1;
    }
    uint16_t* const cells = coverage_.get();
    const int32_t xmin = clip.xmin, xmax = clip.xmax;
    while (currentRow < end) {
        const int32_t rowStart = currentRow;
        int32_t lo = INT32_MAX, hi = -1;
        for (int32_t i = 0; i < aa; ++i) {
            if (i > 0) ++currentRow;
            activateRow(currentRow);
            sortActive();
            const int32_t row = currentRow;
            // The outline's inside state, as the fill stack keeps it for
            // its fill; the samples between where it enters and where it
            // leaves are inside, from the clip's left on and up to its
            // right (the background's sides).
            int32_t winding = 0;
            int32_t last = xmin;
            for (ActiveEdge* e = activeEdges; e;) {
                ActiveEdge* next = e->next;
                if (e->fill1 == f) {
                    const bool was = winding != 0;
                    if (e->rule == REdge::kRuleWinding)
                        winding += e->direction;
                    else
                        winding = winding == 0;
                    if (was != (winding != 0)) {
                        const int32_t x1 = std::min(e->x, xmax);
                        if (x1 > last) {
                            if (was) addCoverage(last - xmin, x1 - xmin, s, lo, hi);
                            last = x1;
                        }
                    }
                }
                advance(e, row);
                e = next;
            }
            needsSort = 0;
        }
        subpixelRowsScanned += aa;
        ++coverageRowsPainted;
        setRow(rowStart >> s);
        if (target.row) {
            uint32_t* const out = row32(target, firstPixel);
            if (hi < lo) {
                fillPixelWords(out, width, colours[0]);
            } else {
                const int32_t last = std::min(hi, width - 1);
                fillPixelWords(out, lo, colours[0]);
                for (int32_t p = lo; p <= last; ++p) out[p] = colours[cells[p]];
                fillPixelWords(out + last + 1, width - 1 - last, colours[0]);
            }
        }
        if (hi >= lo) std::fill(cells + lo, cells + hi + 1, uint16_t(0));
        ++currentRow;
    }
    return true;
}

// ---- The point test

bool RasterContext::pointInFill(REdge* edges, RColor* fills, SPOINT point) {
    bool crossed = false;
    for (REdge* e = edges; e; e = e->next) {
        if (!(e->y1 <= point.y && point.y < e->y2) || !e->fill1) continue;
        SCURVE curve;
        curve.set({e->x1, e->y1}, {e->cx, e->cy}, {e->x2, e->y2});
        curve.isLine = e->isStraight;
        const int32_t n = curve.crossings(point);
        for (int32_t i = 0; i < n; ++i) {
            crossed = true;
            if (e->rule == REdge::kRuleWinding) {
                e->fill1->winding += e->direction;
            } else {
                e->fill1->winding ^= 1;
                if (e->rule == REdge::kRuleTwoFills && e->fill2) e->fill2->winding ^= 1;
            }
        }
    }
    if (!crossed) return false;
    bool inside = false;
    for (RColor* f = fills; f; f = f->next) {
        inside |= f->winding != 0;
        f->winding = 0;
    }
    for (REdge* e = edges; e; e = e->next) {
        if (e->fill1) e->fill1->winding = 0;
        if (e->fill2) e->fill2->winding = 0;
    }
    return inside;
}

} // namespace player
