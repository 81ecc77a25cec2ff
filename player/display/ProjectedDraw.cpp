// Drawing 3D nodes: the projection in force, the bounds walk that lays
// out a 3D node's surface in its own space and projects it, the painting
// of the projected polygon with the surface under a perspective mapping,
// and the mapping of points from the stage onto a 3D node's plane.
#include <algorithm>
#include <cmath>
#include <new>

#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/SurfaceProjection.h"
#include "player/geometry/GeometryMath.h"
#include "player/geometry/Matrix3D.h"
#include "player/geometry/PerspectiveRecord.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/fills/ProjectiveFill.h"
#include "player/render/soft/raster/BlendKinds.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

namespace {

int32_t pixelsOf(int32_t lo, int32_t hi, int32_t factor) {
    return hi <= lo ? 0 : int32_t((int64_t(hi) - lo + factor - 1) / factor);
}

// A point of the node's space (twips) carried to camera space.
void toCamera(const Matrix3D& m, float x, float y, float out[3]) {
    float p[4];
    m.transformPoint4(p, x, y, 0);
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
}

// The eye ray through device point (samples) met with the plane of the
// node's space under m (node twips to camera samples): the node-space
// point (twips), false when the ray runs along the plane or m does not
// invert.
bool rayToPlane(const Matrix3D& m, const PerspectiveRecord* perspective, double x, double y, double& outX,
                double& outY) {
    double ray[3] = {0, 0, 1};
    if (perspective)
        ray[0] = x - perspective->scaledCenterX, ray[1] = y - perspective->scaledCenterY,
        ray[2] = perspective->focalLength;
    float o[3], ax[3], ay[3];
    toCamera(m, 0, 0, o);
    toCamera(m, 20, 0, ax);
    toCamera(m, 0, 20, ay);
    double u[3], v[3], n[3];
    for (int i = 0; i < 3; ++i) u[i] = double(ax[i]) - o[i], v[i] = double(ay[i]) - o[i];
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
    const double along = ray[0] * n[0] + ray[1] * n[1] + ray[2] * n[2];
    if (along == 0 || !std::isfinite(along)) return false;
    double hit[3];
    if (perspective) {
        const double t = (o[0] * n[0] + o[1] * n[1] + o[2] * n[2]) / along;
        // The plane is met at or behind the eye: nothing there is seen.
        if (!(t > 0)) return false;
        for (int i = 0; i < 3; ++i) hit[i] = ray[i] * t;
    } else {
        // Without a projection the view is straight along z.
        if (n[2] == 0) return false;
        hit[0] = x;
        hit[1] = y;
        hit[2] = o[2] - ((x - o[0]) * n[0] + (y - o[1]) * n[1]) / n[2];
    }
    Matrix3D inverse = m;
    if (!inverse.invert()) return false;
    float local[4];
    inverse.transformPoint4(local, float(hit[0]), float(hit[1]), float(hit[2]));
    if (!std::isfinite(local[0]) || !std::isfinite(local[1])) return false;
    outX = local[0];
    outY = local[1];
    return true;
}

} // namespace

MATRIX uniformScaleMatrix(double scale, bool floatForm) {
    return floatForm ? MATRIX::floating(float(scale), 0, 0, float(scale))
                     : MATRIX::fixed(int32_t(scale * 65536.0), 0, 0, int32_t(scale * 65536.0));
}

MATRIX SurfaceProjection::contentMatrix(const RenderStateRecord& owner) {
    const int32_t f = std::max(1, owner.sampleFactor());
    MATRIX m = uniformScaleMatrix(f / 20.0, owner.surfaceMatrix.floatForm());
    m.tx = -owner.localBounds.xmin;
    m.ty = -owner.localBounds.ymin;
    return m;
}

void SObject::refreshProjection(PerspectiveRecord& record) const {
    int32_t width = PerspectiveRecord::kDefaultAreaTwips, height = width;
    MATRIX view = MATRIX::identity();
    if (DisplayList* list = displayList()) {
        if (list->stageWidth > 0 && list->stageHeight > 0) {
            width = list->stageWidth * 20;
            height = list->stageHeight * 20;
        }
        // The view maps stage twips to device samples: its linear part
        // × 20 over the sample factor is the view's own scale.
        view = list->rootState.matrix;
        const double toPixels = 20.0 / std::max(1, sampleFactor());
        view.set(view.getA() * toPixels, view.getB() * toPixels, view.getC() * toPixels,
                 view.getD() * toPixels, view.tx, view.ty);
    }
    // The centre in samples follows the factor the record is computed for.
    const float factor = float(std::max(1, sampleFactor()));
    // The view may have changed since the last time (the stage is scaled
    // or first shown): the derived fields are made again each time.
    record.scaledCenterX = record.centerX * factor;
    record.scaledCenterY = record.centerY * factor;
    record.valid = false;
    record.update(width, height, factor, view);
}

