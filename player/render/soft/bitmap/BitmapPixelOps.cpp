// The per-pixel colour operations of bitmap data (threshold, palette map,
// merge, channel copy), the colour bounds search, the hit tests and the
// comparison of two bitmaps.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "player/geometry/PixelOps.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/filters/FilterPixels.h"
#include "player/render/soft/surface/SurfaceLock.h"

namespace player {

namespace {

bool isPixelSurface(const BitmapSurface* s) {
    return s && s->hasPixels() && (s->format() == 1 || s->format() == 2) && s->width() > 0 && s->height() > 0;
}

// A source and destination rectangle pair, clipped, with both surfaces
// locked over their rectangles; walks them row by row.
class CopyWalk {
public:
    CopyWalk(BitmapSurface& source, BitmapSurface& destination, const SRECT& sourceRect, SPOINT destPoint)
        : from_(sourceRect), to_{destPoint.x, destPoint.x + (sourceRect.xmax - sourceRect.xmin), destPoint.y,
                                 destPoint.y + (sourceRect.ymax - sourceRect.ymin)} {
        if (sourceRect.isEmpty() || !clipCopyRects(source.width(), source.height(), destination, from_, to_))
            return;
        destinationLock_.emplace(destination, &to_, 1);
        if (!*destinationLock_) return;
        sourceLock_.emplace(source, &from_, 0);
        if (!*sourceLock_) return;
        ready_ = in_.attach(source) && out_.attach(destination);
    }
    explicit operator bool() const { return ready_; }
    // fn(source pixel, destination pixel reference) for every pair.
    template <typename F>
    void each(F fn) {
        const int32_t cols = from_.xmax - from_.xmin, rows = from_.ymax - from_.ymin;
        for (int32_t i = 0; i < rows; ++i) {
            const uint32_t* s = in_.row(from_.ymin + i) + from_.xmin;
            uint32_t* d = out_.row(to_.ymin + i) + to_.xmin;
            for (int32_t j = 0; j < cols; ++j) fn(s[j], d[j]);
        }
    }

private:
    SRECT from_, to_;
    std::optional<SurfaceLock> destinationLock_, sourceLock_;
    FilterRows in_, out_;
    bool ready_ = false;
};

bool compareByOperation(uint32_t a, uint32_t b, int32_t operation) {
    switch (operation) {
    case 0:
        return a < b;
    case 1:
        return a > b;
    case 2:
        return a == b;
    case 3:
        return a != b;
    case 4:
        return a <= b;
    case 5:
        return a >= b;
    default:
        return false;
    }
}

SRECT placedBounds(const BitmapDataCore& core, SPOINT at) {
    return SRECT{at.x, at.x + core.width(), at.y, at.y + core.height()};
}

// Whether any stored pixel of rect (bitmap coordinates) is ≥ limit.
bool anyPixelAtLeast(BitmapSurface& surface, const SRECT& rect, uint32_t limit) {
    SurfaceLock lock(surface, &rect, 0);
    FilterRows rows;
    if (!lock || !rows.attach(surface)) return false;
    for (int32_t y = rect.ymin; y < rect.ymax; ++y) {
        const uint32_t* row = rows.row(y);
        for (int32_t x = rect.xmin; x < rect.xmax; ++x)
            if (row[x] >= limit) return true;
    }
    return false;
}

} // namespace

uint32_t BitmapDataCore::threshold(BitmapDataCore& source, BitmapSurface* destination,
                                   const SRECT& sourceRect, SPOINT destPoint, uint32_t threshold,
                                   uint32_t colour, uint32_t mask, int32_t operation, bool copySource) {
    BitmapSurface* from = source.surface();
    if (!isPixelSurface(from) || !isPixelSurface(destination)) return 0;
    CopyWalk walk(*from, *destination, sourceRect, destPoint);
    if (!walk) return 0;
    threshold &= mask;
    uint32_t count = 0;
    walk.each([&](uint32_t p, uint32_t& q) {
        if (compareByOperation(p & mask, threshold, operation)) {
            q = colour;
            ++count;
        } else if (copySource) {
            q = p;
        }
    });
    return count;
}

void BitmapDataCore::paletteMap(BitmapDataCore& source, BitmapSurface* destination, const SRECT& sourceRect,
                                SPOINT destPoint, const uint32_t* red, const uint32_t* green,
                                const uint32_t* blue, const uint32_t* alpha) {
    BitmapSurface* from = source.surface();
    if (!isPixelSurface(from) || !isPixelSurface(destination)) return;
    CopyWalk walk(*from, *destination, sourceRect, destPoint);
    if (!walk) return;
    const bool transparentIn = from->format() == 2, opaqueOut = destination->format() == 1;
    walk.each([&](uint32_t p, uint32_t& q) {
        if (transparentIn) p = unpremultiplyPixel(p);
        const uint32_t r = red ? red[(p >> 16) & 0xFF] : p & 0xFF0000u;
        const uint32_t g = green ? green[(p >> 8) & 0xFF] : p & 0xFF00u;
        const uint32_t b = blue ? blue[p & 0xFF] : p & 0xFFu;
        const uint32_t a = alpha ? alpha[p >> 24] : p & 0xFF000000u;
        // A sum, not an OR: entries may carry into other bytes.
        const uint32_t s = r + g + b + a;
        q = opaqueOut ? s | 0xFF000000u : scalePixelByAlpha(s | 0xFF000000u, s >> 24);
    });
}

void BitmapDataCore::merge(BitmapDataCore& destination, BitmapSurface* source, const SRECT& sourceRect,
                           SPOINT destPoint, uint32_t redMultiplier, uint32_t greenMultiplier,
                           uint32_t blueMultiplier, uint32_t alphaMultiplier) {
    BitmapSurface* to = destination.surface();
    if (!isPixelSurface(source) || !isPixelSurface(to)) return;
    CopyWalk walk(*source, *to, sourceRect, destPoint);
    if (!walk) return;
    const bool transparentIn = source->format() == 2, transparentOut = to->format() == 2;
    auto mix = [](uint32_t s, uint32_t d, int32_t shift, uint32_t m) {
        const int64_t v =
            int64_t((s >> shift) & 0xFF) * int64_t(m) + int64_t((d >> shift) & 0xFF) * (256 - int64_t(m));
        return uint32_t((v >> 8) & 0xFF) << shift;
    };
    walk.each([&](uint32_t s, uint32_t& q) {
        if (transparentIn) s = unpremultiplyPixel(s);
        const uint32_t d = transparentOut ? unpremultiplyPixel(q) : q;
        const uint32_t channels = 0xFF000000u | mix(s, d, 16, redMultiplier) | mix(s, d, 8, greenMultiplier) |
                                  mix(s, d, 0, blueMultiplier);
        q = transparentOut ? scalePixelByAlpha(channels, mix(s, d, 24, alphaMultiplier) >> 24) : channels;
    });
}

void BitmapDataCore::copyChannel(BitmapDataCore& destination, BitmapSurface* source, const SRECT& sourceRect,
                                 SPOINT destPoint, int32_t sourceChannel, int32_t destChannel) {
    BitmapSurface* to = destination.surface();
    if (!isPixelSurface(source) || !isPixelSurface(to)) return;
    CopyWalk walk(*source, *to, sourceRect, destPoint);
    if (!walk) return;
    const bool transparentIn = source->format() == 2, opaqueOut = to->format() == 1;
    const int32_t from = channelShift(sourceChannel), into = channelShift(destChannel);
    walk.each([&](uint32_t s, uint32_t& q) {
        if (transparentIn) s = unpremultiplyPixel(s);
        const uint32_t t = from < 0 ? 0 : (s >> from) & 0xFF;
        uint32_t u = opaqueOut ? q : unpremultiplyPixel(q);
        if (into >= 0) u = (u & ~(0xFFu << into)) | t << into;
        q = opaqueOut ? u | 0xFF000000u : scalePixelByAlpha(u | 0xFF000000u, u >> 24);
    });
}

int32_t colorBoundsOfSurface(BitmapSurface* surface, const SRECT& rect, uint32_t mask, uint32_t colour,
                             SRECT& out, bool findColor) {
    out = SRECT{0, 0, 0, 0};
    if (!isPixelSurface(surface)) return 0;
    const SRECT area = filterRectOverlap(rect, filterSurfaceRect(*surface));
    if (!filterRectHasArea(area)) return 1;
    SurfaceLock lock(*surface, &area, 0);
    FilterRows rows;
    if (!lock || !rows.attach(*surface)) return 0;
    if (surface->format() == 1) {
        mask |= 0xFF000000u;
        colour |= 0xFF000000u;
    }
    // Coordinates relative to rect's corner.
    const int32_t ox = rect.xmin, oy = rect.ymin;
    const int32_t x0 = area.xmin - ox, x1 = area.xmax - ox, y0 = area.ymin - oy, y1 = area.ymax - oy;
    auto selected = [&](int32_t x, int32_t y) {
        return ((rows.row(y + oy)[x + ox] & mask) == colour) == findColor;
    };
    int32_t top = -1, left = 0;
    for (int32_t y = y0; y < y1 && top < 0; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (selected(x, y)) {
                top = y;
                left = x;
                break;
            }
    if (top < 0) return 1;
    int32_t bottom = top, right = left;
    bool found = false;
    for (int32_t y = y1 - 1; y >= top && !found; --y)
        for (int32_t x = x1 - 1; x >= x0; --x)
            if (selected(x, y)) {
                bottom = y;
                right = x;
                found = true;
                break;
            }
    const int32_t a = std::min(left, right), b = std::max(left, right);
    left = a;
    right = b;
    if (top != bottom) {
        auto columnHas = [&](int32_t x) {
            for (int32_t y = top; y <= bottom; ++y)
                if (selected(x, y)) return true;
            return false;
        };
        for (int32_t x = x0; x < left; ++x)
            if (columnHas(x)) {
                left = x;
                break;
            }
        for (int32_t x = x1 - 1; x > right; --x)
            if (columnHas(x)) {
                right = x;
                break;
            }
    }
    out = SRECT{left, right + 1, top, bottom + 1};
    return 1;
}

bool BitmapDataCore::getColorBoundsRect(uint32_t mask, uint32_t colour, bool findColor, SRECT& out) {
    return colorBoundsOfSurface(surface(), SRECT{0, width(), 0, height()}, mask, colour, out, findColor) == 1;
}

bool BitmapDataCore::hitTestPoint(uint32_t alphaThreshold, SPOINT firstPoint, SPOINT point) const {
    BitmapSurface* s = surface();
    if (!isPixelSurface(s)) return false;
    const int64_t dx = int64_t(point.x) - firstPoint.x, dy = int64_t(point.y) - firstPoint.y;
    if (dx < 0 || dy < 0 || dx > width() || dy > height()) return false;
    if (s->format() == 1) return true;
    return getPixel32(int32_t(dx), int32_t(dy)) > (alphaThreshold << 24);
}

bool BitmapDataCore::hitTestRect(uint32_t alphaThreshold, SPOINT firstPoint, const SRECT& rect) const {
    BitmapSurface* s = surface();
    if (!isPixelSurface(s)) return false;
    const SRECT hit = filterRectOverlap(placedBounds(*this, firstPoint), rect);
    if (!filterRectHasArea(hit)) return false;
    if (s->format() == 1) return true;
    return anyPixelAtLeast(*s, filterRectMoved(hit, -firstPoint.x, -firstPoint.y), alphaThreshold << 24);
}

bool BitmapDataCore::hitTestBitmap(uint32_t alphaThreshold, SPOINT firstPoint, const BitmapDataCore& other,
                                   uint32_t secondAlphaThreshold, SPOINT secondPoint) const {
    BitmapSurface* a = surface();
    BitmapSurface* b = other.surface();
    if (!isPixelSurface(a) || !isPixelSurface(b)) return false;
    const bool aTransparent = a->format() == 2, bTransparent = b->format() == 2;
    const SRECT boundsA = placedBounds(*this, firstPoint), boundsB = placedBounds(other, secondPoint);
    if (aTransparent && !bTransparent) return hitTestRect(alphaThreshold, firstPoint, boundsB);
    if (!aTransparent && bTransparent) return other.hitTestRect(secondAlphaThreshold, secondPoint, boundsA);
    if (!aTransparent) {
        // Edges included: bounds that only touch still hit.
        return boundsA.xmin <= boundsB.xmax && boundsB.xmin <= boundsA.xmax && boundsA.ymin <= boundsB.ymax &&
               boundsB.ymin <= boundsA.ymax;
    }
    const SRECT hit = filterRectOverlap(boundsA, boundsB);
    if (!filterRectHasArea(hit)) return false;
    const SRECT inA = filterRectMoved(hit, -firstPoint.x, -firstPoint.y);
    const SRECT inB = filterRectMoved(hit, -secondPoint.x, -secondPoint.y);
    SurfaceLock lockA(*a, &inA, 0);
    if (!lockA) return false;
    SurfaceLock lockB(*b, &inB, 0);
    FilterRows rowsA, rowsB;
    if (!lockB || !rowsA.attach(*a) || !rowsB.attach(*b)) return false;
    const uint32_t limitA = alphaThreshold << 24, limitB = secondAlphaThreshold << 24;
    for (int32_t y = 0; y < hit.ymax - hit.ymin; ++y) {
        const uint32_t* ra = rowsA.row(inA.ymin + y) + inA.xmin;
        const uint32_t* rb = rowsB.row(inB.ymin + y) + inB.xmin;
        for (int32_t x = 0; x < hit.xmax - hit.xmin; ++x)
            if (ra[x] >= limitA && rb[x] >= limitB) return true;
    }
    return false;
}

BitmapDataCore* BitmapDataCore::compare(const BitmapDataCore& other) const {
    BitmapSurface* mine = surface();
    BitmapSurface* theirs = other.surface();
    if (!isPixelSurface(mine) || !isPixelSurface(theirs)) return nullptr;
    if (width() != other.width() || height() != other.height()) return nullptr;
    SurfaceLock lockMine(*mine, nullptr, 0);
    if (!lockMine) return nullptr;
    SurfaceLock lockTheirs(*theirs, nullptr, 0);
    FilterRows rowsMine, rowsTheirs;
    if (!lockTheirs || !rowsMine.attach(*mine) || !rowsTheirs.attach(*theirs)) return nullptr;
    const bool opaqueMine = mine->format() == 1, opaqueTheirs = theirs->format() == 1;
    BitmapDataCore* result = nullptr;
    for (int32_t y = 0; y < height(); ++y)
        for (int32_t x = 0; x < width(); ++x) {
            uint32_t a = rowsTheirs.row(y)[x], b = rowsMine.row(y)[x];
            if (opaqueTheirs) a |= 0xFF000000u;
            if (opaqueMine) b |= 0xFF000000u;
            if (a == b) continue;
            if (!result) {
                result = new BitmapDataCore(player(), width(), height(), true, 0, false);
                if (!result->surface()) {
                    result->release(nullptr);
                    return nullptr;
                }
            }
            if (!opaqueTheirs) a = unpremultiplyPixel(a);
            if (!opaqueMine) b = unpremultiplyPixel(b);
            uint32_t difference;
            if ((b ^ a) & 0xFFFFFFu) {
                difference = 0xFF000000u;
                for (int32_t s = 0; s < 24; s += 8) difference |= (((b >> s) - (a >> s)) & 0xFF) << s;
            } else {
                difference = (((b >> 24) - (a >> 24)) & 0xFF) << 24 | 0xFFFFFFu;
            }
            result->setPixel32(x, y, difference);
        }
    return result;
}

} // namespace player
