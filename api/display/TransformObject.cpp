#include "api/display/TransformObject.h"

#include "api/display/DisplayObject.h"
#include "api/geom/Matrix3DClass.h"
#include "api/geom/PerspectiveProjectionClass.h"
#include "api/geom/TransformConversions.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/SurfaceProjection.h"
#include "player/security/SecurityContext.h"
#include "vm/runtime/BuiltinClassIndex.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// Content of this version and below refuses a null matrix.
constexpr int32_t kLastVersionWithoutNullMatrix = 9;

bool floatFormOf(const player::SObject* node) {
    return node->host() && node->host()->usesFloatMatrices();
}

Matrix3DObject* attachedMatrixOf(const player::SObject* node) {
    return static_cast<Matrix3DObject*>(static_cast<ScriptObject*>(node->attachedMatrix3D()));
}

// After a change of the 3D matrix: the renderer's copy and the cached
// decomposition are stale.
void markMatrix3DChanged(player::SObject* node) {
    const player::SObjectAuxiliaryData* aux = node->auxRead();
    if (player::RenderStateRecord* state = aux ? aux->surfaceState : nullptr) {
        state->needsFullRedraw = 1;
        if (state->projection3D) {
            state->projection3D->dirty = true;
            state->projection3D->decompositionValid = false;
        }
    }
}

} // namespace

ScriptObject* TransformObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(TransformObject)))
        TransformObject(cls->ivtable(), cls->prototype());
}

bool TransformObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) object_.trace(gc);
    return more;
}

player::SObject* TransformObject::node() const {
    DisplayObject* object = object_.get();
    return object ? object->node() : nullptr;
}

void TransformObject::ctor(DisplayObject* displayObject) {
    player::checkNullArgumentForObject(this, displayObject, "displayObject");
    object_ = displayObject;
}

void TransformObject::leave3D(player::SObject* n) {
    if (Matrix3DObject* attached = attachedMatrixOf(n)) {
        attached->setOwner(nullptr);
        n->setAttachedMatrix3D(nullptr);
    }
    n->drop3D();
}

// ---- 2D matrix and colour transform

ScriptObject* TransformObject::get_matrix() {
    player::SObject* n = node();
    if (!n || n->is3D()) return nullptr;
    return player::newMatrix(toplevel(), n->matrix);
}

void TransformObject::set_matrix(ScriptObject* value) {
    if (!value) {
        player::SecurityContext* caller = player::currentSecurityContext(toplevel());
        if (!caller || caller->version <= kLastVersionWithoutNullMatrix)
            player::checkNullArgumentForObject(this, value, "matrix");
    }
    player::SObject* n = node();
    if (!n) return;
    if (!value) {
        if (n->make3D()) n->ensure3DChain(n->nearest3DAncestor());
    } else {
        const player::MATRIX m = TransformConversions::matrixFromScript(toplevel(), value, floatFormOf(n));
        if (n->is3D()) leave3D(n);
        n->setMatrix(m);
    }
    n->invalidate(player::kNodeChanged);
    n->flags |= player::kScriptTouched;
}

ScriptObject* TransformObject::get_colorTransform() {
    player::SObject* n = node();
    const player::SObjectAuxiliaryData* aux = n ? n->auxRead() : nullptr;
    player::ColorTransform identity;
    identity.setIdentity();
    return player::newColorTransform(toplevel(), aux ? aux->colorTransform : identity);
}

void TransformObject::set_colorTransform(ScriptObject* value) {
    player::checkNullArgumentForObject(this, value, "colorTransform");
    const player::ColorTransform converted =
        TransformConversions::colorTransformFromScript(toplevel(), value);
    player::SObject* n = node();
    if (!n) return;
    n->setColorTransform(converted);
    n->invalidate(player::kNodeChanged);
    n->flags |= player::kScriptTouched;
}

ScriptObject* TransformObject::get_concatenatedMatrix() {
    player::SObject* n = node();
    if (!n || n->is3D()) return nullptr;
    player::PixelMatrix m;
    n->concatenatedMatrix(m, false);
    return player::newMatrix(toplevel(), player::DoubleMatrix{m.a, m.b, m.c, m.d, m.tx / 20.0, m.ty / 20.0});
}

ScriptObject* TransformObject::get_concatenatedColorTransform() {
    player::SObject* n = node();
    player::ColorTransform product;
    product.setIdentity();
    if (n) product = n->concatenatedColorTransform();
    return player::newColorTransform(toplevel(), product);
}

