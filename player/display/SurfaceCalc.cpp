// The per-frame calculation of a node drawn through its own surface:
// whether the surface is used, its size, its place on the pixel grid of
// the parent target, the colour transform it bakes in, which parts must be
// drawn again, and the whole-pixel scroll of its pixels.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/SurfaceProjection.h"
#include "player/render/soft/filters/BitmapFilterCore.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

namespace {
constexpr uint32_t kNodeItselfChanged = 0x1 | 0x8000000;
// The compatibility flag under which a scroll reports a redraw.
constexpr uint32_t kScrollReportsRedraw = 0x800;
constexpr int32_t kFilterSizeWarning = 99;

int32_t sampleShiftOf(int32_t factor) {
    if (factor == 16) return 4;
    if (factor == 8) return 3;
    return factor / 2;
}

// Pixels of a sample-unit length, rounded up.
int32_t pixelsOf(const SRECT& r, bool horizontal, int32_t factor, int32_t shift) {
    if (r.isEmpty()) return 0;
    const int64_t length = horizontal ? int64_t(r.xmax) - r.xmin : int64_t(r.ymax) - r.ymin;
    return int32_t((length + factor - 1) >> shift);
}

// The rectangle of width × height pixels at (x, y) samples, in samples.
SRECT sampleRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t factor) {
    SRECT r{x, int32_t(int64_t(x) + int64_t(width) * factor), y,
            int32_t(int64_t(y) + int64_t(height) * factor)};
    if (r.xmax < r.xmin) std::swap(r.xmin, r.xmax);
    if (r.ymax < r.ymin) std::swap(r.ymin, r.ymax);
    return r;
}

// The scroll offset (twips) mapped without translation, cut to whole
// device pixels (samples).
SPOINT scrollPixels(const MATRIX& m, int32_t x, int32_t y, int32_t shift) {
    SPOINT out;
    m.deltaTransformPoint(SPOINT{x, y}, out);
    out.x = (out.x >> shift) << shift;
    out.y = (out.y >> shift) << shift;
    return out;
}

void shiftSurfaceRectBy(SRECT& r, int32_t dx, int32_t dy) {
    if (r.isEmpty()) return;
    r.xmin += dx;
    r.xmax += dx;
    r.ymin += dy;
    r.ymax += dy;
}

void invalidateIn(RenderStateRecord* record, const SRECT& r) {
    if (record && !r.isEmpty()) record->addDirtyRect(r, true);
}
} // namespace

bool sameLinearPart(const MATRIX& m, const MATRIX& n) {
    return m.getA() == n.getA() && m.getB() == n.getB() && m.getC() == n.getC() && m.getD() == n.getD();
}

