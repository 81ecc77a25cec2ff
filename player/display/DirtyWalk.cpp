// The walk that turns the change flags left by SObject::invalidate into
// dirty rectangles of the render records before a frame is drawn: a
// changed node invalidates the area it was drawn over and the area it will
// be drawn over, drops its built content and gets its device bounds anew.
// Unchanged subtrees are skipped at their root. Cached surfaces keep their
// own dirty lists; their per-frame calculation belongs to the surface code,
// so here a node with surface features is walked as a plain node.
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"

namespace player {

namespace {
// Bits of the node's own change, of anything to do at or below it, and of
// the changes its children inherit.
constexpr uint32_t kOwnChangeBits = 0x8100001;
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

void SObject::calcTree(const DrawState& parentState, uint32_t walkFlags) {
    // Pending action work ends the walk; what is left stays flagged for
    // the next one.
    if (host_ && host_->actionsHook()) return;
    if (walkFlags == 0 && !(flags & kAnythingToDo)) return;

    DrawState local = parentState;
    const SObjectAuxiliaryData* record = auxRead();
    local.concatNode(matrix, record ? &record->colorTransform : nullptr);

    uint32_t childFlags = walkFlags | (flags & kInheritedChangeBits);
    if ((flags & kIsMask) || isClipDepthMask(this)) childFlags |= kWalkInsideMask;
    if (!(flags & kNodeVisible) && !(flags & kIsMask)) childFlags |= kWalkHidden;

    if (!(childFlags & kOwnChangeBits)) {
        flags &= ~uint32_t(kDescendantChanged | kScriptMoved);
    } else {
        freeContent();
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
}

} // namespace player
