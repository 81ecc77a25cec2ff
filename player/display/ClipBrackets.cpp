// Masks in the render walk. A node placed with a clip depth clips the
// siblings that follow it up to that depth; a script mask clips the node
// that names it and its subtree. In software a mask's edges fill a clip
// fill that every edge drawn under it names, so the rasterizer paints them
// only inside the mask; clips nest through the fill they are registered
// in. On the GPU a mask is a stencil clip level. The rectangle tests let a
// clip stand in as a scissor rectangle.
#include <algorithm>
#include <cstdint>

#include "player/display/DisplayList.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/RenderRegions.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/ShapeEdges.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

namespace {

// The whole plane as a scissor, for clips whose bounds cannot be known.
constexpr SRECT kUnboundedScissor{0, 65536, 0, 65536};

// The clip a fill is registered in: 1 (not a fill) for none.
RColor* nestedIn(RColor* clip) {
    return clip ? clip : RColor::chainEnd();
}

uint16_t clipDepthOf(const SObject* node) {
    const SObjectAuxiliaryData* record = node->auxRead();
    return record ? record->clipDepth : 0;
}

// The first sibling after node whose depth exceeds depth, or null.
SObject* siblingBeyond(SObject* node, int32_t depth) {
    SObject* s = node->nextSibling;
    while (s && s->depth <= depth) s = s->nextSibling;
    return s;
}

// Turns a scissor in samples into the pixels it touches: a mask ending
// inside a pixel keeps that pixel, which its stencil then covers in part.
SRECT scissorInPixels(const SRECT& samples, int32_t factor) {
    SRECT out = samples;
    if (factor > 1 && !out.isEmpty()) {
        out.xmax += factor - 1;
        out.ymax += factor - 1;
        out.scaleDownBySamples(factor);
    }
    return out;
}

void setMaskMode(IGPUCompositing* gpu, uint8_t on, int32_t first) {
    TessellatorSettings& settings = gpu->tessellatorSettings();
    settings.maskMode = on;
    if (on) {
        settings.option[0] = first;
        settings.option[1] = 0;
    }
}

// The two straight vertical edges of a list as their rectangle; false for
// any other list.
bool twoVerticalEdges(const REdge* list, SRECT& out) {
    const REdge* first = list;
    const REdge* second = first ? first->next : nullptr;
    if (!first || !second || second->next) return false;
    for (const REdge* e : {first, second})
        if (!e->isStraight || e->x1 != e->x2) return false;
    out = SRECT{std::min(first->x1, second->x1), std::max(first->x1, second->x1), first->y1, first->y2};
    return true;
}

} // namespace