int32_t RenderStateRecord::calcSurface(SObject* node, DrawState& state, bool visible) {
    RenderStateRecord* parent = node->treeRecord();
    if (!parentTarget && parent) countedAssign(parentTarget, parent);
    const int32_t factor = std::max(1, sampleFactor());
    const int32_t shift = sampleShiftOf(factor);
    const SRECT oldTarget = targetBounds, oldDevice = deviceRect, oldClip = deviceClipRect;
    const bool usesFloat = player && player->usesFloatMatrices();
    const SObjectAuxiliaryData* aux = node->auxRead();
    const bool isMask = (node->flags & kIsMask) != 0;
    const bool hasFilters = (features & kFilters) && filterList.count > 0;
    int32_t result = 0;
    bool redrawAll = false;

    compositeMatrix.setIdentity(usesFloat);
    compositeColorTransform.setIdentity();

    // An alpha-only fade is applied when compositing and keeps the pixels.
    const ColorTransform& cx = state.colorTransform;
    if (cx.isAlphaScaleOnly() && !(features & (kOpaqueBackground | kThreeD)) && !isMask) {
        compositeColorTransform = cx;
        bakedColorTransform.setIdentity();
    } else {
        bakedColorTransform = cx;
    }

    surfaceWidth = pixelsOf(localBounds, true, factor, shift);
    surfaceHeight = pixelsOf(localBounds, false, factor, shift);
    filterSurfaceWidth = pixelsOf(filteredBounds, true, factor, shift);
    filterSurfaceHeight = pixelsOf(filteredBounds, false, factor, shift);
    surfaceRect = sampleRect(0, 0, filterSurfaceWidth, filterSurfaceHeight, factor);

    // Origin on whole device pixels; the filter surface starts left and
    // above by the filters' extent.
    originX = int32_t(((int64_t(state.matrix.tx) + localBounds.xmin) >> shift) << shift);
    originY = int32_t(((int64_t(state.matrix.ty) + localBounds.ymin) >> shift) << shift);
    filterOriginX = originX;
    filterOriginY = originY;
    if (hasFilters) {
        SRECT probe{0, 100, 0, 100};
        FilterScale scale;
        viewScale(scale.x, scale.y);
        filterList.grow(probe, 1, scale);
        filterOriginX += std::min(0, probe.xmin) * (1 << shift);
        filterOriginY += std::min(0, probe.ymin) * (1 << shift);
    }
    SPOINT scrollOffset{0, 0};
    if (features & kScrollRect)
        scrollOffset = scrollPixels(state.matrix, scrollRect.xmin, scrollRect.ymin, shift);
    auto translationMatrix = [&](int32_t x, int32_t y) {
        MATRIX placed = state.matrix, inverse;
        placed.tx = x;
        placed.ty = y;
        placed.invert(inverse, usesFloat);
        MATRIX out;
        out.setTranslation(inverse.tx, inverse.ty, usesFloat);
        return out;
    };
    drawMatrix = translationMatrix(originX + scrollOffset.x, originY + scrollOffset.y);
    scrollMatrix = translationMatrix(scrollOffset.x, scrollOffset.y);

    targetBounds = sampleRect(originX, originY, surfaceWidth, surfaceHeight, factor);
    deviceRect = sampleRect(filterOriginX, filterOriginY, filterSurfaceWidth, filterSurfaceHeight, factor);
    compositeMatrix.setTranslation(originX, originY, usesFloat);
    if (projection3D && projection3D->flat()) {
        // The surface holds the node's own space; what it covers in the
        // target is its projected polygon.
        originX = filterOriginX = localBounds.xmin;
        originY = filterOriginY = localBounds.ymin;
        targetBounds = sampleRect(originX, originY, surfaceWidth, surfaceHeight, factor);
        // The projected polygon is in device samples; the target may be
        // the surface of a cached ancestor.
        deviceRect = projection3D->projectedRect;
        if (deviceRect.xmax > deviceRect.xmin && deviceRect.ymax > deviceRect.ymin) {
            const SPOINT offset = node->surfaceOffsetSum();
            shiftSurfaceRectBy(deviceRect, -offset.x, -offset.y);
        }
        compositeMatrix.setIdentity(usesFloat);
        drawMatrix.setIdentity(usesFloat);
        scrollMatrix.setIdentity(usesFloat);
    }

    if (surfaceUnusable()) {
        const int32_t version = player ? player->rootContentVersion() : 0;
        if (hasFilters && !(surfaceFlags & kSizeWarned) && player &&
            !surfaceSizeAllowed(version, filterSurfaceWidth, filterSurfaceHeight)) {
            surfaceFlags |= kSizeWarned;
            player->reportWarning(kFilterSizeWarning, std::to_string(filterSurfaceWidth),
                                  std::to_string(filterSurfaceHeight));
        }
        releaseSurfaces(false);
        if (surfaceActive) invalidateIn(parentTarget, oldClip);
        surfaceActive = 0;
        drawMatrix = scrollMatrix;
        result = 1;
    } else {
        if (releaseUnfitSurfaces(parent, state.matrix.isOffAxis())) result = 1;
        // Filters taken away: the content surface is composited again.
        if (!hasFilters && filterSurface) {
            releaseFilterSurface();
            filterCapacityWidth = filterCapacityHeight = -1;
            result = 1;
        }
        surfaceFlags &= ~kSizeWarned;
        surfaceActive = 1;
    }

    deviceClipRect = deviceRect;
    DisplayList* list = node->displayList() ? node->displayList() : displayList;
    if (list && list->currentClipRect)
        SRECT::intersectionOf(deviceClipRect, deviceClipRect, *list->currentClipRect);

    const bool wasDrawn = (surfaceFlags & kDrawnIntoParent) != 0;
    if (surfaceActive || (features & kOpaqueBackground)) {
        if (!(oldDevice == deviceRect) || !(compositeColorTransform == previousCompositeColorTransform)) {
            if (wasDrawn) invalidateIn(parentTarget, oldClip);
            if (visible) invalidateIn(parent, deviceClipRect);
            const bool sizeChanged =
                int64_t(oldTarget.xmax) - oldTarget.xmin != int64_t(targetBounds.xmax) - targetBounds.xmin ||
                int64_t(oldTarget.ymax) - oldTarget.ymin != int64_t(targetBounds.ymax) - targetBounds.ymin;
            if (sizeChanged) {
                redrawAll = true;
            } else if ((node->flags & kDescendantChanged) && !(projection3D && projection3D->flat())) {
                // Content drawn at a sub-pixel phase that moved too far (a
                // flat 3D surface holds its own space: no phase to keep).
                const int32_t x0 = oldTarget.xmin, y0 = oldTarget.ymin;
                const int32_t x1 = targetBounds.xmin, y1 = targetBounds.ymin;
                const int32_t t0x = previousSurfaceMatrix.tx, t0y = previousSurfaceMatrix.ty;
                const int32_t t1x = state.matrix.tx, t1y = state.matrix.ty;
                const int64_t driftX = int64_t(x0) + t1x - x1 - t0x, driftY = int64_t(y0) + t1y - y1 - t0y;
                if ((t0x == t1x && x0 != x1) || (t0y == t1y && y0 != y1) ||
                    std::llabs(driftX) > (2 << shift) || std::llabs(driftY) > (2 << shift))
                    redrawAll = true;
            }
        }
    }

    const int32_t characterKind = node->kind;
    if (!(bakedColorTransform == previousBakedColorTransform)) redrawAll = true;
    if (hasFilters != ((surfaceFlags & kHadFilters) != 0) && previousBakedColorTransform.flags != 0)
        redrawAll = true;
    if (!sameLinearPart(surfaceMatrix, previousSurfaceMatrix)) redrawAll = true;
    if (surfaceFlags & kRedrawAll) {
        surfaceFlags &= ~kRedrawAll;
        redrawAll = true;
    }
    if ((node->flags & kNodeItselfChanged) &&
        (characterKind != kShapeChar && characterKind != kSpriteChar && characterKind != kMovieRootChar))
        redrawAll = true;
    if (features != previousFeatures || int32_t(backgroundColor) != previousBackgroundColor) redrawAll = true;

    // A whole-pixel scroll moves the pixels and draws the uncovered strip.
    const bool scrolled = (features & kScrollRect) && (scrollRect.xmin != previousScrollRect.xmin ||
                                                       scrollRect.ymin != previousScrollRect.ymin);
    if (scrolled && previousSurfaceMatrix.isOffAxis()) {
        redrawAll = true;
    } else if (scrolled && surfaceActive && !redrawAll && result == 0) {
        const SPOINT before =
            scrollPixels(state.matrix, previousScrollRect.xmin, previousScrollRect.ymin, shift);
        const int32_t dx = before.x - scrollOffset.x, dy = before.y - scrollOffset.y;
        if (dx != 0 || dy != 0) {
            pendingScrollX += dx / factor;
            pendingScrollY += dy / factor;
            for (int32_t i = 0; i < dirty.count; ++i) {
                SRECT& r = dirty.rects[i];
                if (r.isEmpty()) continue;
                r.xmin += dx;
                r.xmax += dx;
                r.ymin += dy;
                r.ymax += dy;
            }
            for (SObject* child = node->firstChild; child; child = child->nextSibling)
                child->shiftSurfaceSubtree(this, dx, dy);
            if (dx > 0)
                addDirtyRect(
                    SRECT{surfaceRect.xmin, surfaceRect.xmin + dx, surfaceRect.ymin, surfaceRect.ymax},
                    false);
            if (dx < 0)
                addDirtyRect(
                    SRECT{surfaceRect.xmax + dx, surfaceRect.xmax, surfaceRect.ymin, surfaceRect.ymax},
                    false);
            if (dy > 0)
                addDirtyRect(
                    SRECT{surfaceRect.xmin, surfaceRect.xmax, surfaceRect.ymin, surfaceRect.ymin + dy},
                    false);
            if (dy < 0)
                addDirtyRect(
                    SRECT{surfaceRect.xmin, surfaceRect.xmax, surfaceRect.ymax + dy, surfaceRect.ymax},
                    false);
            if ((characterKind != kSpriteChar && characterKind != kMovieRootChar) || node->graphicsList()) {
                addDirtyRect(surfaceRect, false);
                if (player && (player->scriptCompatibilityFlags() & kScrollReportsRedraw)) result = 1;
            }
            if (wasDrawn) invalidateIn(parentTarget, oldClip);
        }
    }

    if (redrawAll) {
        clearDirty();
        SRECT whole = surfaceRect;
        whole.inflate(2 * factor);
        SRECT::intersectionOf(whole, whole, surfaceRect);
        addDirtyRect(whole, false);
        subpixelLocked = 0;
        result = 1;
    }

    // Drawn into the parent this frame or not.
    if (visible != wasDrawn || redrawAll) {
        if (wasDrawn) invalidateIn(parentTarget, oldClip);
        if (visible) invalidateIn(parent, deviceClipRect);
    }
    if (visible)
        surfaceFlags |= kDrawnIntoParent;
    else
        surfaceFlags &= ~kDrawnIntoParent;
    if ((surfaceFlags & kFiltersChanged) && visible) invalidateIn(parent, deviceClipRect);
    surfaceFormat = wantedFormat(parent, surfaceMatrix.isOffAxis());
    previousSurfaceMatrix = surfaceMatrix;
    previousCompositeMatrix = compositeMatrix;
    previousLocalBounds = localBounds;
    previousFeatures = features;
    previousScrollRect = scrollRect;
    previousBackgroundColor = int32_t(backgroundColor);
    previousBakedColorTransform = bakedColorTransform;
    previousCompositeColorTransform = compositeColorTransform;
    if (hasFilters)
        surfaceFlags |= kHadFilters;
    else
        surfaceFlags &= ~kHadFilters;
    if (parent) countedAssign(parentTarget, parent);
    MATRIX children;
    MATRIX::concat(drawMatrix, state.matrix, children);
    state.matrix = projection3D && projection3D->flat() ? SurfaceProjection::contentMatrix(*this) : children;
    if (!surfaceActive) result = 1;
    (void)aux;
    return result;
}