PerspectiveRecord* SObject::projectionInForce() {
    // Inside a draw into a bitmap (the walk up ends at the drawn node): a
    // record of the drawn subtree's own, else the draw's perspective. A
    // content root's stage default is the stage's, not the draw's.
    SObject* top = this;
    while (top->parent) top = top->parent;
    if (top->isBitmapDrawRoot()) {
        for (SObject* n = this; n; n = n->parent) {
            PerspectiveRecord* record = n->projectionRecord();
            if (!record || n->auxRead()->perspectiveProjection->stageDefault) continue;
            n->refreshProjection(*record);
            return record;
        }
        DisplayList* list = displayList();
        if (!list && host_) list = host_->mainDisplayList();
        if (list && list->bitmapDrawPerspective) return list->bitmapDrawPerspective;
    }
    for (SObject* n = this; n; n = n->parent)
        if (PerspectiveRecord* record = n->projectionRecord()) {
            const SObjectAuxiliaryData* aux = n->auxRead();
            DisplayList* list = n->displayList();
            if (aux->perspectiveProjection->stageDefault && list && list->stageWidth > 0 &&
                list->stageHeight > 0) {
                record->centerX = float(list->stageWidth / 2.0);
                record->centerY = float(list->stageHeight / 2.0);
            }
            n->refreshProjection(*record);
            return record;
        }
    // A content root gets one centred on the stage, for the stage's area.
    SObject* root = nullptr;
    for (SObject* n = parent; n && !root; n = n->parent)
        if (n->kind == kMovieRootChar || n->kind == kTimelineRootChar) root = n;
    if (!root) {
        DisplayList* list = displayList();
        root = list ? list->root() : nullptr;
    }
    return root ? root->giveStageProjection() : nullptr;
}

PerspectiveRecord* SObject::giveStageProjection() {
    if (PerspectiveRecord* own = projectionRecord()) return own;
    auto* projection = new (std::nothrow) PerspectiveProjection();
    if (!projection) return nullptr;
    // Off the stage the record's own default centre stands until the
    // stage has an area.
    projection->stageDefault = true;
    PerspectiveRecord& record = projection->record;
    if (DisplayList* list = displayList(); list && list->stageWidth > 0 && list->stageHeight > 0) {
        record.centerX = float(list->stageWidth / 2.0);
        record.centerY = float(list->stageHeight / 2.0);
    }
    record.valid = false;
    refreshProjection(record);
    if (!setPerspectiveProjection(projection)) return nullptr;
    return projectionRecord();
}

namespace {

// Adds a laid-out surface, moved to where the device matrix puts it, to the
// bounds.
void addPlacedSurface(const RenderStateRecord& record, const MATRIX& deviceMatrix, SRECT& bounds) {
    SRECT placed = record.filteredBounds;
    placed.xmin += deviceMatrix.tx;
    placed.xmax += deviceMatrix.tx;
    placed.ymin += deviceMatrix.ty;
    placed.ymax += deviceMatrix.ty;
    SRECT::unionOf(bounds, bounds, placed);
}

bool has3DChild(const SObject* node) {
    for (const SObject* child = node->firstChild; child; child = child->nextSibling)
        if (child->is3D()) return true;
    return false;
}

} // namespace

bool SObject::is3DContainer() const {
    if (!is3D() || !has3DChild(this)) return false;
    const SObjectAuxiliaryData* aux = auxRead();
    return aux->surfaceState->filterList.count > 0 || !isPlainBlend(aux->blendMode);
}

bool SObject::holds3DChildren() const {
    return is3D() && has3DChild(this) && !is3DContainer();
}

