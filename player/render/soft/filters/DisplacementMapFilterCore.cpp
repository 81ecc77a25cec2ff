#include "player/render/soft/filters/DisplacementMapFilterCore.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "player/foundation/ContentVersions.h"
#include "player/geometry/PixelOps.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/filters/FilterPixels.h"
#include "player/render/soft/surface/SurfaceLock.h"

namespace player {

namespace {

// trunc(v) of a growth or a scale, saturated into 32 bits (NaN gives 0).
int64_t displaceTrunc(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483647.0) return -2147483647;
    return int64_t(std::trunc(v));
}

// The growth of colour mode along one axis.
int64_t displaceGrowth(float scale, double s, int32_t range) {
    return std::llabs(displaceTrunc(double(scale) * s * range / 256.0));
}

int32_t saturate32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX));
}

// Copies from of source (replacing) to the same rectangle moved by offset.
void displaceCopy(BitmapSurface& source, BitmapSurface& destination, const SRECT& to, int32_t dx,
                  int32_t dy) {
    if (!filterRectHasArea(to)) return;
    const CopySource from(&source);
    copyPixelsCore(from, destination, filterRectMoved(to, -dx, -dy), SPOINT{to.xmin, to.ymin}, nullptr,
                   nullptr, true, nullptr);
}

// The up to four parts of area outside hole.
int32_t displaceOutside(const SRECT& area, const SRECT& hole, SRECT parts[4]) {
    const SRECT inside = filterRectOverlap(area, hole);
    if (!filterRectHasArea(inside)) {
        parts[0] = area;
        return filterRectHasArea(area) ? 1 : 0;
    }
    const SRECT all[4] = {
        {area.xmin, area.xmax, area.ymin, inside.ymin},
        {area.xmin, area.xmax, inside.ymax, area.ymax},
        {area.xmin, inside.xmin, inside.ymin, inside.ymax},
        {inside.xmax, area.xmax, inside.ymin, inside.ymax},
    };
    int32_t n = 0;
    for (const SRECT& r : all)
        if (filterRectHasArea(r)) parts[n++] = r;
    return n;
}

} // namespace

DisplacementMapFilterCore::~DisplacementMapFilterCore() {
    setMapBitmap(nullptr);
    mapPointX = mapPointY = componentX = componentY = 0;
    scaleX = scaleY = 0;
    mode = 0;
    color = fillColor = 0;
}

void DisplacementMapFilterCore::setMapBitmap(BitmapDataCore* map) {
    if (map) map->addRef(nullptr);
    if (mapBitmap_) mapBitmap_->release(nullptr);
    mapBitmap_ = map;
    mapRangeValid = 0;
}

const char* DisplacementMapFilterCore::modeName() const {
    static const char* const kNames[4] = {"wrap", "clamp", "ignore", "color"};
    return mode >= 0 && mode < 4 ? kNames[mode] : "unknown";
}

void DisplacementMapFilterCore::scanMapRange() const {
    mapRangeX = mapRangeY = 0;
    BitmapSurface* map = mapBitmap_ ? mapBitmap_->surface() : nullptr;
    if (map && map->hasPixels() && (map->format() == 1 || map->format() == 2)) {
        SurfaceLock lock(*map, nullptr, 0);
        FilterRows rows;
        if (lock && rows.attach(*map)) {
            const int32_t sx = channelShift(componentX), sy = channelShift(componentY);
            const bool transparent = map->format() == 2;
            int32_t rx = 0, ry = 0;
            for (int32_t y = 0; y < rows.height; ++y) {
                const uint32_t* row = rows.row(y);
                for (int32_t x = 0; x < rows.width; ++x) {
                    const uint32_t p = transparent ? unpremultiplyPixel(row[x]) : row[x];
                    if (sx >= 0) rx = std::max(rx, std::abs(int32_t((p >> sx) & 0xFF) - 128));
                    if (sy >= 0) ry = std::max(ry, std::abs(int32_t((p >> sy) & 0xFF) - 128));
                }
            }
            mapRangeX = rx;
            mapRangeY = ry;
        }
    }
    mapRangeValid = 1;
}

