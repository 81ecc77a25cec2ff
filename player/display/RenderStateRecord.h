// The record a display node draws into. As a tree record it is what every
// node's renderState names (the stage record of a display list, or a
// detached one made on demand); as a surface record a node with surface
// features owns one, and while its surface is active the nodes below it
// draw into it. The surface part's fields serve the cached-surface code.
#pragma once

#include <cstdint>

#include "player/display/FilterList.h"
#include "player/display/SurfaceRecord.h"
#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace player {

class BitmapSurface;
class DisplayHost;
class DisplayList;
class RColor;
class SBitmapCore;
struct REdge;
struct SPOINT;
struct DrawState;
struct LayerRecord;
class SurfaceOwnerTag;
struct SurfaceFeatures;
struct SurfaceProjection;

// Whether a surface of width × height pixels may be made for content of
// the root version: up to 2880 a side through version 9, below 8192 a side
// and 2^24 pixels through 12, and from 13 on below 2^31 bytes at 4 a pixel.
bool surfaceSizeAllowed(int32_t version, int32_t width, int32_t height);
// Moves the pixels of surface by whole pixels (dx, dy) within its first
// width × height pixels; what is uncovered keeps its old pixels.
void scrollSurfacePixels(BitmapSurface* surface, int32_t dx, int32_t dy, int32_t height, int32_t width);
// A point with each coordinate cut to ±32767.
SPOINT clampEdgePoint(SPOINT point);
// The straight edges of the quadrilateral corners[0..3] with fill, linked
// onto edges (horizontal sides are skipped); the count added.
int32_t buildQuadEdges(const SPOINT corners[4], RColor* fill, REdge*& edges);
// The same for the closed polygon of n corners.
int32_t buildPolygonEdges(const SPOINT* corners, int32_t n, RColor* fill, REdge*& edges);

// Per pixel of 32-bit premultiplied rows: a source alpha of 255 keeps the
// destination, 0 clears it, any other multiplies each destination channel
// by alpha / 256.
void multiplyByAlpha(uint32_t* destination, const uint32_t* source, int32_t count);

class RenderStateRecord : public SurfaceRecord {
public:
    // Feature bits of a surface record.
    static constexpr uint32_t kCacheAsBitmap = 0x02;
    static constexpr uint32_t kOpaqueBackground = 0x04;
    static constexpr uint32_t kScrollRect = 0x08;
    static constexpr uint32_t kFilters = 0x10;
    static constexpr uint32_t kThreeD = 0x20;
    // Bits of surfaceFlags.
    static constexpr uint32_t kForceAlphaFormat = 0x01;
    static constexpr uint32_t kCreateFailed = 0x02;
    static constexpr uint32_t kDrawnIntoParent = 0x04;
    static constexpr uint32_t kFiltersChanged = 0x08;
    static constexpr uint32_t kHadFilters = 0x10;
    static constexpr uint32_t kRedrawAll = 0x20;
    static constexpr uint32_t kSizeWarned = 0x40;
    static constexpr uint32_t kContentSurfaceLocked = 0x80;
    static constexpr uint32_t kFilterSurfaceLocked = 0x100;
    static constexpr uint32_t kDrawsThreeD = 0x200;

    // A record for player's list; template gives both feature sets.
    explicit RenderStateRecord(DisplayHost* player = nullptr, DisplayList* list = nullptr,
                               const SurfaceFeatures* featureTemplate = nullptr);
    ~RenderStateRecord() override;

    // Drops the record's cached surfaces without resetting it.
    virtual void releaseSurfaces() { releaseSurfaces(false); }
    // Drops the surfaces (a borrowed content surface stays alive, only its
    // link goes); reset also forgets every size, the format and the
    // feature set in force, and turns the surface off.
    void releaseSurfaces(bool reset);

    // The per-frame calculation for node under state (its matrix is then
    // the one that draws the children into the surface); visible when the
    // node is drawn this frame. Nonzero when the surface must be drawn
    // again, a surface went, or the surface is not in use.
    int32_t calcSurface(class SObject* node, DrawState& state, bool visible);
    // True when the node must be drawn without a surface: no bitmap
    // feature, a failed creation, a size the limit refuses or none at all.
    bool surfaceUnusable() const;
    // The pixel format the content surface wants under parent.
    int32_t wantedFormat(const RenderStateRecord* parent, bool rotated) const;
    // Reuse tests: true when the surface must be made (again). exact on
    // GPU targets; a software surface only grows until the need falls
    // below three quarters of it.
    bool needsNewSurface(const RenderStateRecord* parent, bool rotated, bool exact);
    bool needsNewFilterSurface(bool exact);
    // Makes the wanted surfaces that are missing or unfit through the
    // renderer of parent's display list. False when one could not be made.
    bool allocateSurfaces(RenderStateRecord* parent, int32_t ownerValue, bool rotated, bool wantContent,
                          bool wantFilter, uint32_t contentFlags, uint32_t filterFlags);
    // Drops the surfaces that fail their reuse tests; true when one went.
    bool releaseUnfitSurfaces(const RenderStateRecord* parent, bool rotated);
    // Carries the dirty rectangles into parent's list, grown by the
    // filters and mapped by the composite matrix.
    void propagateDirtyRects(RenderStateRecord* parent);
    // Moves the surface's placement rectangles and origins by (dx, dy).
    void shiftRects(int32_t dx, int32_t dy);
    // True when the surface may be copied into the target as it stands.
    bool canBlitDirectly(const RasterContext* target, const DrawState& state, const RColor* clip,
                         bool hasCacheMatrix) const;
    // Runs the filters in order from the content surface into the filter
    // surface through intermediate surfaces.
    void applyFilterChain();
    // The single filter over the content rectangles (pixels) just drawn,
    // each grown by the filter, into the filter surface.
    void applyFilterDirty(const SRECT* rects, int32_t count);
    // Paints the composited surface into target as a bitmap-filled
    // quadrilateral over deviceRect; 1 when added.
    int32_t compositeSoftware(RasterContext* target, const DrawState& state, RColor* clip);
    // The hit test of a node drawn through this record: false when point
    // (samples) misses the surface or its scroll-rectangle clip; else m
    // (node to device) is prefixed by the draw matrix and point moved into
    // an active surface's space.
    bool hitTestSurface(MATRIX& m, SPOINT& point) const;
    // scrollClipEdges anew: clipRect's corners mapped by m, edges of fill
    // (null for edges only hit tests read).
    void buildScrollClipEdges(const MATRIX& m, RColor* fill);
    // Paints the opaque background over targetBounds into target, beneath
    // what the node draws next (a node drawn without its surface); with
    // turned, over clipRect mapped by it (inside a surface whose content is
    // turned or skewed).
    void drawBackground(RasterContext* target, RColor* clip, const LayerRecord* layer,
                        const MATRIX* turned = nullptr);
    // True on a target painted through the GPU interface.
    bool onGpuTarget() const;
    // Gives the GPU texture standing for the content surface back.
    void releaseGpuSurface();
    void addRef() { ++count; }
    // Deletes the record when the last reference goes.
    void release() {
        if (--count == 0) delete this;
    }
    // Drops a reference of *slot, takes one of value and stores it.
    static void countedAssign(RenderStateRecord*& slot, RenderStateRecord* value) {
        if (slot == value) return;
        if (value) value->addRef();
        RenderStateRecord* old = slot;
        slot = value;
        if (old) old->release();
    }

