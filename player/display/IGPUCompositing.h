// The GPU render interface of a display list, as the render entry and the
// render walk call it: the frame's calculation and paint brackets, plane
// punching, stroked rectangles, deferred work, and the stencil clip levels
// that stand for masks. The GPU renderer implements it; the display list
// only fixes the calls and their order.
#pragma once

#include <cstdint>
#include <vector>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace player {

class FilterList;
class SBitmapCore;
struct FilterScale;
struct LayerRecord;

// The tessellator switches set around mask geometry.
struct TessellatorSettings {
    uint8_t maskMode = 0;
    int32_t option[2] = {0, 0};
};

// A cache of text textures that draw through a GPU interface. The
// interface keeps every cache made for it in its list and destroys them all
// when it goes; a cache that goes first unlinks itself.
class GpuTextCache {
public:
    virtual ~GpuTextCache() = default;
    // The interface is going: the cache frees its textures and deletes
    // itself (it is already unlinked).
    virtual void interfaceGone() = 0;
    GpuTextCache* next = nullptr;
    GpuTextCache* prevLink = nullptr;
};

class GpuTextCacheList {
public:
    GpuTextCacheList() = default;
    ~GpuTextCacheList() { destroyAll(); }
    GpuTextCacheList(const GpuTextCacheList&) = delete;
    GpuTextCacheList& operator=(const GpuTextCacheList&) = delete;
    // New caches go to the head.
    void link(GpuTextCache* cache) {
        cache->prevLink = nullptr;
        cache->next = head;
        if (head) head->prevLink = cache;
        head = cache;
    }
    void unlink(GpuTextCache* cache) {
        if (cache->prevLink)
            cache->prevLink->next = cache->next;
        else if (head == cache)
            head = cache->next;
        if (cache->next) cache->next->prevLink = cache->prevLink;
        cache->next = cache->prevLink = nullptr;
    }
    void destroyAll() {
        while (GpuTextCache* cache = head) {
            unlink(cache);
            cache->interfaceGone();
        }
    }
    GpuTextCache* head = nullptr;
};

class IGPUCompositing {
public:
    virtual ~IGPUCompositing() = default;

    // ---- the render entry
    // A frame's calculation pass begins.
    virtual void beginFrameCalc() = 0;
    virtual void setSampleFactor(int32_t factor) = 0;
    // Painting of count rectangles (device pixels) over background argb
    // begins; false when the frame cannot be painted.
    virtual bool beginPaint(const SRECT* rects, int32_t count, uint32_t background) = 0;
    // Clears rect (pixels) to transparent.
    virtual void punchRect(const SRECT& rect) = 0;
    virtual void endPaint() = 0;
    // A rectangle (samples) stroked width samples wide in a solid argb.
    virtual void strokeRect(const SRECT& rect, int32_t width, uint32_t argb) = 0;
    virtual void flushDeferred() = 0;

    // ---- stencil clips
    virtual int32_t clipDepth() const = 0;
    // Opens a clip level limited to scissor (pixels) and captures the mask
    // geometry drawn until endClipDefinition.
    virtual void beginClip(const SRECT& scissor) = 0;
    virtual void endClipDefinition() = 0;
    virtual void popClip() = 0;
    virtual TessellatorSettings& tessellatorSettings() = 0;

    // ---- bitmaps
    // A bitmap node: store over bounds (twips, one pixel to 20) through
    // matrix (twips to samples) under the colour transform and the blend
    // levels (null: none). False when this renderer does not draw it, so the
    // node goes on through its edges.
    virtual bool drawBitmap(SBitmapCore* /*store*/, const SRECT& /*bounds*/, const MATRIX& /*matrix*/,
                            const ColorTransform& /*transform*/, const LayerRecord* /*blends*/,
                            bool /*smoothing*/) {
        return false;
    }

    // ---- text fields
    // The renderer clips by rectangles only (no transformed clips).
    virtual bool rectangularClipsOnly() const { return false; }
    // A clip to rect: mapped by matrix (twips to samples), or with no
    // matrix a rectangle in pixels; popped by popTextClip.
    virtual void pushTextClip(const SRECT& rect, const MATRIX* matrix) {
        (void)rect;
        (void)matrix;
    }
    virtual void popTextClip() {}
    // A node's scroll rectangle rect (twips) mapped by matrix (twips to
    // samples), its edges where the software puts them; popped by popClip.
    virtual void pushScrollClip(const SRECT& rect, const MATRIX& matrix) { pushTextClip(rect, &matrix); }
    // A solid fill of argb through matrix (identity colour transform) for
    // the draws below; false when nothing is to be drawn.
    virtual bool setTextFill(const MATRIX& matrix, uint32_t argb) {
        (void)matrix;
        (void)argb;
        return false;
    }
    virtual void fillTextRect(float x0, float y0, float x1, float y1) {
        (void)x0, (void)y0, (void)x1, (void)y1;
    }
    // The rectangle's outline width units wide.
    virtual void strokeTextRect(float x0, float y0, float x1, float y1, float width) {
        (void)x0, (void)y0, (void)x1, (void)y1, (void)width;
    }
    virtual void drawTextLine(float x0, float y0, float x1, float y1, float thickness) {
        (void)x0, (void)y0, (void)x1, (void)y1, (void)thickness;
    }