void DisplacementMapFilterCore::generateRect(const SRECT& boundsRect, const SRECT& in, SRECT& out,
                                             int32_t multiplier, const FilterScale& scale) const {
    if (mode != kDisplaceColor && in == boundsRect) {
        out = in;
        return;
    }
    if (!mapRangeValid) scanMapRange();
    const int64_t gx = int64_t(multiplier) * displaceGrowth(scaleX, scale.x, mapRangeX);
    const int64_t gy = int64_t(multiplier) * displaceGrowth(scaleY, scale.y, mapRangeY);
    out = SRECT{saturate32(in.xmin - gx), saturate32(in.xmax + gx), saturate32(in.ymin - gy),
                saturate32(in.ymax + gy)};
    if (mode != kDisplaceColor) {
        const SRECT cut = filterRectOverlap(out, boundsRect);
        out = filterRectHasArea(cut) ? cut : SRECT{};
    }
}

int32_t DisplacementMapFilterCore::apply(BitmapSurface* source, const SRECT& srcRect,
                                         BitmapSurface* destination, const SRECT& dstRect,
                                         const SRECT& boundsRect, const FilterScale& scale) {
    if (!source || !destination) return 0;
    RenderHost* host = filterHostOf(*destination);
    BitmapSurface* map = nullptr;
    if (mapBitmap_) {
        mapBitmap_->ensureOwnPixels();
        const int64_t mw = displaceTrunc(scale.x * mapBitmap_->width() + 0.99);
        const int64_t mh = displaceTrunc(scale.y * mapBitmap_->height() + 0.99);
        if (mw != mapBitmap_->width() || mh != mapBitmap_->height())
            map = mw > 0 && mh > 0 ? mapBitmap_->scaledCopy(int32_t(mw), int32_t(mh), 4) : nullptr;
        else
            map = mapBitmap_->surface();
    }
    if (!mapRangeValid) scanMapRange();
    const int32_t gx = mode == kDisplaceColor ? saturate32(displaceGrowth(scaleX, scale.x, mapRangeX)) : 0;
    const int32_t gy = mode == kDisplaceColor ? saturate32(displaceGrowth(scaleY, scale.y, mapRangeY)) : 0;
    SRECT O;
    generateRect(boundsRect, srcRect, O, 1, scale);
    if (O.isEmpty()) O = srcRect;
    fillColor = scalePixelByAlpha(color, color >> 24);
    const SRECT D = filterRectMoved(dstRect, gx, gy);
    const int32_t gl = srcRect.xmin - O.xmin, gt = srcRect.ymin - O.ymin;
    // Source positions plus (ox, oy) are destination positions.
    const int32_t ox = D.xmin + gl - srcRect.xmin, oy = D.ymin + gt - srcRect.ymin;
    const SRECT Sb = filterRectMoved(boundsRect, ox, oy);
    std::unique_ptr<BitmapSurface> copy;
    BitmapSurface* input = source;
    if (source == destination && host &&
        host->contentVersion() >= contentversion::kPremultipliedLegacyColours) {
        copy.reset(host->createSurface(source->width(), source->height(), source->format(),
                                       RenderHost::kCreateCpuPixels));
        if (!copy) return 0;
        const CopySource from(source);
        copyPixelsCore(from, *copy, filterSurfaceRect(*source), SPOINT{0, 0}, nullptr, nullptr, true,
                       nullptr);
        input = copy.get();
    }
    const SRECT Dc = filterRectOverlap(D, filterSurfaceRect(*destination));
    if (!filterRectHasArea(Dc)) return 1;
    {
        SurfaceLock fillLock(*destination, &Dc, 1);
        if (!fillLock) return 0;
        SRECT parts[4];
        const int32_t n = displaceOutside(Dc, Sb, parts);
        for (int32_t i = 0; i < n; ++i) destination->fillRect(&parts[i], fillColor);
    }
    const SRECT inputInDest = filterRectMoved(filterSurfaceRect(*input), ox, oy);
    if (!map) {
        displaceCopy(*input, *destination, filterRectOverlap(filterRectMoved(srcRect, ox, oy), Dc), ox, oy);
        return 1;
    }
    const int64_t mx = displaceTrunc(double(mapPointX) * scale.x),
                  my = displaceTrunc(double(mapPointY) * scale.y);
    const SRECT Mr{saturate32(mx + ox), saturate32(mx + ox + map->width()), saturate32(my + oy),
                   saturate32(my + oy + map->height())};
    // Outside the map the source shows unchanged.
    SRECT parts[4];
    const int32_t n = displaceOutside(Dc, Mr, parts);
    for (int32_t i = 0; i < n; ++i)
        displaceCopy(*input, *destination, filterRectOverlap(filterRectOverlap(parts[i], Sb), inputInDest),
                     ox, oy);
    const SRECT B = filterRectOverlap(Mr, Dc);
    if (!filterRectHasArea(B)) return 1;
    const SRECT S = filterRectMoved(B, -ox, -oy);
    const SRECT M = filterRectMoved(B, -Mr.xmin, -Mr.ymin);
    SurfaceLock inputLock(*input, nullptr, 0);
    if (!inputLock) return 0;
    SurfaceLock outputLock(*destination, &B, 1);
    if (!outputLock) return 0;
    SurfaceLock mapLock(*map, &M, 0);
    if (!mapLock) return 0;
    FilterBands bands{host, 0, 0};
    runFilterBands(*this, input, S, destination, B, boundsRect, scale, map, M, true, bands);
    return 1;
}