MATRIX SObject::containerContentMatrix(const MATRIX& deviceMatrix) const {
    const SurfaceProjection* p = surfaceProjection();
    if (!p || !is3DContainer()) return deviceMatrix;
    // The x/y part of the node's 3D matrix: its own content lies flat where
    // the node stands, scaled and turned in the plane.
    const float* m = p->localMatrix.m;
    const int32_t tx = saturateToInt32(std::lround(m[12])), ty = saturateToInt32(std::lround(m[13]));
    MATRIX own = host_ && host_->usesFloatMatrices()
                     ? MATRIX::floating(m[0], m[1], m[4], m[5], tx, ty)
                     : MATRIX::fixed(saturateToInt32(std::lround(double(m[0]) * 65536)),
                                     saturateToInt32(std::lround(double(m[1]) * 65536)),
                                     saturateToInt32(std::lround(double(m[4]) * 65536)),
                                     saturateToInt32(std::lround(double(m[5]) * 65536)), tx, ty);
    MATRIX device = deviceMatrix, out;
    MATRIX::concat(own, device, out);
    return out;
}

void SObject::calc3DContainerBounds(const MATRIX& deviceMatrix, SRECT* bounds) {
    const SObjectAuxiliaryData* aux = auxRead();
    RenderStateRecord* record = aux->surfaceState;
    SurfaceProjection* p = record->projection3D;
    p->mode = SurfaceProjection::kContainer;
    p->projectedRect = SRECT{0, 0, 0, 0};
    p->vertexCount = 0;
    // Its own content drawn flat under its 2D matrix, its children
    // projected, all into one surface of the device's space.
    SRECT here;
    localBounds(containerContentMatrix(deviceMatrix), here);
    for (SObject* child = firstChild; child; child = child->nextSibling) {
        if (!child->is3D()) child->make3D();
        SRECT childBounds;
        SPOINT childOffset{0, 0};
        child->calcSurfaceBounds(deviceMatrix, &childBounds, &childOffset);
        SRECT::unionOf(here, here, childBounds);
    }
    record->layoutSurface(deviceMatrix, here, false);
    p->dirty = false;
    const bool hidden = (flags & kIsMask) || aux->clipDepth != 0;
    if (bounds && !hidden && !record->filteredBounds.isEmpty())
        addPlacedSurface(*record, deviceMatrix, *bounds);
}

void SObject::calc3DBounds(SRECT* bounds) {
    const SObjectAuxiliaryData* aux = auxRead();
    RenderStateRecord* record = aux ? aux->surfaceState : nullptr;
    SurfaceProjection* p = record ? record->projection3D : nullptr;
    if (!p) return;
    RenderStateRecord* target = treeRecord();
    const int32_t f = target ? std::max(1, target->sampleFactor()) : std::max(1, sampleFactor());
    record->raster.aaFactor = f;
    if (target) target->surfaceFlags |= RenderStateRecord::kDrawsThreeD;
    if (DisplayList* list = displayList()) list->has3D = 1;
    if (record->filterList.count > 0)
        record->features |= RenderStateRecord::kFilters;
    else
        record->features &= ~RenderStateRecord::kFilters;

    p->mode = SurfaceProjection::kFlat;
    // The content in the node's own space at the sample factor, with room
    // around it so that the projected edges are smoothed from transparent
    // pixels.
    const MATRIX scale = uniformScaleMatrix(f / 20.0, host_ && host_->usesFloatMatrices());
    // Beside a 3D child every child is projected on its own: the 2D ones
    // are made 3D where they stand.
    bool children3D = false;
    for (SObject* child = firstChild; child && !children3D; child = child->nextSibling)
        children3D = child->is3D();
    if (children3D)
        for (SObject* child = firstChild; child; child = child->nextSibling)
            if (!child->is3D()) child->make3D();
    SRECT here;
    localBounds(scale, here);
    for (SObject* child = firstChild; child && !children3D; child = child->nextSibling) {
        SRECT childBounds;
        SPOINT childOffset{0, 0};
        child->calcSurfaceBounds(scale, &childBounds, &childOffset);
        SRECT::unionOf(here, here, childBounds);
    }
    if (!here.isEmpty()) {
        here.roundOut(f);
        here.inflate(2 * f);
    }
    record->layoutSurface(scale, here, false);

    projectSurface(*p, *record, projectionInForce());
    p->dirty = false;
    const bool hidden = (flags & kIsMask) || (aux && aux->clipDepth != 0);
    // Nothing projected leaves the zero rectangle, which adds nothing.
    const SRECT& r = p->projectedRect;
    if (bounds && !hidden && !r.isEmpty() && r.xmax > r.xmin && r.ymax > r.ymin)
        SRECT::unionOf(*bounds, *bounds, r);
    if (children3D)
        for (SObject* child = firstChild; child; child = child->nextSibling) {
            SPOINT childOffset{0, 0};
            child->calcSurfaceBounds(scale, hidden ? nullptr : bounds, &childOffset);
        }
}

