#include "player/render/soft/bitmap/PixelCopy.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "gc/GC.h"
#include "player/foundation/BackgroundJobCode.h"
#include "player/foundation/BackgroundThread.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/BitmapCache.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/bitmap/SurfaceCacheItem.h"
#include "player/render/soft/raster/ColorTransformTable.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RowKernels.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/GpuSurfaceMirror.h"
#include "player/render/soft/surface/SurfaceLock.h"

namespace player {

namespace {

constexpr int32_t kMaxCopyBands = 15;

// Four pixels as words, or as eight 16-bit lanes.
typedef uint32_t Words4 __attribute__((vector_size(16)));
typedef uint16_t Lanes16 __attribute__((vector_size(16)));
constexpr int64_t kBandedArea = 65536;
// Creation flag of surfaces whose GPU mirror takes every copy.
constexpr uint32_t kMirrorTakesCopies = 0x4000;

int32_t bytesPerPixelOf(int32_t format) {
    return format == 0 ? 2 : 4;
}

// The half-open overlap of two rectangles; false when nothing is left.
bool intersectHalfOpen(SRECT& r, const SRECT& bounds) {
    if (r.isEmpty()) return false;
    r.xmin = std::max(r.xmin, bounds.xmin);
    r.xmax = std::min(r.xmax, bounds.xmax);
    r.ymin = std::max(r.ymin, bounds.ymin);
    r.ymax = std::min(r.ymax, bounds.ymax);
    return r.xmin < r.xmax && r.ymin < r.ymax;
}

bool overlaps(const SRECT& a, const SRECT& b) {
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

SRECT rectAt(const SRECT& size, int32_t x, int32_t y) {
    return SRECT{x, int32_t(int64_t(x) + size.xmax - size.xmin), y,
                 int32_t(int64_t(y) + size.ymax - size.ymin)};
}

// Each edge of target moves by the cut of the same edge from reference to
// cut (all three of one size: a translation of each edge).
void moveByCut(SRECT& target, const SRECT& reference, const SRECT& cut) {
    target.xmin += cut.xmin - reference.xmin;
    target.xmax += cut.xmax - reference.xmax;
    target.ymin += cut.ymin - reference.ymin;
    target.ymax += cut.ymax - reference.ymax;
}

// Rows of pixels to read: top-down addressing of a locked surface or store,
// or a snapshot of them.
struct RowSource {
    const uint8_t* first = nullptr;
    int64_t stride = 0;
    const uint8_t* row(int32_t i) const { return first + stride * i; }
};

// What every band of one copy shares.
struct CopyPlan {
    RowSource source;
    RowSource alpha;
    int32_t alphaFormat = 2;
    bool useAlpha = false;
    uint8_t* dst = nullptr;
    int64_t dstStride = 0;
    int32_t dstFormat = 2;
    int32_t srcFormat = 2;
    bool plainCopy = false;
    int32_t width = 0;
    int32_t destX = 0, destY = 0;
};

// The record of one copy band (job kind 4): its rows of the plan.
struct CopyBandJob {
    const CopyPlan* plan;
    int32_t firstRow;
    int32_t endRow;
};

// An exact row copy of source and destination rows that never overlap,
// sixteen words a step.
void copyWords(uint32_t* dst, const uint32_t* src, int32_t n) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Words4 a, b, c, d;
        std::memcpy(&a, src + i, 16);
        std::memcpy(&b, src + i + 4, 16);
        std::memcpy(&c, src + i + 8, 16);
        std::memcpy(&d, src + i + 12, 16);
        std::memcpy(dst + i, &a, 16);
        std::memcpy(dst + i + 4, &b, 16);
        std::memcpy(dst + i + 8, &c, 16);
        std::memcpy(dst + i + 12, &d, 16);
    }
    for (; i < n; ++i) dst[i] = src[i];
}

// Every channel × alpha >> 8 (255 keeps the pixel, 0 clears it), two
// channels per multiply: no lane's product reaches 2^16.
inline uint32_t scaleByAlpha(uint32_t v, uint32_t a) {
    const uint32_t scaled =
        (((v & 0x00FF00FFu) * a >> 8) & 0x00FF00FFu) | (((v >> 8) & 0x00FF00FFu) * a & 0xFF00FF00u);
    return a == 255 ? v : scaled;
}

// scaleByAlpha of count pixels by the alpha bytes of alpha words, four a
// step in 16-bit lanes.
void scaleRowByAlphaWords(uint32_t* row, const uint32_t* alpha, int32_t count) {
    int32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        Words4 v, a;
        std::memcpy(&v, row + x, 16);
        std::memcpy(&a, alpha + x, 16);
        const Words4 a32 = a >> 24;
        // Each pixel's alpha in both 16-bit halves of its word.
        const Words4 spread = a32 | (a32 << 16);
        Lanes16 lanes, weights;
        std::memcpy(&lanes, &v, 16);
        std::memcpy(&weights, &spread, 16);
        const Lanes16 even = ((lanes & 0xFF) * weights) >> 8;
        const Lanes16 odd = ((lanes >> 8) * weights) & 0xFF00;
        const Lanes16 scaled16 = even | odd;
        Words4 scaled;
        std::memcpy(&scaled, &scaled16, 16);
        const Words4 keep = a32 == 255;
        const Words4 out = (scaled & ~keep) | (v & keep);
        std::memcpy(row + x, &out, 16);
    }
    for (; x < count; ++x) row[x] = scaleByAlpha(row[x], alpha[x] >> 24);
}