int32_t DisplacementMapFilterCore::applyRows(BitmapSurface* source, const SRECT& S,
                                             BitmapSurface* destination, const SRECT& Q,
                                             const SRECT& boundsRect, const FilterScale& scale,
                                             BitmapSurface* mapSurface, const SRECT& mapRect) {
    if (!source || !destination || !mapSurface) return 0;
    FilterRows in, out, map;
    if (!in.attach(*source) || !out.attach(*destination) || !map.attach(*mapSurface)) return 0;
    const int64_t W = std::min<int64_t>(int64_t(boundsRect.xmax) - boundsRect.xmin, in.width);
    const int64_t H = std::min<int64_t>(int64_t(boundsRect.ymax) - boundsRect.ymin, in.height);
    if (W <= 0 || H <= 0) return 0;
    const int32_t cols = Q.xmax - Q.xmin, rows = Q.ymax - Q.ymin;
    // The band must lie in the map; anything else is a caller's fault.
    if (mapRect.xmin < 0 || mapRect.ymin < 0 || mapRect.xmin + cols > map.width ||
        mapRect.ymin + rows > map.height)
        return 0;
    const int64_t kx = displaceTrunc(double(scaleX) * scale.x * 256.0);
    const int64_t ky = displaceTrunc(double(scaleY) * scale.y * 256.0);
    const int32_t shiftX = channelShift(componentX), shiftY = channelShift(componentY);
    const bool transparentMap = mapSurface->format() == 2;
    const int32_t how = mode;
    const uint32_t outside = fillColor;
    // Coordinates are formed in 64 bits and brought into the image before
    // any address is taken.
    auto fetch = [&](int64_t x, int64_t y) -> uint32_t {
        switch (how) {
        case kDisplaceWrap:
            x %= W;
            if (x < 0) x += W;
            y %= H;
            if (y < 0) y += H;
            return in.at(int32_t(x), int32_t(y));
        case kDisplaceClamp:
        case kDisplaceIgnore:
            return in.at(int32_t(std::clamp<int64_t>(x, 0, W - 1)),
                         int32_t(std::clamp<int64_t>(y, 0, H - 1)));
        case kDisplaceColor:
            return x < 0 || y < 0 || x >= W || y >= H ? outside : in.at(int32_t(x), int32_t(y));
        default:
            return 0;
        }
    };
    for (int32_t i = 0; i < rows; ++i) {
        const uint32_t* mapRow = map.row(mapRect.ymin + i) + mapRect.xmin;
        uint32_t* dst = out.row(Q.ymin + i) + Q.xmin;
        for (int32_t j = 0; j < cols; ++j) {
            const uint32_t m = transparentMap ? unpremultiplyPixel(mapRow[j]) : mapRow[j];
            const int64_t dx = shiftX < 0 ? 0 : ((int64_t((m >> shiftX) & 0xFF) - 128) * kx) >> 8;
            const int64_t dy = shiftY < 0 ? 0 : ((int64_t((m >> shiftY) & 0xFF) - 128) * ky) >> 8;
            const int64_t baseX = int64_t(S.xmin) + j, baseY = int64_t(S.ymin) + i;
            int64_t x = baseX + (dx >> 8), y = baseY + (dy >> 8);
            if (how == kDisplaceIgnore) {
                if (x < 0 || x > W - 1) x = baseX;
                if (y < 0 || y > H - 1) y = baseY;
            }
            const uint32_t fx = uint32_t(dx & 0xFF), fy = uint32_t(dy & 0xFF);
            const uint32_t q00 = fetch(x, y);
            if (fx == 0 && fy == 0) {
                dst[j] = q00;
                continue;
            }
            const uint32_t q10 = fetch(x + 1, y), q01 = fetch(x, y + 1), q11 = fetch(x + 1, y + 1);
            const uint32_t w00 = ((256 - fy) * (256 - fx)) >> 8, w10 = ((256 - fy) * fx) >> 8,
                           w01 = (fy * (256 - fx)) >> 8, w11 = (fy * fx) >> 8;
            uint32_t pixel = 0;
            for (int32_t s = 0; s < 32; s += 8) {
                const uint32_t v = ((q00 >> s) & 0xFF) * w00 + ((q10 >> s) & 0xFF) * w10 +
                                   ((q01 >> s) & 0xFF) * w01 + ((q11 >> s) & 0xFF) * w11;
                pixel |= ((v >> 8) & 0xFF) << s;
            }
            dst[j] = pixel;
        }
    }
    return 1;
}

