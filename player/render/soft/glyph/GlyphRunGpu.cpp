#include "gc/GCSpinLock.h"
#include "player/foundation/CriticalSection.h"
#include "player/render/soft/glyph/GlyphCache.h"
#include "player/render/soft/glyph/GlyphRun.h"
#include "player/render/soft/glyph/GpuGlyphTarget.h"

namespace player {

void GlyphCache::retain(GlyphBitmap* image) {
    if (image) ++image->refCount;
}

namespace {

bool drawImageGlyphs(GlyphRun& run, GpuGlyphTarget& target) {
    GpuGlyphCompositor* compositor = target.glyphCompositor();
    if (!compositor) return false;
    // A cache that renders its images does so before they are handed out.
    if (run.glyphCache) run.glyphCache->prepareRun(run);
    for (int32_t i = 0; i < run.glyphCount; ++i) {
        GlyphEntry& g = run.glyphs[i];
        GlyphBitmap* image;
        {
            HXgc::GCAcquireSpinlock hold(run.fetchLock());
            if (!g.bitmap && !g.noFetch && run.glyphCache) {
                run.glyphCache->fetch(run, g);
                // A glyph the cache cannot make is not asked for again.
                if (!g.bitmap) g.noFetch = 1;
            }
            image = g.bitmap;
        }
        if (!image || !image->width || !image->height) continue;
        if (image->width > GpuGlyphCompositor::kMaxImageSide ||
            image->height > GpuGlyphCompositor::kMaxImageSide)
            continue;
        compositor->drawGlyphImage(*image, run.glyphCache, SRECT{g.left, g.right, g.top, g.bottom}, g.color);
    }
    return true;
}

// The cached shape of an outline glyph, built from its outline at a scale of
// 1024 when missing; null when it cannot be built, the half-built mesh then
// thrown away.
GpuShape* outlineShape(const GlyphPlacement& p, MeshBuilder& builder, GlyphOutlineSource& outlines) {
    if (GpuShape* shape = outlines.findShape(p.font, p.glyph)) return shape;
    if (!outlines.beginOutline(p.font, p.glyph, 1024.0f, 1024.0f)) return nullptr;
    builder.beginMesh();
    for (int32_t n = 0;; ++n) {
        if (n == kMaxOutlineSegments) {
            builder.discardMesh();
            return nullptr;
        }
        const OutlineSegment s = outlines.nextSegment();
        if (s.code == OutlineSegment::kEnd) break;
        if (s.code == OutlineSegment::kMove)
            builder.moveTo(s.x, s.y);
        else if (s.code == OutlineSegment::kLine)
            builder.lineTo(s.x, s.y);
        else if (s.code == OutlineSegment::kCurve)
            builder.curveTo(s.cx, s.cy, s.x, s.y);
        else {
            builder.discardMesh();
            return nullptr;
        }
    }
    GpuShape* shape = builder.finishMesh();
    if (shape) outlines.storeShape(p.font, p.glyph, shape);
    return shape;
}

} // namespace

void drawGlyphRunGpu(GlyphRun& run, GpuGlyphTarget& target) {
    if (run.glyphCount > 0 && !drawImageGlyphs(run, target)) return;
    if (run.placementCount <= 0) return;
    CriticalSection* section = target.criticalSection();
    MeshBuilder* builder = target.meshBuilder();
    GlyphOutlineSource* outlines = target.outlineSource();
    if (!section || !builder || !outlines) return;
    CriticalSectionGuard guard(section);
    const ColorTransform identity;
    for (int32_t i = 0; i < run.placementCount; ++i) {
        const GlyphPlacement& p = run.placements[i];
        GpuShape* shape = outlineShape(p, *builder, *outlines);
        if (!shape) return;
        GPUSolidFill fill;
        fill.setColor(p.color);
        target.drawShape(shape, p.matrix, identity, fill);
    }
}

} // namespace player