void copyRows(const CopyPlan& p, int32_t firstRow, int32_t endRow) {
    if (p.dstFormat < 0 || p.dstFormat > 2 || p.srcFormat < 0 || p.srcFormat > 2) return;
    if (!p.useAlpha) {
        const RowConverter convert = copyRowTable[p.dstFormat][p.srcFormat];
        for (int32_t i = firstRow; i < endRow; ++i) {
            void* dst = p.dst + p.dstStride * i;
            const void* src = p.source.row(i);
            if (p.plainCopy)
                copyWords(static_cast<uint32_t*>(dst), static_cast<const uint32_t*>(src), p.width);
            else
                convert(RowCopyJob{dst, src, p.width, p.destY + i, p.destX});
        }
        return;
    }
    std::vector<uint32_t> scratch(size_t(p.width) + 1);
    const RowConverter widen = copyRowTable[2][p.srcFormat];
    const RowConverter blend = copyRowTable[p.dstFormat][2];
    for (int32_t i = firstRow; i < endRow; ++i) {
        const void* src = p.source.row(i);
        if (p.srcFormat == 2)
            std::memcpy(scratch.data(), src, size_t(p.width) * 4);
        else
            widen(RowCopyJob{scratch.data(), src, p.width, 0, 0});
        // Each pixel by the alpha of the matching alpha-bitmap pixel (opaque
        // and 16-bit alpha bitmaps keep every pixel).
        if (p.alphaFormat == 2)
            scaleRowByAlphaWords(scratch.data(), reinterpret_cast<const uint32_t*>(p.alpha.row(i)), p.width);
        blend(RowCopyJob{p.dst + p.dstStride * i, scratch.data(), p.width, p.destY + i, p.destX});
    }
}

void runCopyBand(void* record) {
    const auto* job = static_cast<const CopyBandJob*>(record);
    copyRows(*job->plan, job->firstRow, job->endRow);
}

// The colour transform of one band (job kind 3).
struct TransformBandJob {
    uint8_t* first;
    int64_t stride;
    int32_t format;
    int32_t width;
    int32_t firstRow;
    int32_t endRow;
    ColorTransform transform;
};