ScriptObject* TransformObject::get_pixelBounds() {
    player::SObject* n = node();
    const player::SRECT r = n ? n->pixelBounds() : player::SRECT{0, 0, 0, 0};
    return player::newRectangle(toplevel(), r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
}

// ---- 3D matrix

Matrix3DObject* TransformObject::get_matrix3D() {
    player::SObject* n = node();
    if (!n) return nullptr;
    if (Matrix3DObject* attached = attachedMatrixOf(n)) {
        attached->pullFromOwner();
        return attached;
    }
    if (!n->is3D()) return nullptr;
    DisplayObject* object = object_.get();
    Matrix3DObject* made = matrix3DClassOf(toplevel())->newFromFloats(player::Matrix3D());
    made->setOwner(&object->nodeOwner(), object);
    n->setAttachedMatrix3D(made);
    made->pullFromOwner();
    return made;
}

Atom TransformObject::set_matrix3D(Matrix3DObject* m) {
    player::SObject* n = node();
    DisplayObject* object = object_.get();
    Matrix3DOwner* owner = object ? &object->nodeOwner() : nullptr;
    if (m) {
        if (owner && m->owner() == owner) return undefinedAtom;
        if (m->owner()) toplevel()->raiseOfClassIndex(kClassArgumentError, kMatrix3DBoundError);
        if (m->get_determinant() == 0)
            toplevel()->raiseOfClassIndex(kClassArgumentError, kMatrix3DNotInvertibleError);
    }
    if (!n) return undefinedAtom;
    auto bind = [&] {
        if (Matrix3DObject* old = attachedMatrixOf(n)) old->setOwner(nullptr);
        m->setOwner(owner, object);
        n->setAttachedMatrix3D(m);
        m->pushToOwner();
    };
    if (n->is3D()) {
        if (m)
            bind();
        else
            leave3D(n);
    } else if (m) {
        if (n->make3D()) {
            bind();
            n->ensure3DChain(n->nearest3DAncestor());
        }
    }
    n->invalidate(player::kNodeChanged);
    markMatrix3DChanged(n);
    n->flags |= player::kScriptTouched;
    return undefinedAtom;
}

Matrix3DObject* TransformObject::getRelativeMatrix3D(DisplayObject* relativeTo) {
    player::checkNullArgumentForObject(this, relativeTo, "relativeTo");
    player::SObject* n = node();
    player::SObject* other = relativeTo->node();
    if (!n || !n->is3D() || !other) return nullptr;
    player::Matrix3D mine, theirs, relative;
    if (!n->concatenated3DMatrix(mine, nullptr, nullptr) ||
        !other->concatenated3DMatrix(theirs, nullptr, nullptr))
        return nullptr;
    const float unitScale = 20.0f / float(n->sampleFactor());
    // An other object that cannot be inverted (scaled to 0) gives null.
    if (!TransformConversions::relativeMatrix3D(mine, theirs, unitScale, relative)) return nullptr;
    return matrix3DClassOf(toplevel())->newFromFloats(relative);
}

// ---- Perspective projection

PerspectiveProjectionObject* TransformObject::get_perspectiveProjection() {
    player::SObject* n = node();
    DisplayObject* object = object_.get();
    if (!n) return nullptr;
    if (!n->projectionRecord()) {
        // Only a content root has a projection without its own record:
        // the default of its content.
        if (object->get_root() != object || !object->ensureDefaultProjection()) return nullptr;
    }
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel()->core());
    ClassClosure* cls = core->playerClass(toplevel(), "vantel.geom:PerspectiveProjection");
    if (!cls) return nullptr;
    Atom argv[1] = {nullObjectAtom};
    auto* made =
        static_cast<PerspectiveProjectionObject*>(QvmCore::atomToScriptObject(cls->construct(0, argv)));
    made->setOwner(&object->nodeOwner(), object);
    return made;
}

void TransformObject::set_perspectiveProjection(PerspectiveProjectionObject* value) {
    player::SObject* n = node();
    if (!n) return;
    if (value) {
        const player::PerspectiveRecord copy = value->currentRecord(false);
        if (player::PerspectiveRecord* own = n->projectionRecord()) {
            *own = copy;
        } else {
            auto* projection = new player::PerspectiveProjection();
            projection->record = copy;
            n->setPerspectiveProjection(projection);
        }
    } else {
        n->setPerspectiveProjection(nullptr);
    }
    n->invalidate(player::kNodeChanged);
}

} // namespace qvmplus
