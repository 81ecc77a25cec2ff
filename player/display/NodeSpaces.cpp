// The ancestor walks that put a node's geometry into other spaces: the
// parent chain to device samples, the concatenated matrix and colour
// transform of script transforms, pixel bounds, bounds in another space,
// and stage points in the spaces of cached surfaces. Nodes with 3D
// transforms end the 2D chain; their projection is not handled here.
#include <algorithm>

#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/RichEdit.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/render/soft/vector/GraphicsEdges.h"

namespace player {

namespace {
constexpr int32_t kEdgeBoundsFrom = 8;

// out = first followed by second, the inputs left in their forms.
MATRIX followedBy(const MATRIX& first, const MATRIX& second) {
    MATRIX a = first, b = second, out;
    MATRIX::concat(a, b, out);
    return out;
}

MATRIX uniformScale(double scale, bool floatForm) {
    return floatForm ? MATRIX::floating(float(scale), 0, 0, float(scale))
                     : MATRIX::fixed(int32_t(scale * 65536.0), 0, 0, int32_t(scale * 65536.0));
}

bool floatMatrices(const SObject* node) {
    return node->host() && node->host()->usesFloatMatrices();
}

const ColorTransform* colorTransformOf(const SObject* node) {
    const SObjectAuxiliaryData* record = node->auxRead();
    return record ? &record->colorTransform : nullptr;
}

bool inside(const SRECT& r, const SPOINT& p) {
    return !r.isEmpty() && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

void unite(SRECT& into, const SRECT& r) {
    SRECT::unionOf(into, into, r);
}
} // namespace

bool SObject::concatToRoot(DrawState& state, SPOINT* point, bool removeViewScale) const {
    DisplayList* list = displayList();
    if (list && list->root() == this) {
        state.matrix = followedBy(state.matrix, list->rootState.matrix);
        if (removeViewScale && list->viewScale != 1.0f)
            state.matrix =
                followedBy(state.matrix, uniformScale(1.0 / list->viewScale, state.matrix.floatForm()));
        return true;
    }
    if (isBitmapDrawRoot()) {
        // A draw into a bitmap: the chain ends at its camera.
        DisplayList* drawList = list ? list : (host_ ? host_->mainDisplayList() : nullptr);
        state.matrix = followedBy(state.matrix, drawList->bitmapDrawCamera);
        state.concatNode(matrix, colorTransformOf(this));
        return true;
    }
    if (!parent || !parent->concatToRoot(state, point, removeViewScale)) return false;
    state.concatNode(matrix, colorTransformOf(this));
    if (renderedThroughSurface()) {
        const RenderStateRecord* record = auxRead()->surfaceState;
        if (point && !inside(record->targetBounds, *point)) return false;
        state.matrix = followedBy(record->drawMatrix, state.matrix);
        if (record->surfaceActive && point) {
            point->x -= record->originX;
            point->y -= record->originY;
        }
    }
    return true;
}

bool SObject::parentChainState(DrawState& state, SPOINT* point, bool removeViewScale) const {
    state.matrix.setIdentity(floatMatrices(this));
    state.colorTransform.setIdentity();
    state.blendStack = BlendStack{};
    if (!parent) return false;
    return parent->concatToRoot(state, point, removeViewScale);
}

void SObject::concatenatedMatrix(PixelMatrix& out, bool stageRelative) const {
    DrawState state;
    parentChainState(state, nullptr, true);
    state.concatNode(matrix, nullptr);
    const double toPixels = 20.0 / sampleFactor();
    const MATRIX& m = state.matrix;
    out = PixelMatrix{m.getA() * toPixels, m.getB() * toPixels, m.getC() * toPixels,
                      m.getD() * toPixels, m.tx * toPixels,     m.ty * toPixels};
    DisplayList* list = displayList();
    if (!stageRelative || !list) return;
    // Stage pixels to device pixels: twenty twips a pixel through the view
    // matrix, over the sample factor.
    const MATRIX& v = list->rootState.matrix;
    const double a = v.getA() * toPixels, b = v.getB() * toPixels, c = v.getC() * toPixels,
                 d = v.getD() * toPixels;
    const double tx = v.tx * toPixels, ty = v.ty * toPixels;
    const double det = a * d - b * c;
    if (det == 0) return;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    const double itx = -(tx * ia + ty * ic), ity = -(tx * ib + ty * id);
    const PixelMatrix m1 = out;
    out.a = m1.a * ia + m1.b * ic;
    out.b = m1.a * ib + m1.b * id;
    out.c = m1.c * ia + m1.d * ic;
    out.d = m1.c * ib + m1.d * id;
    out.tx = m1.tx * ia + m1.ty * ic + itx;
    out.ty = m1.tx * ib + m1.ty * id + ity;
}

ColorTransform SObject::concatenatedColorTransform() const {
    DrawState state;
    parentChainState(state, nullptr, false);
    if (const ColorTransform* own = colorTransformOf(this)) state.colorTransform.concat(*own);
    return state.colorTransform;
}

GraphicsCommandList* SObject::graphicsList() const {
    const SObjectAuxiliaryData* record = auxRead();
    return record ? static_cast<GraphicsCommandList*>(record->graphics) : nullptr;
}

SRECT SObject::graphicsFillBounds() {
    SRECT exact;
    exact.setEmpty();
    if (GraphicsCommandList* list = graphicsList())
        legacyExactBounds(*list, this, MATRIX::identity(floatMatrices(this)), exact);
    return exact;
}

bool SObject::kindBounds(bool withStrokes, SRECT& out) const {
    // Text-field engines report their own bounds once they exist.
    if (kind == kEditTextChar)
        if (const RichEdit* engine = richEdit(); engine && engine->fieldBounds(out)) return true;
    const bool drawable =
        kind == kShapeChar || kind == kSpriteChar || kind == kMovieRootChar || kind == kTimelineRootChar;
    if (const GraphicsCommandList* list = drawable ? graphicsList() : nullptr) {
        out = withStrokes ? list->strokeBounds() : list->shapeBounds();
        return true;
    }
    if (!character) return false;
    if (withStrokes || contentVersion() < kEdgeBoundsFrom)
        out = character->shapeBounds;
    else
        out = character->edgeBounds;
    return true;
}

SRECT SObject::subtreeBounds(const MATRIX& parentMatrix, bool useIdentity, bool withoutStrokes,
                             bool keepStage, bool removeViewScale, const MATRIX* given) const {
    MATRIX n;
    if (given)
        n = *given;
    else if (useIdentity)
        n.setIdentity(floatMatrices(this));
    else
        n = followedBy(matrix, parentMatrix);
    SRECT result;
    if (renderedThroughSurface()) {
        const RenderStateRecord* record = auxRead()->surfaceState;
        if (record->previousFeatures & RenderStateRecord::kScrollRect) {
            n.transformRect(record->clipRect, result);
            return result;
        }
    }
    SRECT local;
    if (kindBounds(!withoutStrokes, local) && !local.isEmpty()) n.transformRect(local, result);
    for (const SObject* child = firstChild; child; child = child->nextSibling)
        unite(result, child->subtreeBounds(n, false, withoutStrokes, keepStage, removeViewScale));
    return result;
}

SRECT SObject::boundsInSpace(bool toStage, bool withoutStrokes, bool removeViewScale) const {
    MATRIX m;
    m.setIdentity(floatMatrices(this));
    if (toStage) {
        DisplayList* list = displayList();
        for (const SObject* a = parent; a; a = a->parent) {
            if (list && a == list->root()) {
                m = followedBy(m, list->rootState.matrix);
                break;
            }
            if (a->renderedThroughSurface()) m = followedBy(m, a->auxRead()->surfaceState->scrollMatrix);
            m = followedBy(m, a->matrix);
        }
    }
    return subtreeBounds(m, false, withoutStrokes, toStage, removeViewScale);
}

SRECT SObject::pixelBounds() const {
    DrawState state;
    parentChainState(state, nullptr, true);
    state.concatNode(matrix, nullptr);
    SRECT local;
    if (GraphicsCommandList* list = graphicsList()) {
        // Only the list's cached bounds change here, not the node.
        list->computeExactBounds(const_cast<SObject*>(this));
        unite(local, list->strokeBounds());
    }
    for (const SObject* child = firstChild; child; child = child->nextSibling)
        unite(local, child->boundsInSpace(false, false, true));
    if (local.isEmpty()) local = SRECT{0, 0, 0, 0};
    SRECT mapped;
    state.matrix.transformRect(local, mapped);
    const int32_t size = sampleFactor();
    auto axis = [size](int32_t lo, int32_t hi, int32_t& start, int32_t& extent) {
        start = lo / size;
        extent = (hi - lo + size - 1) / size;
        if (extent <= 0) start += extent;
    };
    int32_t x, y, width, height;
    axis(mapped.xmin, mapped.xmax, x, width);
    axis(mapped.ymin, mapped.ymax, y, height);
    return SRECT{x, x + width, y, y + height};
}

SPOINT SObject::surfaceOffsetSum() const {
    SPOINT sum{0, 0};
    DisplayList* list = displayList();
    for (const SObject* a = parent; a && !(list && a == list->root()); a = a->parent) {
        // A 3D node's 3D children draw past its surface.
        if (!a->renderedThroughSurface() || a->holds3DChildren()) continue;
        const RenderStateRecord* record = a->auxRead()->surfaceState;
        if (!record->surfaceActive) continue;
        sum.x += record->originX;
        sum.y += record->originY;
    }
    return sum;
}

void SObject::stagePointToSurface(SPOINT& point) const {
    DisplayList* list = displayList();
    for (const SObject* n = this; n && !(list && n == list->root()); n = n->parent) {
        if (!n->renderedThroughSurface()) continue;
        const RenderStateRecord* record = n->auxRead()->surfaceState;
        if (!record->surfaceActive) continue;
        const int32_t size = std::max(1, record->sampleFactor());
        point.x -= record->originX / size;
        point.y -= record->originY / size;
    }
}

const MATRIX* SObject::cacheAsBitmapMatrix() const {
    const SObjectAuxiliaryData* record = auxRead();
    if (!record || !record->cacheAsBitmapMatrix || (flags & kIsMask) || record->matrix3D) return nullptr;
    if (!record->surfaceState || !(record->surfaceState->features & RenderStateRecord::kCacheAsBitmap))
        return nullptr;
    return &record->cacheAsBitmapMatrix->matrix;
}

} // namespace player