    // The bitmap rectangle and surface matrix of a node drawn through this
    // record under the node-to-device matrix m; bounds in, the surface's
    // device bounds out. grow widens instead of aligning. Returns 1.
    int32_t layoutSurface(const MATRIX& m, SRECT& bounds, bool grow);
    // The view scale of the record's list (else the player's main list).
    void viewScale(double& x, double& y) const;
    // A node's cache-as-bitmap matrix followed by the record's device
    // scaling: the view scale times the sample factor, twips to samples.
    MATRIX cacheMatrixToDevice(const MATRIX& cacheMatrix) const;
    // Multiplies this record's surface by mask's alpha where the two
    // overlap and clears the rest; keepOffset places this surface at 0.
    void applyMaskSurface(const RenderStateRecord* mask, bool keepOffset);

    // ---- the surface part
    RColor* backgroundFill = nullptr;
    REdge* backgroundEdges = nullptr;
    RColor* scrollClipFill = nullptr;
    REdge* scrollClipEdges = nullptr;
    int32_t surfaceWidth = -1, surfaceHeight = -1;
    int32_t surfaceCapacityWidth = -1, surfaceCapacityHeight = -1;
    int32_t pendingScrollX = 0, pendingScrollY = 0;
    SRECT targetBounds, localBounds, previousLocalBounds;
    MATRIX surfaceMatrix, compositeMatrix;
    ColorTransform bakedColorTransform, compositeColorTransform;
    // The node's 3D record, owned; null while the node is 2D.
    SurfaceProjection* projection3D = nullptr;
    int32_t originX = 0, originY = 0;
    uint32_t previousFeatures = 0;
    SRECT previousScrollRect{0, 0, 0, 0};
    int32_t previousBackgroundColor = -1;
    MATRIX previousSurfaceMatrix, previousCompositeMatrix;
    ColorTransform previousBakedColorTransform, previousCompositeColorTransform;
    RenderStateRecord* parentTarget = nullptr;
    SRECT clipRect;
    RColor* compositeFill = nullptr;
    REdge* compositeEdges = nullptr;
    uint32_t surfaceFlags = 0;
    SBitmapCore* surfaceBitmap = nullptr;
    MATRIX drawMatrix, scrollMatrix;
    uint32_t features = 0;
    SRECT scrollRect{0, 0, 0, 0};
    // The opaque background colour of feature 0x4 (alpha forced to 0xFF).
    uint32_t backgroundColor = 0xFFFFFFFF;
    FilterList filterList;
    SRECT filteredBounds;
    int32_t filterOriginX = 0, filterOriginY = 0;
    SRECT deviceRect, deviceClipRect;
    int32_t subpixelX = 0, subpixelY = 0;
    uint8_t subpixelLocked = 0;
    BitmapSurface* filterSurface = nullptr;
    int32_t filterSurfaceWidth = 0, filterSurfaceHeight = 0;
    int32_t filterCapacityWidth = -1, filterCapacityHeight = -1;
    uint8_t drawing = 0;
    uint8_t drawFailed = 0;
    // Made for one draw into a bitmap on a GPU list, in place of the node's
    // own record: the node's filters run in software there, as the draw
    // paints in software.
    uint8_t drawOnly = 0;
    // On GPU targets the texture that stands for the content surface, by
    // the number the GPU interface gave it (0: none).
    uint32_t gpuSurface = 0;
    // The node itself changed since its surface was last shown (the dirty
    // walk clears the node's own flag before the paint); what the render
    // update's regions report as modified.
    uint8_t changedSinceShown = 0;
    // The serial of the content surface while every pixel of its drawn
    // area is known opaque (an opaque background the content left opaque),
    // else 0: such a surface hides all beneath it.
    int32_t opaqueSerial = 0;
    // The memory-list entries of the two surfaces.
    SurfaceOwnerTag* contentTag = nullptr;
    SurfaceOwnerTag* filterTag = nullptr;

private:
    void releaseContentSurface();
    // Drops the filter surface and its memory-list entry.
    void releaseFilterSurface();
};

} // namespace player