void transformRows(const TransformBandJob& job) {
    const ColorTransform& ct = job.transform;
    const bool alphaScale = ct.rMul == 256 && ct.gMul == 256 && ct.bMul == 256 && ct.aAdd == 0 &&
                            ct.rAdd == 0 && ct.gAdd == 0 && ct.bAdd == 0;
    if (alphaScale) {
        // Every channel of the premultiplied pixel by the alpha multiplier.
        const uint32_t m = uint32_t(std::clamp<int32_t>(ct.aMul, 0, 256));
        const uint32_t opaque = job.format == 1 ? 0xFF000000u : 0;
        for (int32_t i = job.firstRow; i < job.endRow; ++i) {
            auto* row = reinterpret_cast<uint32_t*>(job.first + job.stride * i);
            int32_t x = 0;
            for (; x + 4 <= job.width; x += 4) {
                Lanes16 lanes;
                std::memcpy(&lanes, row + x, 16);
                const Lanes16 even = ((lanes & 0xFF) * uint16_t(m)) >> 8;
                const Lanes16 odd = ((lanes >> 8) * uint16_t(m)) & 0xFF00;
                Words4 out;
                const Lanes16 scaled = even | odd;
                std::memcpy(&out, &scaled, 16);
                out |= opaque;
                std::memcpy(row + x, &out, 16);
            }
            for (; x < job.width; ++x) {
                const uint32_t v = row[x];
                row[x] = (((v & 0x00FF00FFu) * m >> 8) & 0x00FF00FFu) |
                         (((v >> 8) & 0x00FF00FFu) * m & 0xFF00FF00u) | opaque;
            }
        }
        return;
    }
    ColorTransformTable table;
    // An opaque surface keeps alpha 0xFF: only its colour is transformed.
    table.mode = job.format == 1 ? ColorTransformTable::kColorOnly : ColorTransformTable::kGeneral;
    buildChannelTable(ct.rMul, ct.rAdd, table.red);
    buildChannelTable(ct.gMul, ct.gAdd, table.green);
    buildChannelTable(ct.bMul, ct.bAdd, table.blue);
    buildChannelTable(ct.aMul, ct.aAdd, table.alpha);
    if (int64_t(job.width) > 0x1FFFFFFF) HXgc::GC::abortObjectTooLarge();
    WidePixel wide[kMaxRun];
    for (int32_t i = job.firstRow; i < job.endRow; ++i) {
        auto* row = reinterpret_cast<uint32_t*>(job.first + job.stride * i);
        for (int32_t x0 = 0; x0 < job.width; x0 += kMaxRun) {
            const int32_t n = std::min(kMaxRun, job.width - x0);
            for (int32_t k = 0; k < n; ++k) wide[k] = WidePixel::fromArgb(row[x0 + k]);
            applyColorTransformTable(table, wide, n);
            for (int32_t k = 0; k < n; ++k)
                row[x0 + k] = job.format == 1 ? wide[k].toArgb() | 0xFF000000u : wide[k].toArgb();
        }
    }
}

void runTransformBand(void* record) {
    transformRows(*static_cast<const TransformBandJob*>(record));
}

void registerCopyJobs() {
    static std::once_flag once;
    std::call_once(once, [] {
        setBackgroundJobRoutine(kJobCopyPixelsBand, &runCopyBand);
        setBackgroundJobRoutine(kJobColorTransformBand, &runTransformBand);
    });
}

// Reserves the band threads of an operation of rows × width pixels: none
// for a small area, a player that forbids threads or a missing pool.
int32_t reserveBands(const BandRequest& request, CTGlobals* globals, int64_t area,
                     BackgroundThread** threads) {
    BackgroundThreadManager* pool = globals ? globals->backgroundThreads : nullptr;
    if (!pool || pool->isDisabled()) return 0;
    int32_t wanted = kMaxCopyBands;
    if (request.forcedBands > 0) {
        wanted = std::min(request.forcedBands, kMaxCopyBands);
    } else if (area <= kBandedArea || !request.player || !request.player->allowsThreadedRendering()) {
        return 0;
    }
    return pool->acquireIdle(wanted, threads, 0);
}