void SObject::drawnProjectedBounds(const MATRIX& deviceMatrix, SRECT* bounds) {
    const SObjectAuxiliaryData* aux = auxRead();
    RenderStateRecord* record = aux ? aux->surfaceState : nullptr;
    const SurfaceProjection* p = record ? record->projection3D : nullptr;
    if (!p) return;
    const bool hidden = !bounds || (flags & kIsMask) || aux->clipDepth != 0;
    if (is3DContainer()) {
        // A container's record made for a draw that scales or turns it
        // otherwise than the stage is laid out for the draw, as the stage
        // lays out its own: its content flat under its 2D placement, its
        // children as the draw projects them.
        if (record->drawOnly && !sameLinearPart(deviceMatrix, record->surfaceMatrix)) {
            SRECT here;
            localBounds(containerContentMatrix(deviceMatrix), here);
            for (SObject* child = firstChild; child; child = child->nextSibling) {
                SRECT childBounds;
                SPOINT childOffset{0, 0};
                child->calcSurfaceBounds(deviceMatrix, &childBounds, &childOffset, true);
                SRECT::unionOf(here, here, childBounds);
            }
            record->layoutSurface(deviceMatrix, here, false);
        }
        if (hidden || record->filteredBounds.isEmpty()) return;
        addPlacedSurface(*record, deviceMatrix, *bounds);
        return;
    }
    if (hidden) return;
    SurfaceProjection scratch = *p;
    const SRECT& r = scratch.projectedRect;
    if (projectSurface(scratch, *record, projectionInForce()) && !r.isEmpty() && r.xmax > r.xmin &&
        r.ymax > r.ymin)
        SRECT::unionOf(*bounds, *bounds, r);
    // Beside a 3D child each child is projected on its own.
    bool children3D = false;
    for (SObject* child = firstChild; child && !children3D; child = child->nextSibling)
        children3D = child->is3D();
    if (!children3D) return;
    for (SObject* child = firstChild; child; child = child->nextSibling) {
        SPOINT childOffset{0, 0};
        child->calcSurfaceBounds(deviceMatrix, bounds, &childOffset, true);
    }
}

bool SObject::projectSurface(SurfaceProjection& into, const RenderStateRecord& record,
                             PerspectiveRecord* perspective) const {
    SurfaceProjection* p = &into;
    const int32_t f = std::max(1, record.raster.aaFactor);
    p->projectedRect = SRECT{0, 0, 0, 0};
    p->vertexCount = 0;
    p->concatMatrix = Matrix3D{};
    const SRECT& face = record.filteredBounds;
    const bool drawable = perspective && !face.isEmpty() && face.xmax > face.xmin && face.ymax > face.ymin &&
                          concatenated3DMatrix(p->concatMatrix, nullptr, perspective);
    if (drawable) {
        // The surface rectangle in twips of the node's space.
        const double toTwips = 20.0 / f;
        const SRECT rect{saturateToInt32(face.xmin * toTwips), saturateToInt32(face.xmax * toTwips),
                         saturateToInt32(face.ymin * toTwips), saturateToInt32(face.ymax * toTwips)};
        SRECT projected;
        p->projectRect(perspective, rect, projected, true);
        p->projectedRect = projected;
        // The surface's pixel centres: pixel 0 half a pixel in from the
        // corner, the last one width − 1 pixels along.
        const int32_t width = pixelsOf(face.xmin, face.xmax, f), height = pixelsOf(face.ymin, face.ymax, f);
        float origin[3], along[3], down[3], u[3], v[3];
        toCamera(p->concatMatrix, float(rect.xmin + 10), float(rect.ymin + 10), origin);
        toCamera(p->concatMatrix, float(rect.xmin + 10 + (width - 1) * 20), float(rect.ymin + 10), along);
        toCamera(p->concatMatrix, float(rect.xmin + 10), float(rect.ymin + 10 + (height - 1) * 20), down);
        for (int i = 0; i < 3; ++i) u[i] = along[i] - origin[i], v[i] = down[i] - origin[i];
        const float* m = perspective->projectionMatrix.m;
        const float s = perspective->scale;
        const float params[4] = {m[0] != 0 ? s / m[0] : 0, -m[8] / s, m[5] != 0 ? s / m[5] : 0, -m[9] / s};
        p->setTextureMapping(origin, u, v, width, height, params, false);
    }
    return drawable;
}