SObject* SObject::updateClipBracket(RasterContext* raster, const DrawState& state, RColor* clip, void* direct,
                                    int32_t mode) {
    if (host_ && host_->actionsHook()) return nullptr;
    IGPUCompositing* gpu = gpuInterfaceOf(this);
    if (!gpu) direct = nullptr;
    // A 3D mask cannot clip: its siblings draw unclipped.
    if (is3D()) return nextSibling;
    const int32_t clipDepth = clipDepthOf(this);
    RenderRegions* regions = mode == 0 && raster && host_ ? host_->renderRegions() : nullptr;
    const uint64_t start = regions ? regions->regionTime() : 0;

    RColor* bracketClip = colors;
    bool leafMask = false;
    if (mode == 0) {
        if (firstChild) {
            // The whole subtree is the mask.
            bracketClip = clip;
            applyMask(raster, this, bracketClip, &state);
        } else {
            if (boundsCache.isEmpty()) return nextSibling;
            // A mask off the dirty area hides all its bracket does there.
            if (!raster || !raster->intersectsDirty(boundsCache)) return siblingBeyond(this, clipDepth);
            if (gpu) {
                SRECT scissor;
                bool bounded = true;
                for (SObject* s = nextSibling; s && s->depth <= clipDepth && bounded; s = s->nextSibling) {
                    if (clipDepthOf(s)) continue;
                    SRECT b;
                    if (!s->subtreeDeviceBounds(state, b)) bounded = false;
                    SRECT::unionOf(scissor, scissor, b);
                }
                if (bounded) {
                    SRECT::intersectionOf(scissor, scissor, boundsCache);
                    if (scissor.isEmpty()) return siblingBeyond(this, clipDepth);
                    scissor = scissorInPixels(scissor, raster->aaFactor);
                } else {
                    scissor = kUnboundedScissor;
                }
                setMaskMode(gpu, 1, 0);
                gpu->beginClip(scissor);
                DrawState own;
                own.matrix = state.matrix;
                own.concatNode(matrix, nullptr);
                buildEdges(own, nullptr, false, false);
                gpu->endClipDefinition();
                setMaskMode(gpu, 0, 0);
            } else {
                DrawState own;
                own.matrix = state.matrix;
                own.colorTransform = state.colorTransform;
                const SObjectAuxiliaryData* record = auxRead();
                own.concatNode(matrix, record ? &record->colorTransform : nullptr);
                buildEdges(own, nullptr, false, false, true);
                // Without a clip fill the bracket draws unclipped rather
                // than not at all.
                if (!colors || colors->kind != RColor::kMask) return nextSibling;
            }
            flags |= kDrawn;
            if (!gpu) raster->addShape(static_cast<REdge*>(edges), colors, nestedIn(clip), nullptr);
            bracketClip = colors;
            leafMask = true;
        }
    }

    SObject* s = nextSibling;
    while (s && s->depth <= clipDepth) {
        if (clipDepthOf(s)) {
            s = s->updateClipBracket(raster, state, bracketClip, direct, mode);
        } else {
            s->updateTree(raster, state, bracketClip, direct, nullptr, mode);
            s = s->nextSibling;
        }
        if (host_ && host_->contentError()) break;
    }
    if (mode == 0 && gpu) gpu->popClip();
    // The mask's geometry with what it clipped, for a profiling tool.
    if (leafMask && regions) sendPaintRegion(regions, ".rend.update.object.clipbracket", raster, start);
    return s;
}

void SObject::applyMask(RasterContext* raster, SObject* mask, RColor*& clip, const DrawState* given) {
    DrawState maskState;
    if (given) {
        maskState.matrix = given->matrix;
        maskState.colorTransform = given->colorTransform;
    } else {
        mask->parentChainState(maskState, nullptr, false);
        // Both in the space of the surface this node draws into.
        const SPOINT maskOffset = mask->surfaceOffsetSum(), ownOffset = surfaceOffsetSum();
        maskState.matrix.tx += maskOffset.x - ownOffset.x;
        maskState.matrix.ty += maskOffset.y - ownOffset.y;
    }
    if (IGPUCompositing* gpu = gpuInterfaceOf(this)) {
        DrawState ownState;
        if (given) {
            ownState.matrix = given->matrix;
        } else {
            parentChainState(ownState, nullptr, false);
        }
        SRECT maskBounds, ownBounds, scissor = kUnboundedScissor;
        if (mask->subtreeDeviceBounds(maskState, maskBounds) && subtreeDeviceBounds(ownState, ownBounds)) {
            SRECT::intersectionOf(scissor, maskBounds, ownBounds);
            scissor = scissorInPixels(scissor, raster ? raster->aaFactor : sampleFactor());
        }
        setMaskMode(gpu, 1, 1);
        gpu->beginClip(scissor);
        mask->addMaskEdges(raster, maskState, nullptr);
        gpu->endClipDefinition();
        setMaskMode(gpu, 0, 0);
        return;
    }
    if (!raster) return;
    RColor* fill = makeClipFill(raster, nullptr);
    mask->addMaskEdges(raster, maskState, fill);
    // The mask's edges name the new fill now; the old one can go.
    while (mask->colors) {
        RColor* next = mask->colors->next;
        delete mask->colors;
        mask->colors = next;
    }
    mask->colors = fill;
    raster->addShape(nullptr, fill, nestedIn(clip), nullptr);
    clip = fill;
}