// Runs rows 0..rows−1 of an operation in bands: the reserved threads take
// the first bands of rows / (c + 1) rows each, the caller the rest.
template <typename Job, typename MakeJob, typename RunRows>
void runInBands(BackgroundThread** threads, int32_t count, int32_t rows, int32_t jobCode, MakeJob makeJob,
                RunRows runRows) {
    Job jobs[kMaxCopyBands];
    const int32_t bandRows = rows / (count + 1);
    if (bandRows == 0) {
        // Too few rows to share: the threads were reserved and must be
        // given work before they can be waited for.
        for (int32_t i = 0; i < count; ++i) {
            jobs[i] = makeJob(0, 0);
            threads[i]->postJob(jobCode, &jobs[i]);
        }
        runRows(0, rows);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            jobs[i] = makeJob(i * bandRows, (i + 1) * bandRows);
            threads[i]->postJob(jobCode, &jobs[i]);
        }
        runRows(count * bandRows, rows);
    }
    for (int32_t i = 0; i < count; ++i) threads[i]->waitIdle();
}

// A copy of rect's rows from first (stride apart), packed top-down.
struct Snapshot {
    std::vector<uint8_t> bytes;
    RowSource take(const uint8_t* first, int64_t stride, int32_t rows, size_t rowBytes) {
        bytes.resize(rowBytes * size_t(rows));
        for (int32_t i = 0; i < rows; ++i)
            std::memcpy(bytes.data() + rowBytes * size_t(i), first + stride * i, rowBytes);
        return RowSource{bytes.data(), int64_t(rowBytes)};
    }
};

} // namespace

// ---- Copy sources

CopySource::CopySource(BitmapSurface* s) : surface(s) {
    if (s) {
        width = s->width();
        height = s->height();
        format = s->format();
    }
}

CopySource::CopySource(SBitmapCore* s, int32_t mode) : store(s) {
    if (!s) return;
    s->lockBits(mode);
    width = s->width();
    height = s->height();
    format = s->format() == kBitmapArgb32 ? (s->hasAlpha() ? 2 : 1) : s->format() == kBitmap1555 ? 0 : 2;
}

CopySource::~CopySource() {
    if (store) store->unlockBits();
}

const uint8_t* CopySource::address(const SRECT& rect, int64_t& stride) const {
    stride = 0;
    if (surface) return pixelAddress(*surface, rect, stride);
    if (store) {
        int32_t rowBytes = 0;
        const uint8_t* p = storePixelAddress(*store, rect, rowBytes);
        stride = rowBytes;
        return p;
    }
    return nullptr;
}

// ---- Addresses

uint8_t* pixelAddress(BitmapSurface& surface, const SRECT& rect, int64_t& stride) {
    return pixelAddress(surface, SPOINT{rect.xmin, rect.ymin}, stride);
}

uint8_t* pixelAddress(BitmapSurface& surface, SPOINT point, int64_t& stride) {
    uint8_t* pixels = surface.pixels();
    stride = surface.rowBytes();
    if (!pixels) return nullptr;
    const int64_t bpp = bytesPerPixelOf(surface.format());
    if (surface.isBottomUp()) {
        // Stored rows run upwards: row y is stored (height − 1 − y) rows in.
        stride = -stride;
        return pixels + surface.rowBytes() * int64_t(surface.height() - 1) + stride * point.y + bpp * point.x;
    }
    return pixels + stride * point.y + bpp * point.x;
}

uint8_t* storePixelAddress(SBitmapCore& store, const SRECT& rect, int32_t& rowBytes) {
    rowBytes = store.rowBytes();
    uint8_t* data = store.data() ? store.data() : store.bits();
    if (!data) {
        store.ensureDecoded();
        data = store.data() ? store.data() : store.bits();
        rowBytes = store.rowBytes();
    }
    if (!data) return nullptr;
    const int64_t bpp = store.format() == kBitmap1555 ? 2 : 4;
    return data + int64_t(rowBytes) * rect.ymin + bpp * rect.xmin;
}