BitmapFilterCore* DisplacementMapFilterCore::clone() const {
    auto* copy = new DisplacementMapFilterCore();
    copy->copySettingsFrom(*this);
    return copy;
}

void DisplacementMapFilterCore::copySettingsFrom(const BitmapFilterCore& from) {
    if (from.filterType() != kFilterDisplacementMap) return;
    const auto& f = static_cast<const DisplacementMapFilterCore&>(from);
    setMapBitmap(f.mapBitmap_);
    mapPointX = f.mapPointX;
    mapPointY = f.mapPointY;
    componentX = f.componentX;
    componentY = f.componentY;
    scaleX = f.scaleX;
    scaleY = f.scaleY;
    mode = f.mode;
    color = f.color;
    fillColor = f.fillColor;
    mapRangeX = f.mapRangeX;
    mapRangeY = f.mapRangeY;
    mapRangeValid = 0;
}

bool DisplacementMapFilterCore::equals(const BitmapFilterCore& other) const {
    if (other.filterType() != kFilterDisplacementMap) return false;
    const auto& o = static_cast<const DisplacementMapFilterCore&>(other);
    return mapBitmap_ == o.mapBitmap_ && mapPointX == o.mapPointX && mapPointY == o.mapPointY &&
           componentX == o.componentX && componentY == o.componentY && scaleX == o.scaleX &&
           scaleY == o.scaleY && mode == o.mode && color == o.color;
}

} // namespace player
