// The transform side of DisplayObject: its Transform, the copy of another
// object's transform, the mapping of points between 3D local space and the
// stage, and the default projection of a content root.
#include <algorithm>
#include <cmath>

#include "api/display/DisplayObject.h"
#include "api/display/TransformObject.h"
#include "api/geom/Matrix3DClass.h"
#include "api/geom/Vector3DClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/PlayerCoordinates.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/SurfaceProjection.h"
#include "player/geometry/GeometryMath.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/BuiltinClassIndex.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

double vectorComponent(ScriptObject* v, const char* name) {
    Toplevel* t = v->toplevel();
    return v->core()->atomToNumber(t->getPublicProperty(v->atom(), v->core()->internStaticLatin1(name)));
}

// Pixels to twips as a point conversion does: NaN 0, truncated.
int32_t pointTwips3D(double pixels) {
    return pixels != pixels ? 0 : player::truncToInt32(pixels * 20);
}

// The smallest scale a 3D scale setter stores, so that the matrix stays
// invertible.
constexpr double kSmallestScale = 1.175494351e-36;

double nonZeroScale(double value) {
    return value > -kSmallestScale && value < kSmallestScale ? kSmallestScale : value;
}

// The extent along x or y (twips) of the rectangle b of the node's own
// space carried through the linear part of m.
double extentUnder(const player::SRECT& b, const player::Matrix3D& m, bool horizontal) {
    if (b.isEmpty()) return 0;
    const int row = horizontal ? 0 : 1;
    double lo = 0, hi = 0;
    const double xs[2] = {double(b.xmin), double(b.xmax)}, ys[2] = {double(b.ymin), double(b.ymax)};
    for (int i = 0; i < 4; ++i) {
        const double v = m.m[row] * xs[i & 1] + m.m[4 + row] * ys[i >> 1];
        lo = i == 0 ? v : std::min(lo, v);
        hi = i == 0 ? v : std::max(hi, v);
    }
    return hi - lo;
}

} // namespace

bool DisplayObject::set3DProperty(int32_t index, double value) {
    player::SObject* n = node();
    if (!n) return false;
    const bool switches = index == kPropZ || index == kPropRotationX || index == kPropRotationY ||
                          index == kPropRotationZ || index == kPropScaleZ;
    if (switches && !n->is3D() && n->make3D()) n->ensure3DChain(n->nearest3DAncestor());
    player::SurfaceProjection* p = n->is3D() ? n->surfaceProjection() : nullptr;
    if (!p || index == kPropAlpha || index == kPropVisible) return false;
    if (value != value) value = 0;
    player::Matrix3D& m = p->localMatrix;
    switch (index) {
    case kPropX:
    case kPropY:
    case kPropZ:
        m.m[12 + (index == kPropZ ? 2 : index)] = float(value * 20);
        break;
    case kPropWidth:
    case kPropHeight: {
        const bool horizontal = index == kPropWidth;
        const player::SRECT b = n->boundsInSpace(false, false, false);
        p->ensureDecomposition();
        player::SurfaceProjection unscaled = *p;
        unscaled.scaleX = unscaled.scaleY = unscaled.scaleZ = 1;
        unscaled.recompose();
        const double extent = extentUnder(b, unscaled.localMatrix, horizontal);
        const double scale = nonZeroScale(extent > 0 ? value * 20 / extent : 0);
        (horizontal ? p->scaleX : p->scaleY) = scale;
        p->recompose();
        p->decompositionValid = false;
        break;
    }
    case kPropRotation:
    case kPropRotationX:
    case kPropRotationY:
    case kPropRotationZ:
        p->ensureDecomposition();
        (index == kPropRotationX   ? p->rotationX
         : index == kPropRotationY ? p->rotationY
                                   : p->rotationZ) = value;
        p->recompose();
        break;
    case kPropScaleX:
    case kPropScaleY:
    case kPropScaleZ:
        p->ensureDecomposition();
        (index == kPropScaleX   ? p->scaleX
         : index == kPropScaleY ? p->scaleY
                                : p->scaleZ) = nonZeroScale(value);
        p->recompose();
        break;
    default:
        return false;
    }
    // Only the surface's place changed: its pixels stay as they are.
    n->invalidateProjection();
    n->flags |= player::kScriptTouched;
    if (auto* attached = static_cast<Matrix3DObject*>(static_cast<ScriptObject*>(n->attachedMatrix3D())))
        attached->pullFromOwner();
    return true;
}

bool DisplayObject::get3DProperty(int32_t index, double& out) {
    player::SObject* n = node();
    player::SurfaceProjection* p = n && n->is3D() ? n->surfaceProjection() : nullptr;
    if (!p) {
        // 2D objects: no depth, no turn out of the plane, unit depth scale.
        if (index == kPropZ || index == kPropRotationX || index == kPropRotationY ||
            index == kPropRotationZ) {
            out = 0;
            return true;
        }
        if (index == kPropScaleZ) {
            out = 1;
            return true;
        }
        return false;
    }
    const player::Matrix3D& m = p->localMatrix;
    switch (index) {
    case kPropX:
    case kPropY:
    case kPropZ:
        out = double(float(m.m[12 + (index == kPropZ ? 2 : index)] / 20.0f));
        return true;
    case kPropWidth:
    case kPropHeight:
        out = extentUnder(n->boundsInSpace(false, false, false), m, index == kPropWidth) / 20.0;
        return true;
    case kPropRotation:
    case kPropRotationX:
    case kPropRotationY:
    case kPropRotationZ:
        p->ensureDecomposition();
        out = index == kPropRotationX ? p->rotationX : index == kPropRotationY ? p->rotationY : p->rotationZ;
        return true;
    case kPropScaleX:
    case kPropScaleY:
    case kPropScaleZ:
        p->ensureDecomposition();
        out = index == kPropScaleX ? p->scaleX : index == kPropScaleY ? p->scaleY : p->scaleZ;
        return true;
    default:
        return false;
    }
}