    // ---- device text textures: one coverage byte a texel (format 14)
    // The list of the text caches drawing through this interface; null when
    // it keeps none (device text is then not drawn on the GPU).
    virtual GpuTextCacheList* textCaches() { return nullptr; }
    // A texture of width × height coverage bytes, rows top first; 0 when
    // none can be made.
    virtual uint32_t createCoverageTexture(const uint8_t* mask, int32_t width, int32_t height) {
        (void)mask, (void)width, (void)height;
        return 0;
    }
    // The texture is still held (a lost context loses them all).
    virtual bool holdsCoverageTexture(uint32_t texture) const {
        (void)texture;
        return false;
    }
    virtual void releaseCoverageTexture(uint32_t texture) { (void)texture; }
    // A quad of four corners (left top, right top, right bottom, left
    // bottom; x, y in pixels, scaled to samples by the sample factor) with
    // their texels, coloured by argb through the coverage, as the
    // triangles (0, 1, 2) and (2, 3, 0).
    virtual void drawCoverageTexture(uint32_t texture, const float corners[8], const float texels[8],
                                     uint32_t argb) {
        (void)texture, (void)corners, (void)texels, (void)argb;
    }

    // ---- blend groups
    // What draws until endBlendGroup goes into a layer over the current
    // scissor, cleared to transparent. False when this renderer composes no
    // groups: the node's draws then blend one by one.
    virtual bool beginBlendGroup() { return false; }
    // The group's layer composed onto what lies below it by the blend kind,
    // under the colour transform.
    virtual void endBlendGroup(int32_t /*kind*/, const ColorTransform& /*transform*/) {}
    // Inside an open group: what draws until endGroupCoverage tells which
    // pixels the group covers (its alpha), for a kind that leaves the
    // pixels it does not cover as they are. False when it cannot be kept.
    virtual bool beginGroupCoverage() { return false; }
    virtual void endGroupCoverage() {}

    // ---- filtered nodes
    // What draws until endFilters goes into a layer over bounds (device
    // pixels), to be filtered. False when this renderer does not filter on
    // the GPU: the node then draws as it would without its filters.
    virtual bool beginFilters(const SRECT& /*bounds*/) { return false; }
    // Runs the filters over the layer and draws the result in normal blend
    // mode; a filter that cannot run is left out, and with none the layer
    // is drawn as it is.
    // The layer's filtered image is drawn under the blend levels (null:
    // normal), as a cached node's surface would be.
    virtual void endFilters(const FilterList& /*filters*/, const FilterScale& /*scale*/,
                            const LayerRecord* /*blends*/) {}

    // ---- cached surfaces: textures that keep a node's drawing between
    // frames, named by a number the interface gives out (0: none yet).
    // Drawing into surface's texture of width × height pixels begins over
    // area (pixels, rows from the top): one pass over the union of the
    // rectangles to draw again. A texture that is new or of another size is
    // drawn whole, and area grows to it. False when the texture cannot be
    // drawn into: the node is then drawn directly.
    virtual bool beginSurface(uint32_t& /*surface*/, int32_t /*width*/, int32_t /*height*/, SRECT& /*area*/) {
        return false;
    }
    virtual void endSurface() {}
    // rect (pixels of the texture being drawn) filled with argb, alpha
    // included.
    virtual void fillSurfaceRect(const SRECT& /*rect*/, uint32_t /*argb*/) {}
    // source (pixels of surface's texture) drawn at (x, y) pixels of the
    // current target under the colour transform and the blend levels (null:
    // none), through filters when the list is not empty (the content at
    // (x, y), the filters' margins around it). False when nothing could be
    // drawn.
    virtual bool drawSurface(uint32_t /*surface*/, const SRECT& /*source*/, int32_t /*x*/, int32_t /*y*/,
                             const ColorTransform& /*transform*/, const LayerRecord* /*blends*/,
                             const FilterList* /*filters*/, const FilterScale* /*scale*/) {
        return false;
    }
    // The texture of a 3D node drawn over the convex polygon of count
    // points (x, y pairs, samples of the current target) through the
    // node's texture mapping: for the pixel position (X, Y), X the target
    // pixel's centre plus offsetX (pixels), its rows U, V and W (m[r][0] X +
    // m[r][1] Y + m[r][2]) give the surface pixel (U / W, V / W) in 16.16.
    // With filters (not empty) the texture is filtered first and the
    // mapping reads the filtered image, whose rectangle in pixels of the
    // texture's content is filtered (the content at (0, 0), the filters'
    // margins around it).
    virtual bool drawProjectedSurface(uint32_t /*surface*/, const float* /*points*/, int32_t /*count*/,
                                      const float /*mapping*/[3][4], float /*offsetX*/, float /*offsetY*/,
                                      const ColorTransform& /*transform*/, const LayerRecord* /*blends*/,
                                      const FilterList* /*filters*/ = nullptr,
                                      const FilterScale* /*scale*/ = nullptr,
                                      const SRECT* /*filtered*/ = nullptr) {
        return false;
    }
    // The pixels of surface's texture moved by (dx, dy) pixels (rows from
    // the top), as a scroll of its node's content moves them; what comes
    // into view is left for the node's next pass to draw. False when the
    // texture cannot be moved (then it is drawn whole again).
    virtual bool scrollSurface(uint32_t /*surface*/, int32_t /*dx*/, int32_t /*dy*/) { return false; }
    virtual void releaseSurface(uint32_t /*surface*/) {}
    // The texture is still held (a lost context loses them all).
    virtual bool holdsSurface(uint32_t /*surface*/) const { return false; }
};

// Surface textures whose node goes where no compositing context can be asked
// (a collector sweep, where the node's list may be dying too). A context
// records each texture number it gives out with itself as owner; a surface
// record that dies still holding a number hands it back here, and the owner
// frees the texture at the start of its next frame. Numbers of an owner that
// is gone, or that forgot them, are dropped.
void recordGpuSurfaceOwner(uint32_t surface, const void* owner);
void forgetGpuSurface(uint32_t surface);
void forgetGpuSurfaceOwner(const void* owner);
void orphanGpuSurface(uint32_t surface);
std::vector<uint32_t> takeOrphanedGpuSurfaces(const void* owner);

} // namespace player