bool SObject::projectForBitmapDraw(SurfaceProjection& into) {
    const SObjectAuxiliaryData* aux = auxRead();
    RenderStateRecord* record = aux ? aux->surfaceState : nullptr;
    SurfaceProjection* p = record ? record->projection3D : nullptr;
    if (!p || !p->flat() || !gpuSurfacesHeld()) return false;
    const SObject* top = this;
    for (const SObject* a = parent; a; a = a->parent) {
        // Drawn into a surface on the way that is laid out for the stage:
        // the stage's projection is what that surface holds. A record made
        // for the draw is laid out for it, and the node is projected into
        // it as the draw sees it.
        if (a->renderedThroughSurface() && !a->holds3DChildren() && !a->auxRead()->surfaceState->drawOnly)
            return false;
        top = a;
    }
    if (!top->isBitmapDrawRoot()) return false;
    into = *p;
    return projectSurface(into, *record, projectionInForce());
}

bool SObject::projectLocalRect(const SRECT& local, SRECT& device) {
    device.setEmpty();
    if (!is3D() || local.isEmpty()) return false;
    PerspectiveRecord* perspective = projectionInForce();
    if (!perspective) return false;
    SurfaceProjection scratch;
    if (!concatenated3DMatrix(scratch.concatMatrix, nullptr, perspective)) return false;
    return scratch.projectRect(perspective, local, device, false) == 1 && !device.isEmpty();
}

bool SObject::projectedStageBounds(bool withoutStrokes, SRECT& out) {
    out.setEmpty();
    DisplayList* list = displayList();
    if (!list) return false;
    const bool floats = host_ && host_->usesFloatMatrices();
    SRECT device;
    if (!projectLocalRect(subtreeBounds(MATRIX::identity(floats), true, withoutStrokes, false, false),
                          device))
        return false;
    MATRIX inverse;
    if (!list->rootState.matrix.invert(inverse, floats)) return false;
    inverse.transformRect(device, out);
    return !out.isEmpty();
}

SRECT SObject::projectedSubtreeBounds(const MATRIX& matrix) {
    SRECT result;
    if (is3D()) {
        projectLocalRect(subtreeBounds(matrix, true, false, false, false), result);
        return result;
    }
    // Without 3D content on the list the plain subtree bounds are the same.
    DisplayList* list = displayList();
    if (!list || !list->has3D) return subtreeBounds(matrix, false, false, false, false);
    MATRIX here = matrix;
    MATRIX own = this->matrix, mine;
    MATRIX::concat(own, here, mine);
    SRECT local;
    if (kindBounds(true, local) && !local.isEmpty()) mine.transformRect(local, result);
    for (SObject* child = firstChild; child; child = child->nextSibling)
        SRECT::unionOf(result, result, child->projectedSubtreeBounds(mine));
    return result;
}

bool SObject::mapStagePointTo3DLocal(double x, double y, double& outX, double& outY) {
    if (!is3D()) return false;
    DisplayList* list = displayList();
    if (!list) return false;
    // Stage pixels to device samples through the view.
    const MATRIX& view = list->rootState.matrix;
    const double tx = x * 20, ty = y * 20;
    const double dx = view.getA() * tx + view.getC() * ty + view.tx;
    const double dy = view.getB() * tx + view.getD() * ty + view.ty;
    PerspectiveRecord* perspective = projectionInForce();
    Matrix3D m;
    if (!concatenated3DMatrix(m, nullptr, perspective)) return false;
    double twX = 0, twY = 0;
    if (!rayToPlane(m, perspective, dx, dy, twX, twY)) return false;
    outX = twX / 20;
    outY = twY / 20;
    return true;
}

bool SObject::projectPointToDevice(double x, double y, double z, const PerspectiveRecord* perspective,
                                   double& outX, double& outY) {
    if (!is3D()) return false;
    if (!perspective) perspective = projectionInForce();
    if (!perspective) return false;
    Matrix3D m;
    if (!concatenated3DMatrix(m, nullptr, perspective)) return false;
    float camera[4];
    m.transformPoint4(camera, float(x), float(y), float(z));
    // The perspective divide about the centre; the plane z = focal length
    // stays as it is.
    const double k = camera[2] != 0 ? double(perspective->focalLength) / camera[2] : 1.0;
    outX = camera[0] * k + perspective->scaledCenterX;
    outY = camera[1] * k + perspective->scaledCenterY;
    return std::isfinite(outX) && std::isfinite(outY);
}