void SObject::applyScrollClip(RasterContext* raster, const DrawState& state, RColor*& clip) {
    const SObjectAuxiliaryData* record = auxRead();
    RenderStateRecord* s = record ? record->surfaceState : nullptr;
    if (!s || !raster || gpuInterfaceOf(this)) return;
    delete s->scrollClipFill;
    RColor* fill = s->scrollClipFill = makeClipFill(raster, nullptr);
    s->buildScrollClipEdges(state.matrix, fill);
    // An empty scroll rectangle leaves a clip without edges: nothing shows.
    if (s->scrollClipEdges) raster->addShape(s->scrollClipEdges, nullptr, nullptr, nullptr);
    raster->addShape(nullptr, fill, nestedIn(clip), nullptr);
    clip = fill;
}

void RenderStateRecord::buildScrollClipEdges(const MATRIX& m, RColor* fill) {
    REdge::freeList(scrollClipEdges);
    scrollClipEdges = nullptr;
    const SRECT& r = clipRect;
    if (r.isEmpty()) return;
    SPOINT corners[4];
    const SPOINT local[4] = {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmax, r.ymax}, {r.xmin, r.ymax}};
    for (int i = 0; i < 4; ++i) m.transformPoint(local[i], corners[i]);
    for (int i = 0; i < 4; ++i) addStraightEdge(corners[i], corners[(i + 1) % 4], fill, &scrollClipEdges);
}

void SObject::addMaskEdges(RasterContext* raster, DrawState& state, RColor* fill) {
    flags |= kDrawn;
    const SObjectAuxiliaryData* record = auxRead();
    state.concatNode(matrix, record ? &record->colorTransform : nullptr);
    if (is3D()) return;
    const bool gpu = gpuInterfaceOf(this) != nullptr;
    buildEdges(state, nullptr, false, false, true);
    if (!gpu && raster) {
        for (REdge* e = static_cast<REdge*>(edges); e; e = e->next) {
            e->rule = REdge::kRuleWinding;
            e->fill1 = fill;
            if (e->fill2) e->fill2 = fill;
        }
        if (edges) raster->addShape(static_cast<REdge*>(edges), nullptr, nullptr, nullptr);
    }
    for (SObject* child = firstChild; child; child = child->nextSibling) {
        DrawState copy;
        copy.matrix = state.matrix;
        copy.colorTransform = state.colorTransform;
        child->addMaskEdges(raster, copy, fill);
    }
}

bool SObject::subtreeDeviceBounds(const DrawState& parentState, SRECT& out) const {
    out.setEmpty();
    if (usesOwnSurface()) return false;
    MATRIX m = matrix;
    MATRIX parentMatrix = parentState.matrix;
    MATRIX::concat(m, parentMatrix, m);
    localBounds(m, out);
    DrawState state;
    state.matrix = m;
    for (const SObject* child = firstChild; child; child = child->nextSibling) {
        SRECT b;
        if (!child->subtreeDeviceBounds(state, b)) return false;
        SRECT::unionOf(out, out, b);
    }
    return true;
}

bool SObject::maskRectangle(bool& oneRect, SRECT& rect) const {
    if (edges) {
        SRECT r;
        if (!twoVerticalEdges(static_cast<const REdge*>(edges), r)) {
            oneRect = false;
            return false;
        }
        if (rect.isEmpty()) {
            rect = r;
            oneRect = true;
        } else {
            SRECT joined;
            SRECT::unionOf(joined, rect, r);
            const bool contains = joined == r;
            const bool inside = joined == rect;
            if (contains)
                oneRect = true;
            else if (!inside)
                oneRect = false;
            rect = joined;
        }
    }
    bool all = true;
    for (const SObject* child = firstChild; child; child = child->nextSibling)
        all = child->maskRectangle(oneRect, rect) && all;
    return all;
}