int32_t gpuHandledCopy(void*, BitmapSurface*, const SRECT&) {
    return 0;
}

int32_t gpuHandledFill(void*, BitmapSurface*) {
    return 0;
}

// ---- Clipping

bool clipCopyRects(int32_t sourceWidth, int32_t sourceHeight, const BitmapSurface& destination,
                   SRECT& sourceRect, SRECT& destRect) {
    SRECT s = sourceRect;
    if (!intersectHalfOpen(s, SRECT{0, sourceWidth, 0, sourceHeight})) return false;
    SRECT d = destRect;
    if (d.isEmpty()) return false;
    d.mapEdges(sourceRect, s);
    const SRECT movedDest = d;
    if (!intersectHalfOpen(d, SRECT{0, destination.width(), 0, destination.height()})) return false;
    s.mapEdges(movedDest, d);
    if (s.isEmpty() || s.xmax - s.xmin != d.xmax - d.xmin || s.ymax - s.ymin != d.ymax - d.ymin ||
        s.xmax <= s.xmin || s.ymax <= s.ymin)
        return false;
    sourceRect = s;
    destRect = d;
    return true;
}

// ---- Copies

void copyPixelsCore(const CopySource& source, BitmapSurface& destination, const SRECT& sourceRectIn,
                    SPOINT destPoint, BitmapSurface* alphaSurface, const SPOINT* alphaPoint, bool copyFlag,
                    SRECT* changed, const BandRequest& bands) {
    if (changed) changed->setEmpty();
    GpuSurfaceMirror* mirror = destination.gpuMirror();
    const bool mirrorTakes = mirror && (destination.flags() & kMirrorTakesCopies);
    if (mirrorTakes) copyFlag = true;
    const bool useAlpha = alphaSurface && alphaPoint && alphaSurface->hasPixels();
    if (sourceRectIn.isEmpty() || sourceRectIn.xmax <= sourceRectIn.xmin ||
        sourceRectIn.ymax <= sourceRectIn.ymin)
        return;
    SRECT sourceRect = sourceRectIn;
    SRECT destRect = rectAt(sourceRect, destPoint.x, destPoint.y);
    if (!clipCopyRects(source.width, source.height, destination, sourceRect, destRect)) return;
    SRECT alphaRect;
    if (useAlpha) {
        alphaRect = rectAt(sourceRectIn, alphaPoint->x, alphaPoint->y);
        moveByCut(alphaRect, sourceRectIn, sourceRect);
        SRECT cut = alphaRect;
        if (!intersectHalfOpen(cut, SRECT{0, alphaSurface->width(), 0, alphaSurface->height()})) return;
        // The source and destination lose what the alpha bitmap lacks.
        moveByCut(destRect, alphaRect, cut);
        moveByCut(sourceRect, alphaRect, cut);
        alphaRect = cut;
    }
    if (changed) *changed = destRect;

    // A failed lock ends the copy; what was locked is unlocked on return.
    std::optional<SurfaceLock> sourceLock, alphaLock;
    if (source.surface && !sourceLock.emplace(*source.surface, &sourceRect, 0)) return;
    SurfaceLock destLock(destination, &destRect, 1);
    if (!destLock) return;
    if (useAlpha && !alphaLock.emplace(*alphaSurface, &alphaRect, 0)) return;

    CopyPlan plan;
    plan.width = destRect.xmax - destRect.xmin;
    const int32_t rows = destRect.ymax - destRect.ymin;
    plan.destX = destRect.xmin;
    plan.destY = destRect.ymin;
    plan.dstFormat = destination.format();
    plan.srcFormat = source.format;
    plan.useAlpha = useAlpha;
    plan.plainCopy = !useAlpha && copyFlag && source.format == 2 && plan.dstFormat == 2;
    plan.dst = pixelAddress(destination, destRect, plan.dstStride);
    plan.source.first = source.address(sourceRect, plan.source.stride);
    if (!plan.dst || !plan.source.first) return;
    Snapshot sourceCopy, alphaCopy;
    // A source or alpha bitmap that overlaps the destination in the same
    // surface is read from a copy, so no band reads rows another writes.
    if (source.surface == &destination && overlaps(sourceRect, destRect))
        plan.source = sourceCopy.take(plan.source.first, plan.source.stride, rows,
                                      size_t(plan.width) * size_t(bytesPerPixelOf(source.format)));
    if (useAlpha) {
        plan.alphaFormat = alphaSurface->format();
        plan.alpha.first = pixelAddress(*alphaSurface, alphaRect, plan.alpha.stride);
        if (!plan.alpha.first) return;
        if (alphaSurface == &destination && overlaps(alphaRect, destRect))
            plan.alpha = alphaCopy.take(plan.alpha.first, plan.alpha.stride, rows,
                                        size_t(plan.width) * size_t(bytesPerPixelOf(plan.alphaFormat)));
    }

    BackgroundThread* threads[kMaxCopyBands];
    const int32_t count = reserveBands(bands, destination.globals(), int64_t(plan.width) * rows, threads);
    if (count == 0) {
        copyRows(plan, 0, rows);
    } else {
        registerCopyJobs();
        runInBands<CopyBandJob>(
            threads, count, rows, kJobCopyPixelsBand,
            [&](int32_t a, int32_t b) {
                return CopyBandJob{&plan, a, b};
            },
            [&](int32_t a, int32_t b) { copyRows(plan, a, b); });
    }
    if (mirrorTakes) {
        int64_t stride = 0;
        uint8_t* base = pixelAddress(destination, SPOINT{0, 0}, stride);
        mirror->uploadRect(0, destRect, plan.dst - base, copyFlag ? 0 : 1, 0, 0);
    }
}