bool SurfaceProjection::hitTestPoint(SObject* node, MATRIX& m, SPOINT& point) {
    const SPOINT offset = node->surfaceOffsetSum();
    const int64_t px = int64_t(point.x) + offset.x, py = int64_t(point.y) + offset.y;
    if (!projectedRect.isEmpty() && (px < projectedRect.xmin || px >= projectedRect.xmax ||
                                     py < projectedRect.ymin || py >= projectedRect.ymax))
        return false;
    if (projectedRect.isEmpty() || vertexCount == 0) return false;
    // From the space of the surface the node draws into to device samples.
    point = SPOINT{saturateToInt32(px), saturateToInt32(py)};
    PerspectiveRecord* perspective = node->projectionInForce();
    Matrix3D camera;
    if (!node->concatenated3DMatrix(camera, nullptr, perspective)) return false;
    double x = 0, y = 0;
    if (!rayToPlane(camera, perspective, point.x, point.y, x, y)) return false;
    // The children are tested in the node's space at the sample factor.
    const int32_t f = std::max(1, node->sampleFactor());
    m = uniformScaleMatrix(f / 20.0, m.floatForm());
    point = SPOINT{saturateToInt32(x * f / 20), saturateToInt32(y * f / 20)};
    return true;
}

int32_t SurfaceProjection::draw(RasterContext* target, RenderStateRecord& owner, const DrawState& state,
                                RColor* clip, SPOINT offset) {
    if (!target || vertexCount < 3) return 0;
    const bool hasFilters =
        (owner.features & RenderStateRecord::kFilters) && owner.filterList.count > 0 && owner.filterSurface;
    BitmapSurface* image = hasFilters ? owner.filterSurface : owner.surface;
    if (!image) return 0;
    const uint32_t lockBit =
        hasFilters ? RenderStateRecord::kFilterSurfaceLocked : RenderStateRecord::kContentSurfaceLocked;
    if (!(owner.surfaceFlags & lockBit)) {
        if (!image->lock(nullptr, 0)) return 0;
        owner.surfaceFlags |= lockBit;
    }
    if (!owner.surfaceBitmap) owner.surfaceBitmap = new (std::nothrow) SBitmapCore(target->player);
    if (!owner.surfaceBitmap) return 0;
    const int32_t width = hasFilters ? owner.filterSurfaceWidth : owner.surfaceWidth;
    const int32_t height = hasFilters ? owner.filterSurfaceHeight : owner.surfaceHeight;
    owner.surfaceBitmap->attachSurface(image, width, height);
    DisplayList::freeEdgeChain(owner.compositeFill, owner.compositeEdges);
    owner.compositeFill = nullptr;
    owner.compositeEdges = nullptr;
    auto* fill = new (std::nothrow) RColor;
    if (!fill) return 0;
    owner.compositeFill = fill;
    fill->setProjective(&owner.compositeColorTransform, owner.surfaceBitmap, 0);
    ProjectiveFillData* d = fill->projectiveData();
    if (!d) return 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) d->projection[r][c] = textureMapping[r][c];
    // Clamped to the surface: 16.16 positions up to its last pixel.
    d->limitU = mappingWidth > 0 ? saturateToInt32(double(mappingWidth) * 65536.0 - 1) : 0;
    d->limitV = mappingHeight > 0 ? saturateToInt32(double(mappingHeight) * 65536.0 - 1) : 0;
    if (d->limitU <= 32766) d->limitU = 32767;
    if (d->limitV <= 32766) d->limitV = 32767;
    // Each pixel is sampled at its centre, seen from where it lies on the
    // device.
    const float f = float(std::max(1, owner.sampleFactor()));
    d->offsetX = 0.5f + mappingOffsetX + float(offset.x) / f;
    d->offsetY = 0.5f + mappingOffsetY + float(offset.y) / f;
    d->sampleFactor = uint8_t(std::clamp(owner.sampleFactor(), 1, 255));
    fill->orderKey = 0;
    fill->setup(target);
    SPOINT corners[kMaxVertices];
    for (int32_t i = 0; i < vertexCount; ++i)
        corners[i] = SPOINT{saturateToInt32(std::nearbyint(double(vertices[i].x)) - offset.x),
                            saturateToInt32(std::nearbyint(double(vertices[i].y)) - offset.y)};
    if (buildPolygonEdges(corners, vertexCount, fill, owner.compositeEdges) == 0) return 0;
    target->addShape(owner.compositeEdges, fill, clip, state.blendStack.depth ? &state.blendStack : nullptr);
    return 1;
}

} // namespace player