bool SObject::rectangularClip(RColor* clip, SRECT* rect, bool searchBrackets) const {
    const int32_t factor = sampleFactor();
    for (RColor* f = clip; RColor::isFill(f); f = f->clipper) {
        const SObject* owner = nullptr;
        for (const SObject* n = this; n && !owner; n = n->parent) {
            const SObjectAuxiliaryData* record = n->auxRead();
            const SObject* candidate = record ? record->maskLink : nullptr;
            if (!candidate && searchBrackets && n->parent) {
                // The bracket before n that owns the fill, else the last one.
                const SObject* last = nullptr;
                for (const SObject* s = n->parent->firstChild; s && s != n; s = s->nextSibling) {
                    if (!clipDepthOf(s)) continue;
                    last = s;
                    if (s->colors == f) {
                        candidate = s;
                        break;
                    }
                }
                if (!candidate) candidate = last;
            }
            if (!candidate || candidate->colors != f) continue;
            if (!(candidate->flags & kIsMask) && !clipDepthOf(candidate)) continue;
            bool oneRect = false;
            SRECT r;
            // The clip must be the mask's only one (the parsed fills its
            // edges no longer name may follow it).
            for (const RColor* other = f->next; other; other = other->next)
                if (other->kind == RColor::kMask) return false;
            if (!candidate->maskRectangle(oneRect, r) || !oneRect) return false;
            owner = candidate;
            if (factor > 1) r.scaleDownBySamples(factor);
            if (r.isEmpty()) return false;
            if (rect) {
                if (rect->isEmpty())
                    *rect = r;
                else
                    SRECT::intersectionOf(*rect, *rect, r);
            }
        }
        if (!owner) return false;
    }
    return !rect || !rect->isEmpty();
}

void edgeListBounds(const REdge* list, SRECT& rect) {
    for (const REdge* e = list; e; e = e->next) {
        SRECT b{std::min({e->x1, e->cx, e->x2}), std::max({e->x1, e->cx, e->x2}),
                std::min({e->y1, e->cy, e->y2}), std::max({e->y1, e->cy, e->y2})};
        SRECT::unionOf(rect, rect, b);
    }
}

void SObject::flushAndReclip(RasterContext* raster, RColor* clip) {
    if (!raster) return;
    if (hardwareTargetOf(raster))
        raster->flushToTarget(raster->targetLayer);
    else
        raster->paint();
    if (RColor::isFill(clip)) reapplyAncestorClips(raster);
}

void SObject::reapplyAncestorClips(RasterContext* raster) {
    for (SObject* n = this; n; n = n->parent) {
        const SObjectAuxiliaryData* record = n->auxRead();
        if (SObject* mask = record ? record->maskLink : nullptr) {
            mask->copyClipEdges(raster);
            continue;
        }
        if (!n->parent) continue;
        for (SObject* s = n->parent->firstChild; s && s != n; s = s->nextSibling)
            if (clipDepthOf(s)) s->copyClipEdges(raster);
    }
}

void SObject::copyClipEdges(RasterContext* raster) {
    REdge* copies = nullptr;
    for (REdge* e = static_cast<REdge*>(edges); e; e = e->next) {
        REdge* copy = new (std::nothrow) REdge(*e);
        if (!copy) break;
        copy->rowNext = nullptr;
        copy->storage = REdge::kAlone;
        copy->next = copies;
        copies = copy;
    }
    if (copies) {
        raster->addShape(copies, nullptr, nullptr, nullptr);
        REdge* tail = copies;
        while (tail->next) tail = tail->next;
        tail->next = static_cast<REdge*>(edgeCopies);
        edgeCopies = copies;
    }
    for (SObject* child = firstChild; child; child = child->nextSibling) child->copyClipEdges(raster);
}

} // namespace player
