// The 3D state of display nodes: switching a node between 2D and 3D,
// keeping every node between two 3D nodes 3D, and the concatenated 3D
// matrix from a node's space to the camera space of its projection.
#include <algorithm>

#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/SurfaceProjection.h"
#include "player/geometry/Matrix3D.h"
#include "player/geometry/PerspectiveRecord.h"

namespace player {

namespace {

// out = first followed by second.
MATRIX then3D(const MATRIX& first, const MATRIX& second) {
    MATRIX a = first, b = second, out;
    MATRIX::concat(a, b, out);
    return out;
}

bool insideInclusive(const SRECT& r, const SPOINT& p) {
    return p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

} // namespace

SurfaceProjection* SObject::surfaceProjection() const {
    const SObjectAuxiliaryData* record = auxRead();
    return record && record->surfaceState ? record->surfaceState->projection3D : nullptr;
}

bool SObject::make3D() {
    if (is3D()) return true;
    RenderStateRecord* state = DisplayList::ensureSurfaceRecord(this);
    if (!state) return false;
    if (host_) host_->setSurfacesPresent();
    if (!state->projection3D) state->projection3D = new SurfaceProjection();
    if (DisplayList* list = displayList()) list->has3D = 1;
    state->features |= RenderStateRecord::kFilters | RenderStateRecord::kThreeD;
    invalidate(kNodeChanged, nullptr);
    state->needsFullRedraw = 1;
    SurfaceProjection* projection = state->projection3D;
    projection->localMatrix.fromMATRIX(matrix, 1.0f);
    projection->dirty = true;
    projection->decompositionValid = false;
    matrix.setIdentity(host_ && host_->usesFloatMatrices());
    return true;
}

void SObject::invalidateProjection() {
    SurfaceProjection* projection = surfaceProjection();
    if (!projection) {
        invalidate(kNodeChanged, nullptr);
        return;
    }
    projection->dirty = true;
    if (DisplayList* list = displayList()) list->setNeedsCalc();
    // The ancestors learn that something below changed; the node itself is
    // visited by the dirty walk without its own change bit.
    propagateChange();
    flags |= kDescendantChanged;
}

void SObject::drop3D() {
    const SObjectAuxiliaryData* record = auxRead();
    RenderStateRecord* state = record ? record->surfaceState : nullptr;
    if (!state) return;
    delete state->projection3D;
    state->projection3D = nullptr;
    state->features &= ~RenderStateRecord::kThreeD;
    state->needsFullRedraw = 1;
    invalidate(kNodeChanged, nullptr);
}

SObject* SObject::nearest3DAncestor() const {
    for (SObject* a = parent; a; a = a->parent)
        if (a->is3D()) return a;
    return nullptr;
}

bool SObject::make3DInSubtree(SObject* above) {
    const bool own = is3D();
    SObject* passed = own ? this : above;
    bool below = false;
    for (SObject* child = firstChild; child; child = child->nextSibling)
        below = child->make3DInSubtree(passed) || below;
    if (!own && above && below) make3D();
    return own || below;
}

void SObject::make3DUpTo(SObject* ancestor) {
    if (!is3D() || !ancestor) return;
    for (SObject* a = parent; a && a != ancestor; a = a->parent)
        if (!a->is3D()) a->make3D();
}

void SObject::ensure3DChain(SObject* above) {
    make3DInSubtree(above);
    make3DUpTo(above);
}

bool SObject::concatenated3DMatrix(Matrix3D& out, const SPOINT* point,
                                   const PerspectiveRecord* projection) const {
    // The node a draw into a bitmap paints is drawn without its own
    // transform, 3D or not: its chain ends at the draw's camera.
    const bool drawRoot = isBitmapDrawRoot();
    SurfaceProjection* own = drawRoot ? nullptr : surfaceProjection();
    if (own) {
        if (!parent || !parent->concatenated3DMatrix(out, point, projection)) return false;
        Matrix3D::multiply(out, own->localMatrix, out); // out × local: the local transform first
        const RenderStateRecord* state = auxRead()->surfaceState;
        if (point && (state->previousFeatures & kOwnSurfaceFeatures) && auxRead()->clipDepth == 0 &&
            !insideInclusive(state->localBounds, *point))
            return false;
        return true;
    }
    // A 2D node ends the recursion: its matrix and its ancestors' down to
    // device samples, a 3D ancestor standing for its surface's scale.
    const int32_t f = sampleFactor();
    const bool floatForm = host_ && host_->usesFloatMatrices();
    MATRIX d = matrix;
    DisplayList* list = displayList();
    DisplayList* drawList = list ? list : (host_ ? host_->mainDisplayList() : nullptr);
    // The stage node itself is drawn under the view.
    if (drawRoot && drawList)
        d = then3D(d, drawList->bitmapDrawCamera);
    else if (list && this == list->root())
        d = then3D(d, list->rootState.matrix);
    const bool ended = drawRoot || (list && this == list->root());
    for (const SObject* a = ended ? nullptr : parent; a; a = a->parent) {
        if (list && a == list->root()) {
            d = then3D(d, list->rootState.matrix);
            break;
        }
        if (a->isBitmapDrawRoot()) {
            // Drawn flat through the draw's camera (its matrix is the
            // identity for the draw).
            d = then3D(d, a->matrix);
            if (drawList) d = then3D(d, drawList->bitmapDrawCamera);
            break;
        }
        if (a->is3D()) {
            d = then3D(d, uniformScaleMatrix(f / 20.0, floatForm));
            break;
        }
        if (a->renderedThroughSurface()) d = then3D(d, a->auxRead()->surfaceState->scrollMatrix);
        d = then3D(d, a->matrix);
    }
    const SObjectAuxiliaryData* record = auxRead();
    if (record && record->surfaceState && (record->surfaceState->features & RenderStateRecord::kScrollRect)) {
        const SRECT& scroll = record->surfaceState->scrollRect;
        SPOINT offset;
        d.deltaTransformPoint(SPOINT{scroll.xmin, scroll.ymin}, offset);
        d.tx -= offset.x - offset.x % f;
        d.ty -= offset.y - offset.y % f;
    }
    Matrix3D flat;
    flat.fromMATRIX(d, float(f) / 20.0f);
    if (projection)
        flat.translationMatrix(-projection->scaledCenterX, -projection->scaledCenterY,
                               projection->focalLength, Matrix3D::kAppend);
    out = flat;
    return true;
}

bool SObject::world3DMatrix(Matrix3D& out, const SPOINT* point, const PerspectiveRecord* projection) const {
    out = Matrix3D{};
    if (parent) return concatenated3DMatrix(out, point, projection);
    SurfaceProjection* own = is3D() ? surfaceProjection() : nullptr;
    if (!own) return false;
    out = own->localMatrix;
    const float toSamples = float(sampleFactor()) / 20.0f;
    out.scaleColumns(toSamples, toSamples, toSamples);
    return true;
}

void SObject::setFilterSurfaceSize(const SRECT& rect) {
    const SObjectAuxiliaryData* record = auxRead();
    RenderStateRecord* state = record ? record->surfaceState : nullptr;
    if (!state) return;
    const int64_t f = std::max(1, sampleFactor());
    auto pixels = [f](int64_t size) {
        return int32_t(std::clamp<int64_t>((f + size - 1) / f, 0, INT32_MAX));
    };
    const bool empty = rect.isEmpty();
    const int32_t w = empty ? 0 : pixels(int64_t(rect.xmax) - rect.xmin);
    const int32_t h = empty ? 0 : pixels(int64_t(rect.ymax) - rect.ymin);
    if (w == state->filterSurfaceWidth && h == state->filterSurfaceHeight) return;
    state->filterSurfaceWidth = w;
    state->filterSurfaceHeight = h;
    if (!(flags & (kNodeChanged | kDescendantChanged))) invalidate(kNodeChanged, nullptr);
}

PerspectiveRecord* SObject::projectionRecord() const {
    const SObjectAuxiliaryData* record = auxRead();
    return record && record->perspectiveProjection ? &record->perspectiveProjection->record : nullptr;
}

PerspectiveRecord* SObject::createDefaultProjection() {
    constexpr double kDefaultDegrees = 55;
    DrawState state;
    if (!parentChainState(state, nullptr, false))
        state.matrix.setIdentity(host_ && host_->usesFloatMatrices());
    state.concatNode(matrix, nullptr);
    auto frameOf = [](const SObject* n) {
        return n && n->character && n->character->content ? n->character->content->frameRect() : SRECT{};
    };
    SRECT frame = frameOf(this);
    if (frame.isEmpty()) frame = frameOf(parent);
    if (frame.isEmpty() || frame.xmax <= frame.xmin || frame.ymax <= frame.ymin)
        frame = SRECT{0, PerspectiveRecord::kDefaultAreaTwips, 0, PerspectiveRecord::kDefaultAreaTwips};
    auto* projection = new PerspectiveProjection();
    projection->record = PerspectiveRecord(kDefaultDegrees, state.matrix, float(sampleFactor()), frame);
    if (!setPerspectiveProjection(projection)) return nullptr;
    return &projection->record;
}

const SObject* SObject::projectionOwner() const {
    for (const SObject* n = this; n; n = n->parent)
        if (n->projectionRecord()) return n;
    return nullptr;
}

void* SObject::attachedMatrix3D() const {
    const SObjectAuxiliaryData* record = auxRead();
    return record ? record->matrix3D : nullptr;
}

bool SObject::setAttachedMatrix3D(void* object) {
    const SObjectAuxiliaryData* current = auxRead();
    if (current && current->matrix3D == object) return false;
    SObjectAuxiliaryData* record = makeAuxPrivate();
    if (!record) return false;
    collector()->barrierStoreMixed(record, &record->matrix3D, object);
    return true;
}

} // namespace player