bool RenderStateRecord::canBlitDirectly(const RasterContext* target, const DrawState& state,
                                        const RColor* clip, bool hasCacheMatrix) const {
    if (clip || state.blendStack.depth) return false;
    const ColorTransform& cx = state.colorTransform;
    if (cx.aMul != 256 || cx.rMul != 256 || cx.gMul != 256 || cx.bMul != 256 || cx.aAdd != 0 ||
        cx.rAdd != 0 || cx.gAdd != 0 || cx.bAdd != 0)
        return false;
    if (!sameLinearPart(state.matrix, surfaceMatrix)) return false;
    if (!hasCacheMatrix) {
        // The pixels land on whole pixels only when the content's phase is
        // the origin's: a fractional move paints a bitmap quadrilateral.
        const int32_t factor = std::max(1, sampleFactor());
        if (deviceRect.isEmpty() ||
            int64_t(deviceRect.xmax) - deviceRect.xmin != int64_t(filterSurfaceWidth) * factor ||
            int64_t(deviceRect.ymax) - deviceRect.ymin != int64_t(filterSurfaceHeight) * factor ||
            int64_t(state.matrix.tx) + localBounds.xmin != originX ||
            int64_t(state.matrix.ty) + localBounds.ymin != originY)
            return false;
    }
    (void)target;
    return true;
}

