// Direct draw paths of the render walk: a script bitmap shown unscaled on
// whole device pixels is copied straight into the target surface instead
// of being painted as a bitmap-filled rectangle of edges.
#include <algorithm>
#include <cstdint>

#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

namespace {

bool transformIsIdentity(const ColorTransform& cx) {
    return cx.aMul == 256 && cx.rMul == 256 && cx.gMul == 256 && cx.bMul == 256 && cx.aAdd == 0 &&
           cx.rAdd == 0 && cx.gAdd == 0 && cx.bAdd == 0;
}

// Ordered pixel rectangle from (x, y) over a possibly negative size.
SRECT spanRect(int64_t x, int64_t y, int32_t width, int32_t height) {
    const int64_t x2 = x + width, y2 = y + height;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    return SRECT{clamp(std::min(x, x2)), clamp(std::max(x, x2)), clamp(std::min(y, y2)),
                 clamp(std::max(y, y2))};
}

bool overlapsOrTouches(const SRECT& a, const SRECT& b) {
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

} // namespace

bool SObject::drawBitmapDirect(RasterContext* raster, const DrawState& state, const RColor* clip) {
    if (kind != kScriptBitmapChar) return true;
    if (!raster || !raster->surface || !raster->pixels) return false;
    // The GPU side has no bitmap draw of its own yet: such bitmaps go
    // through their edges.
    if (gpuInterfaceOf(this)) return false;
    auto* ref = character ? static_cast<BitmapFillRef*>(character->bitmap) : nullptr;
    if (!ref || !ref->bitmap) return true;
    SBitmapCore* bitmap = shownBitmapStore();
    if (!bitmap) return true;
    // Palette and other decoded-on-demand formats are painted as fills.
    if (bitmap->format() < kBitmap1555) return false;

    const int32_t f = std::max(1, raster->aaFactor);
    MATRIX m = state.matrix;
    const bool exact = bitmapMappingExact(m, f);
    if (f >= 2 && (ref->pixelSnapping == 1 || (ref->pixelSnapping == 2 && exact))) {
        m.tx = (m.tx + f / 2) & -f;
        m.ty = (m.ty + f / 2) & -f;
    }

    const SObjectAuxiliaryData* own = auxRead();
    if (!exact || m.tx % f != 0 || m.ty % f != 0 || clip || !transformIsIdentity(state.colorTransform) ||
        (own && own->clipDepth != 0) || (flags & kIsMask) || state.blendStack.depth != 0)
        return false;

    const int32_t w = bitmap->width(), h = bitmap->height();
    const SRECT dest = spanRect(m.tx / f, m.ty / f, w, h);
    const SRECT& area = raster->bounds; // surface ∩ the painted area, pixels
    if (area.isEmpty() || area.xmax <= area.xmin || area.ymax <= area.ymin || !overlapsOrTouches(dest, area))
        return true;

    const bool opaque = !bitmap->hasAlpha();
    if (!opaque && raster->format == 0) return false;

    // What lies beneath is painted now (or, under an opaque bitmap covering
    // the whole area, dropped); everything drawn after composes over the
    // copied pixels.
    const bool covers = opaque && dest.xmin <= area.xmin && dest.xmax >= area.xmax &&
                        dest.ymin <= area.ymin && dest.ymax >= area.ymax;
    if (!covers) paintBits(*raster);
    raster->reset();
    raster->composite = 1;

    const SRECT source{std::min(0, w), std::max(0, w), std::min(0, h), std::max(0, h)};
    CopySource pixels(bitmap, 0);
    // Only the rectangles being painted are written: pixels outside them
    // keep what the last frame left, which may lie above the bitmap.
    for (int32_t i = 0; i < raster->dirtyCount; ++i) {
        SRECT dirty = raster->dirtyRects[i];
        if (dirty.isEmpty()) continue;
        if (f != 1) dirty.scaleDownBySamples(f);
        SRECT target;
        SRECT::intersectionOf(target, dest, dirty);
        SRECT::intersectionOf(target, target, area);
        if (target.isEmpty() || target.xmax <= target.xmin || target.ymax <= target.ymin) continue;
        const SRECT from{source.xmin + (target.xmin - dest.xmin), source.xmin + (target.xmax - dest.xmin),
                         source.ymin + (target.ymin - dest.ymin), source.ymin + (target.ymax - dest.ymin)};
        copyPixelsCore(pixels, *raster->surface, from, SPOINT{target.xmin, target.ymin}, nullptr, nullptr,
                       false, nullptr);
    }
    return true;
}

} // namespace player