// ---- Colour transforms

void colorTransformRect(BitmapSurface& surface, const SRECT& rectIn, const ColorTransform& transform,
                        const BandRequest& bands) {
    if (transform.flags == 0 || !surface.hasPixels()) return;
    const int32_t format = surface.format();
    if (format != 1 && format != 2) return;
    SRECT rect = rectIn;
    if (!intersectHalfOpen(rect, SRECT{0, surface.width(), 0, surface.height()})) return;
    SurfaceLock lock(surface, &rect, 1);
    if (!lock) return;
    TransformBandJob whole{};
    whole.first = pixelAddress(surface, rect, whole.stride);
    if (!whole.first) return;
    whole.format = format;
    whole.width = rect.xmax - rect.xmin;
    whole.transform = transform;
    const int32_t rows = rect.ymax - rect.ymin;
    BackgroundThread* threads[kMaxCopyBands];
    const int32_t count = reserveBands(bands, surface.globals(), int64_t(whole.width) * rows, threads);
    auto band = [&](int32_t a, int32_t b) {
        TransformBandJob job = whole;
        job.firstRow = a;
        job.endRow = b;
        return job;
    };
    if (count == 0) {
        transformRows(band(0, rows));
    } else {
        registerCopyJobs();
        runInBands<TransformBandJob>(threads, count, rows, kJobColorTransformBand, band,
                                     [&](int32_t a, int32_t b) { transformRows(band(a, b)); });
    }
}

// ---- Scrolling