void SObject::shiftSurfaceSubtree(RenderStateRecord* record, int32_t dx, int32_t dy) {
    if (renderState != record) return;
    freeContent();
    if (renderedThroughSurface()) {
        auxRead()->surfaceState->shiftRects(dx, dy);
        flags |= kNodeChanged;
        propagateChange();
    } else if (!boundsCache.isEmpty()) {
        boundsCache.xmin += dx;
        boundsCache.xmax += dx;
        boundsCache.ymin += dy;
        boundsCache.ymax += dy;
    }
    for (SObject* child = firstChild; child; child = child->nextSibling)
        child->shiftSurfaceSubtree(record, dx, dy);
}

void SObject::calcSurfaceBounds(const MATRIX& parentMatrix, SRECT* bounds, SPOINT* offset, bool forDraw) {
    if (host_ && host_->actionsHook()) return;
    MATRIX concatenated, m = matrix;
    MATRIX parentCopy = parentMatrix;
    MATRIX::concat(m, parentCopy, concatenated);
    // A node without auxiliary data has no surface, mask or clip of its
    // own, but its children may.
    const SObjectAuxiliaryData* aux = auxRead();
    const bool own = aux && usesOwnSurface();
    SPOINT offsetHere = offset ? *offset : SPOINT{0, 0};
    if (!own && !bounds && character && kind != kEditTextChar) {
        for (SObject* child = firstChild; child; child = child->nextSibling)
            child->calcSurfaceBounds(concatenated, nullptr, &offsetHere, forDraw);
        return;
    }
    RenderStateRecord* record = own ? aux->surfaceState : nullptr;
    // A draw paints the node directly: set aside, or a texture of a GPU
    // list that took no record for the draw.
    if (forDraw && record && !record->projection3D &&
        (surfaceSetAsideInDraw(*this) || (!record->drawOnly && listGpuInterfaceOf(this))))
        record = nullptr;
    if (record && record->projection3D) {
        if (forDraw)
            drawnProjectedBounds(concatenated, bounds);
        else if (is3DContainer())
            calc3DContainerBounds(concatenated, bounds);
        else
            calc3DBounds(bounds);
        return;
    }
    if (record && forDraw && (!record->drawOnly || sameLinearPart(concatenated, record->surfaceMatrix))) {
        // Laid out for the stage, or like it: its bounds at the draw's place.
        if (bounds && !record->filteredBounds.isEmpty()) {
            SRECT moved = record->filteredBounds;
            shiftSurfaceRectBy(moved, concatenated.tx, concatenated.ty);
            SRECT::unionOf(*bounds, *bounds, moved);
        }
        return;
    }
    if (record) {
        RenderStateRecord* target = treeRecord();
        const int32_t factor = target ? std::max(1, target->sampleFactor()) : 1;
        if (record->features & RenderStateRecord::kScrollRect) {
            // Cut toward zero to whole device pixels of the target.
            SPOINT scroll;
            concatenated.deltaTransformPoint(SPOINT{record->scrollRect.xmin, record->scrollRect.ymin},
                                             scroll);
            offsetHere.x += scroll.x / factor * factor;
            offsetHere.y += scroll.y / factor * factor;
        }
        record->surfaceFlags &= ~RenderStateRecord::kDrawsThreeD;
        record->raster.aaFactor = factor;
        if (record->filterList.count > 0)
            record->features |= RenderStateRecord::kFilters;
        else
            record->features &= ~RenderStateRecord::kFilters;
        DisplayList* list = displayList();
        const bool reusable =
            !forDraw && record->surfaceActive && !record->needsFullRedraw &&
            !(record->surfaceFlags & (RenderStateRecord::kFiltersChanged | RenderStateRecord::kRedrawAll)) &&
            !(flags & kDescendantChanged) && !aux->maskLink &&
            (kind == kSpriteChar || kind == kMovieRootChar) && !(list && list->has3D) &&
            sameLinearPart(concatenated, record->surfaceMatrix);
        if (reusable) {
            // Unchanged inside: last frame's bounds at the new place.
            if (bounds && !record->filteredBounds.isEmpty()) {
                SRECT moved = record->filteredBounds;
                shiftSurfaceRectBy(moved, concatenated.tx, concatenated.ty);
                SRECT::unionOf(*bounds, *bounds, moved);
            }
            return;
        }
    } else if ((flags & kIsMask) || (aux && aux->clipDepth != 0)) {
        return;
    }
    // A rotated node with an opaque background lays out from its bounds in
    // its own space.
    const bool unrotated = record && (record->features & RenderStateRecord::kOpaqueBackground) &&
                           !(record->features & RenderStateRecord::kScrollRect) && concatenated.isOffAxis();
    MATRIX identity;
    identity.setIdentity(concatenated.floatForm());
    const MATRIX& walkMatrix = unrotated ? identity : concatenated;
    SRECT here;
    localBounds(walkMatrix, here);
    for (SObject* child = firstChild; child; child = child->nextSibling) {
        SRECT childBounds;
        SPOINT childOffset = offsetHere;
        child->calcSurfaceBounds(walkMatrix, &childBounds, &childOffset, forDraw);
        SRECT::unionOf(here, here, childBounds);
    }
    // (The mask's place is the stage's: in a draw the surface keeps all.)
    if (!unrotated && !forDraw && aux && aux->maskLink && !(flags & kIsMask) &&
        !aux->maskLink->usesOwnSurface()) {
        // Nothing shows outside the mask.
        SObject* mask = aux->maskLink;
        DrawState maskState;
        mask->parentChainState(maskState, nullptr, false);
        SRECT maskBounds = mask->projectedSubtreeBounds(maskState.matrix);
        SRECT::intersectionOf(here, here, maskBounds);
    }
    if (record) record->layoutSurface(concatenated, here, false);
    if (bounds) SRECT::unionOf(*bounds, *bounds, here);
    if (offset) *offset = offsetHere;
}

void SObject::invalidateLocalRect(const SRECT& rect) {
    SRECT r = rect;
    DisplayList* list = displayList();
    const SObject* top = list ? list->root() : nullptr;
    // Into the space of the surface the node draws into: past every cached
    // ancestor's origin. (3D ancestors are not drawn through surfaces yet.)
    for (const SObject* a = parent; a && a != top; a = a->parent) {
        if (!a->renderedThroughSurface()) continue;
        const RenderStateRecord* record = a->auxRead()->surfaceState;
        shiftSurfaceRectBy(r, -record->originX, -record->originY);
    }
    if (RenderStateRecord* target = treeRecord()) target->addDirtyRect(r, true);
    invalidate(kNodeChanged);
}

} // namespace player