ScriptObject* DisplayObject::get_transform() {
    auto* core = static_cast<player::PlayerQvmCore*>(this->core());
    ClassClosure* cls = core->playerClass(toplevel(), "vantel.geom:Transform");
    if (!cls)
        toplevel()->raiseOfClassIndex(kClassReferenceError, kVariableNotDefinedError,
                                      core->internStaticLatin1("vantel.geom:Transform"));
    Atom argv[2] = {nullObjectAtom, atom()};
    return QvmCore::atomToScriptObject(cls->construct(1, argv));
}

void DisplayObject::set_transform(ScriptObject* value) {
    player::checkNullArgumentForObject(this, value, "transform");
    auto* transform = dynamic_cast<TransformObject*>(value);
    DisplayObject* source = transform ? transform->displayObject() : nullptr;
    player::SObject* n = node();
    player::SObject* from = source ? source->node() : nullptr;
    if (!n || !from) return;
    n->setMatrix(from->matrix);
    if (player::SurfaceProjection* theirs = from->surfaceProjection()) {
        if (n->make3D()) {
            n->surfaceProjection()->localMatrix = theirs->localMatrix;
            n->surfaceProjection()->decompositionValid = false;
            if (auto* attached =
                    static_cast<Matrix3DObject*>(static_cast<ScriptObject*>(n->attachedMatrix3D())))
                attached->pullFromOwner();
        }
    } else if (const player::PerspectiveRecord* projection = from->projectionRecord()) {
        auto* copy = new player::PerspectiveProjection();
        copy->record = *projection;
        n->setPerspectiveProjection(copy);
    }
    const player::SObjectAuxiliaryData* aux = from->auxRead();
    player::ColorTransform colors;
    colors.setIdentity();
    n->setColorTransform(aux ? aux->colorTransform : colors);
    n->invalidate(player::kNodeChanged);
    n->flags |= player::kScriptTouched;
}

ScriptObject* DisplayObject::globalToLocal3D(ScriptObject* point) {
    player::checkNullArgumentForObject(this, point, "point");
    player::SObject* n = node();
    if (!n) return nullptr;
    if (!n->is3D()) toplevel()->raiseOfClassIndex(kClassArgumentError, kInvalidParameterError);
    // Along the eye ray onto the object's plane; off a display list, as a
    // flat point mapping.
    const double x = pointTwips3D(vectorComponent(point, "x")) / 20.0,
                 y = pointTwips3D(vectorComponent(point, "y")) / 20.0;
    double lx = 0, ly = 0;
    if (n->mapStagePointTo3DLocal(x, y, lx, ly)) return newVector3D(toplevel(), lx, ly, 0, 1);
    player::SPOINT p{pointTwips3D(x), pointTwips3D(y)};
    player::coordinatesOf(*corePlayer()).globalToLocalPoint(n, p, 0);
    return newVector3D(toplevel(), p.x / 20.0, p.y / 20.0, 0, 1);
}

bool DisplayObject::ensureDefaultProjection() {
    player::SObject* n = node();
    if (!n) return false;
    if (n->projectionRecord()) return true;
    if (n->kind != player::kMovieRootChar && n->kind != player::kTimelineRootChar) return false;
    return n->giveStageProjection() != nullptr;
}

ScriptObject* DisplayObject::local3DToGlobal(ScriptObject* position) {
    player::checkNullArgumentForObject(this, position, "position");
    player::SObject* n = node();
    if (!n) return nullptr;
    const float x = float(vectorComponent(position, "x") * 20),
                y = float(vectorComponent(position, "y") * 20),
                z = float(vectorComponent(position, "z") * 20);
    if (!n->is3D() && n->make3D()) n->ensure3DChain(n->nearest3DAncestor());
    // The projection in force: the nearest record up the tree, else the
    // default of the content root.
    const player::SObject* owner = n->projectionOwner();
    if (!owner)
        if (auto* root = dynamic_cast<DisplayObject*>(get_root()); root && root->ensureDefaultProjection())
            owner = root->node();
    double gx = 0, gy = 0;
    if (owner && n->is3D()) {
        player::PerspectiveRecord& record = *owner->projectionRecord();
        DisplayNodeOwner::refreshRecord(owner, record);
        double sx = 0, sy = 0;
        if (!n->projectPointToDevice(x, y, z, &record, sx, sy)) return nullptr;
        // Device samples to stage pixels through the inverse of the view.
        player::DisplayList* list = n->displayList();
        const player::MATRIX view = list ? list->rootState.matrix : player::MATRIX::identity();
        const double a = view.getA(), b = view.getB(), c = view.getC(), d = view.getD();
        const double det = a * d - b * c;
        if (det != 0) {
            const double ux = sx - view.tx, uy = sy - view.ty;
            gx = (d * ux - c * uy) / det / 20.0;
            gy = (a * uy - b * ux) / det / 20.0;
        }
    }
    return player::newPoint(toplevel(), player::DoublePoint{gx, gy});
}

} // namespace qvmplus