void scrollSurface(BitmapSurface& surface, int32_t dx, int32_t dy, int32_t height, int32_t width) {
    width = std::min(width, surface.width());
    height = std::min(height, surface.height());
    if (width <= 0 || height <= 0) return;
    if (int64_t(dx) >= width || int64_t(dx) <= -int64_t(width) || int64_t(dy) >= height ||
        int64_t(dy) <= -int64_t(height) || (dx == 0 && dy == 0))
        return;
    SurfaceLock lock(surface, nullptr, 1);
    if (!lock) return;
    int64_t stride = 0;
    uint8_t* base = pixelAddress(surface, SPOINT{0, 0}, stride);
    if (!base) return;
    const int64_t bpp = bytesPerPixelOf(surface.format());
    const int32_t columns = width - std::abs(dx);
    const int32_t srcX = dx < 0 ? -dx : 0, dstX = dx > 0 ? dx : 0;
    const size_t bytes = size_t(columns) * size_t(bpp);
    // Rows move away from the direction of travel first, so that each row
    // is read before the move overwrites it.
    auto moveRow = [&](int32_t y) {
        std::memmove(base + stride * (y + dy) + bpp * dstX, base + stride * y + bpp * srcX, bytes);
    };
    if (dy > 0) {
        for (int32_t y = height - 1 - dy; y >= 0; --y) moveRow(y);
    } else {
        for (int32_t y = -dy; y < height; ++y) moveRow(y);
    }
    if (GpuSurfaceMirror* mirror = surface.gpuMirror())
        mirror->uploadRect(0, SRECT{0, width, 0, height}, 0, 1, 0, 0);
}

// ---- Cached surfaces

int32_t drawCachedSurface(const CachedSurfaceState& cache, RasterContext& context, const SRECT& clip,
                          bool gpuFirst, const ColorTransform& transform) {
    const int32_t q = context.aaFactor > 0 ? context.aaFactor : 1;
    auto touch = [](BitmapSurface* s) {
        if (auto* item = dynamic_cast<BitmapCacheItem*>(s ? s->attachment() : nullptr)) item->touch();
    };
    if (gpuFirst && cache.gpu) {
        if (!cache.surface) return 1;
        touch(cache.surface);
        return cache.gpu->drawCachedSurface(cache.surface, transform, q);
    }
    const bool gpu = cache.gpu != nullptr;
    const int32_t x = gpu ? cache.gpuX : cache.x, y = gpu ? cache.gpuY : cache.y;
    const int32_t w = (gpu ? cache.gpuWidth : cache.width) / q,
                  h = (gpu ? cache.gpuHeight : cache.height) / q;
    SRECT dest{x, x + w, y, y + h};
    if (!intersectHalfOpen(dest, clip)) return 1;
    if (gpu) {
        if (cache.surface) {
            cache.gpu->drawCachedSurface(cache.surface, ColorTransform{}, q);
            cache.gpu->flush();
            touch(cache.surface);
        }
        return 1;
    }
    BitmapSurface* cached = cache.hasFilters && cache.filteredSurface ? cache.filteredSurface : cache.surface;
    if (!cached || !context.surface) return 1;
    touch(cached);
    const CopySource source(cached);
    const SRECT sourceRect{dest.xmin - x, dest.xmax - x, dest.ymin - y, dest.ymax - y};
    copyPixelsCore(source, *context.surface, sourceRect, SPOINT{dest.xmin, dest.ymin}, nullptr, nullptr,
                   false, nullptr, BandRequest{context.player, 0});
    return 1;
}

void halveBitmap32(const uint8_t* source, int64_t sourceStride, int32_t pixelFormat, uint8_t* destination,
                   int64_t destinationStride, const SRECT& rect) {
    if (pixelFormat != 5 || !source || !destination) return;
    for (int32_t y = rect.ymin; y < rect.ymax; ++y) {
        const uint8_t* top = source + int64_t(2 * y) * sourceStride;
        const uint8_t* bottom = top + sourceStride;
        uint8_t* out = destination + int64_t(y) * destinationStride;
        for (int32_t x = rect.xmin; x < rect.xmax; ++x) {
            const int64_t s = int64_t(8) * x;
            for (int c = 0; c < 4; ++c)
                out[4 * x + c] =
                    uint8_t((top[s + c] + top[s + 4 + c] + bottom[s + c] + bottom[s + 4 + c]) / 4);
        }
    }
}

} // namespace player
