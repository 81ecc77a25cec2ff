// The walk that turns the change flags left by SObject::invalidate into
// dirty rectangles of the render records before a frame is drawn: a
// changed node invalidates the area it was drawn over and the area it will
// be drawn over, drops its built content and gets its device bounds anew.
// Unchanged subtrees are skipped at their root. A node drawn through its
// own surface has its surface calculated here; its subtree's dirty
// rectangles collect in the surface's list and are carried into the
// parent target after the children.
#include <algorithm>

#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderRegions.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"

namespace player {

namespace {
// Bits of the node's own change, of anything to do at or below it, and of
// the changes its children inherit.
constexpr uint32_t kOwnChangeBits = 0x8100001;
// The pixels of the script bitmap a node shows changed.
constexpr uint32_t kBitmapPixelsChanged = 0x8000000;
constexpr uint32_t kAnythingToDo = 0x8100003;
constexpr uint32_t kInheritedChangeBits = 0x28140001;
// Walk flags: under an invisible node; under a mask.
constexpr uint32_t kWalkHidden = 0x20000;
constexpr uint32_t kWalkInsideMask = 0x4000000;
// Cleared once a changed node's areas are recorded.
constexpr uint32_t kChangeBitsDone = 0x1 | 0x2 | 0x40000 | 0x100000 | 0x8000000 | 0x20000000;

bool isClipDepthMask(const SObject* node) {
    const SObjectAuxiliaryData* record = node->auxRead();
    return record && record->clipDepth != 0;
}
} // namespace

void SObject::deviceBounds(const MATRIX& m, SRECT& out) const {
    out.setEmpty();
    SRECT local;
    if (kindBounds(true, local) && !local.isEmpty()) m.transformRect(local, out);
}

bool SObject::invalidateChangedPixels(const DrawState& local, bool shown) {
    BitmapFillRef* ref = shownBitmapRef();
    BitmapDataCore* bitmap = ref ? ref->bitmap : nullptr;
    if (!bitmap || !bitmap->hasPixels()) return false;
    SRECT changed = ref->changed;
    ref->changed.setEmpty();
    if (!changed.isEmpty()) {
        const int32_t w = bitmap->width(), h = bitmap->height();
        auto twips = [](int32_t v, int32_t limit) { return std::clamp(v, 0, std::max(limit, 0)) * 20; };
        const SRECT area{twips(changed.xmin, w), twips(changed.xmax, w), twips(changed.ymin, h),
                         twips(changed.ymax, h)};
        SRECT device;
        if (area.xmax > area.xmin && area.ymax > area.ymin && shown) {
            local.matrix.transformRect(area, device);
            if (RenderStateRecord* target = treeRecord()) target->addDirtyRect(device, true);
        }
    }
    flags &= ~uint32_t(kBitmapPixelsChanged | kDescendantChanged);
    setRenderState(parent->surfaceTarget());
    deviceBounds(local.matrix, boundsCache);
    return true;
}

void SObject::calcTree(const DrawState& parentState, uint32_t walkFlags) {
    // Pending action work ends the walk; what is left stays flagged for
    // the next one.
    if (host_ && host_->actionsHook()) return;
    if (walkFlags == 0 && !(flags & kAnythingToDo)) return;

    if ((flags & kOwnChangeBits) && host_)
        if (RenderRegions* regions = host_->renderRegions()) regions->nodeChanged(this);

    DrawState local = parentState;
    const SObjectAuxiliaryData* record = auxRead();
    local.concatNode(matrix, record ? &record->colorTransform : nullptr);

    uint32_t childFlags = walkFlags | (flags & kInheritedChangeBits);
    if ((flags & kIsMask) || isClipDepthMask(this)) childFlags |= kWalkInsideMask;
    if (!(flags & kNodeVisible) && !(flags & kIsMask)) childFlags |= kWalkHidden;

    // A node drawn through its own surface: from here down everything is
    // in the surface's space, where a move of the node changes nothing
    // unless the surface is drawn again whole.
    // (GPU targets draw 3D nodes through their edges for now, and draws
    // into bitmaps, which are the software's, too; a node whose texture was
    // refused is drawn directly.)
    RenderStateRecord* own = nullptr;
    // Whether the node's old drawing is in the target it draws into (not in
    // a surface of its own that was active at the last calculation).
    bool drawnIntoTarget = true;
    IGPUCompositing* gpu = listGpuInterfaceOf(this);
    if (parent && usesOwnSurface() && !surfaceSetAsideInDraw(*this) &&
        (record->surfaceState->drawOnly || !(gpu && (!drawsProjectedOnGpu() || gpuSurfacesHeld())))) {
        own = record->surfaceState;
        drawnIntoTarget = !own->surfaceActive;
        const bool visible = !(childFlags & kWalkHidden);
        MATRIX unplaced = local.matrix;
        const int32_t redraw = own->calcSurface(this, local, visible);
        if (gpu && own->drawFailed && own->surfaceActive) {
            // Laid out as a node without a usable surface.
            own->surfaceActive = 0;
            own->drawMatrix = own->scrollMatrix;
            MATRIX::concat(own->scrollMatrix, unplaced, local.matrix);
        }
        if (flags & kOwnChangeBits) own->changedSinceShown = 1;
        if (!own->surfaceActive)
            own = nullptr;
        else if (redraw == 0)
            childFlags &= ~kInheritedChangeBits;
    } else if (parent && record && record->surfaceState && record->surfaceState->surfaceActive &&
               !usesOwnSurface() && !isClipDepthMask(this)) {
        // Drawn through a surface at the last calculation and no longer:
        // what the surface covered in the target goes with the surfaces,
        // and the subtree is laid out in the target's space again.
        RenderStateRecord* was = record->surfaceState;
        if ((flags & kDrawn) || (was->surfaceFlags & RenderStateRecord::kDrawnIntoParent))
            if (RenderStateRecord* target = treeRecord()) target->addDirtyRect(was->deviceClipRect, true);
        was->deviceRect.setEmpty();
        was->surfaceFlags &= ~RenderStateRecord::kDrawnIntoParent;
        was->releaseSurfaces(true);
        flags &= ~uint32_t(kDrawn);
        childFlags |= kNodeChanged;
    }

    // A script bitmap whose pixels alone changed: only the changed pixels
    // are drawn again.
    if (!own && walkFlags == 0 && parent && kind == kScriptBitmapChar &&
        (flags & kOwnChangeBits) == kBitmapPixelsChanged && !usesOwnSurface() &&
        invalidateChangedPixels(local, !(childFlags & kWalkHidden)))
        return;

    if (!(childFlags & kOwnChangeBits) && !(own && (flags & kOwnChangeBits))) {
        flags &= ~uint32_t(kDescendantChanged | kRestackedOrRecomposed);
    } else if (own) {
        // Its own drawing lands in its surface.
        freeContent();
        // A surface made in this calculation: the node's old drawing is in
        // its target, where it must be cleared.
        if (flags & kDrawn) {
            RenderStateRecord* old = drawnIntoTarget ? treeRecord() : own;
            if (old) old->addDirtyRect(boundsCache, true);
        }
        flags &= ~uint32_t(kDrawn);
        setRenderState(parent->surfaceTarget());
        deviceBounds(local.matrix, boundsCache);
        if (!boundsCache.isEmpty()) own->addDirtyRect(boundsCache, true);
        flags &= ~kChangeBitsDone;
    } else {
        // A static text changed in another way than its matrix and colours
        // keeps the glyph edges it has.
        if (!staticTextEdgesHold(local, true))
            freeContent();
        else
            compactKeptTextEdges();
        if (flags & kDrawn) {
            if (RenderStateRecord* target = treeRecord()) target->addDirtyRect(boundsCache, true);
            flags &= ~uint32_t(kDrawn);
        }
        if (parent) {
            setRenderState(parent->surfaceTarget());
            deviceBounds(local.matrix, boundsCache);
            DisplayList* list = displayList();
            if (list && list->currentClipRect && !(childFlags & kWalkInsideMask))
                SRECT::intersectionOf(boundsCache, boundsCache, *list->currentClipRect);
        }
        if (!(childFlags & kWalkHidden) && !boundsCache.isEmpty())
            if (RenderStateRecord* target = treeRecord()) target->addDirtyRect(boundsCache, true);
        flags &= ~kChangeBitsDone;
    }

    for (SObject* child = firstChild; child; child = child->nextSibling) child->calcTree(local, childFlags);
    if (own) own->propagateDirtyRects(treeRecord());
}

} // namespace player
