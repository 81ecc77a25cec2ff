#include "api/geom/PerspectiveProjectionClass.h"

#include <cmath>

#include "api/geom/Matrix3DClass.h"
#include "api/geom/Vector3DClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/BuiltinClassIndex.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

using player::Matrix3D;
using player::PerspectiveRecord;

namespace {

constexpr int32_t kInvalidFieldOfViewError = 2182;
constexpr int32_t kInvalidFocalLengthError = 2186;
constexpr double kPi = 3.141592653589793;

} // namespace

// ---- PerspectiveProjectionObject

ScriptObject* PerspectiveProjectionObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(PerspectiveProjectionObject)))
        PerspectiveProjectionObject(cls->ivtable(), cls->prototype());
}

bool PerspectiveProjectionObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) keeper_.trace(gc);
    return more;
}

void PerspectiveProjectionObject::setOwner(PerspectiveOwner* node, ScriptObject* keeper) {
    owner_ = node;
    keeper_ = node ? keeper : nullptr;
    refresh(currentRecord(false));
}

PerspectiveRecord& PerspectiveProjectionObject::currentRecord(bool invalidate) {
    if (owner_)
        if (PerspectiveRecord* record = owner_->projectionRecord()) {
            if (invalidate) owner_->invalidate();
            return *record;
        }
    return own_;
}

void PerspectiveProjectionObject::refresh(PerspectiveRecord& record) {
    int32_t width = PerspectiveRecord::kDefaultAreaTwips, height = PerspectiveRecord::kDefaultAreaTwips;
    float factor = PerspectiveRecord::kDefaultScale;
    player::MATRIX matrix = player::MATRIX::identity();
    if (owner_) {
        if (!owner_->viewArea(width, height)) width = height = PerspectiveRecord::kDefaultAreaTwips;
        factor = owner_->sampleFactor();
        matrix = owner_->viewMatrix();
    }
    record.valid = false;
    record.update(width, height, factor, matrix);
    if (&record != &own_) own_ = record;
}

void PerspectiveProjectionObject::ctor() {
    own_.valid = false;
    own_.update(PerspectiveRecord::kDefaultAreaTwips, PerspectiveRecord::kDefaultAreaTwips,
                PerspectiveRecord::kDefaultScale, player::MATRIX::identity());
}

double PerspectiveProjectionObject::get_fieldOfView() {
    return currentRecord(false).fieldOfView * 180 / kPi;
}

void PerspectiveProjectionObject::set_fieldOfView(double degrees) {
    if (std::isnan(degrees) || degrees <= 0 || degrees >= 180)
        toplevel()->raiseOfClassIndex(kClassArgumentError, kInvalidFieldOfViewError);
    PerspectiveRecord& record = currentRecord(true);
    record.fieldOfView = degrees * kPi / 180;
    refresh(record);
}

double PerspectiveProjectionObject::get_focalLength() {
    const PerspectiveRecord& record = currentRecord(false);
    return double(record.focalLength / record.scale);
}

void PerspectiveProjectionObject::set_focalLength(double length) {
    const PerspectiveRecord& record = currentRecord(true);
    if (!(length > 0) || std::isinf(length))
        toplevel()->raiseOfClassIndex(kClassArgumentError, kInvalidFocalLengthError,
                                      core()->internNumberText(length));
    const double f = float(length);
    const double halfWidth = double(record.halfWidth) / double(record.scale);
    const double d = std::sqrt(f * f + halfWidth * halfWidth);
    set_fieldOfView((kPi / 2 - std::atan2(f / d, halfWidth / d)) * 2 * 180 / kPi);
}

ScriptObject* PerspectiveProjectionObject::get_projectionCenter() {
    const PerspectiveRecord& record = currentRecord(false);
    return player::newPoint(toplevel(), {double(record.centerX), double(record.centerY)});
}

Atom PerspectiveProjectionObject::set_projectionCenter(ScriptObject* point) {
    PerspectiveRecord& record = currentRecord(true);
    player::checkNullArgumentForObject(this, point, "point");
    Toplevel* t = toplevel();
    QvmCore* c = core();
    record.centerX = float(c->atomToNumber(t->getPublicProperty(point->atom(), c->internStaticLatin1("x"))));
    record.centerY = float(c->atomToNumber(t->getPublicProperty(point->atom(), c->internStaticLatin1("y"))));
    refresh(record);
    return undefinedAtom;
}

Matrix3DObject* PerspectiveProjectionObject::toMatrix3D() {
    const PerspectiveRecord& record = currentRecord(false);
    Matrix3D scale;
    const float k = 1 / record.scale;
    scale.scaleMatrix(k, k, 1, Matrix3D::kSet);
    Matrix3D shown;
    Matrix3D::multiply(shown, record.displayMatrix, scale); // scale × displayMatrix
    return matrix3DClassOf(toplevel())->newFromFloats(shown);
}

// ---- Utils3DClass

namespace {

// ArgumentError 2012 naming the class as script code writes it.
ScriptObject* refuseUtils3DInstance(ClassClosure* cls) {
    Traits* t = cls->itraits();
    cls->toplevel()->raiseArgumentError1(kCannotInstantiateClassError,
                                         t && t->name ? t->name.get() : nullptr);
}

} // namespace

Utils3DClass::Utils3DClass(VTable* cvtable) : ClassClosure(cvtable, refuseUtils3DInstance) {}

Vector3DObject* Utils3DClass::projectVector(Matrix3DObject* matrix, Vector3DObject* vector) {
    player::checkNullArgumentForClass(this, matrix, "matrix");
    player::checkNullArgumentForClass(this, vector, "vector");
    const float* m = matrix->matrix().m;
    const float x = float(vector->x()), y = float(vector->y()), z = float(vector->z());
    const float X = m[12] + ((m[0] * x + m[4] * y) + m[8] * z);
    const float Y = m[13] + ((m[1] * x + m[5] * y) + m[9] * z);
    const float Z = m[14] + ((m[2] * x + m[6] * y) + m[10] * z);
    const float W = m[15] + ((m[3] * x + m[7] * y) + m[11] * z);
    const float k = 1 / W;
    return newVector3D(toplevel(), k * X, k * Y, k * Z, W);
}

void Utils3DClass::projectVectors(Matrix3DObject* matrix, Atom verticesValue, Atom projectedValue,
                                  Atom uvtsValue) {
    DoubleVectorObject* vertices = matrix3d::numberVector(verticesValue);
    DoubleVectorObject* projectedVertices = matrix3d::numberVector(projectedValue);
    DoubleVectorObject* uvts = matrix3d::numberVector(uvtsValue);
    player::checkNullArgumentForClass(this, matrix, "matrix");
    player::checkNullArgumentForClass(this, vertices, "vertices");
    player::checkNullArgumentForClass(this, projectedVertices, "projectedVertices");
    player::checkNullArgumentForClass(this, uvts, "uvts");
    const uint32_t length = vertices->getVectorLength();
    // Refused before anything changes: the working copy would pass the
    // allocation limit.
    if (length >= kMaxProjectedVertices) toplevel()->raiseOfClassIndex(kClassError, kOutOfMemoryError);
    const uint32_t n = length / 3;
    if (projectedVertices->getVectorLength() < 2 * n) projectedVertices->setVectorLength(2 * n);
    if (uvts->getVectorLength() < 3 * n) uvts->setVectorLength(3 * n);
    if (length < 3 || projectedVertices->getVectorLength() / 2 < n || uvts->getVectorLength() < length)
        return;
    const Matrix3D& m = matrix->matrix();
    for (uint32_t i = 0; i < n; ++i) {
        const float in[4] = {float(vertices->getUnchecked(3 * i)), float(vertices->getUnchecked(3 * i + 1)),
                             float(vertices->getUnchecked(3 * i + 2)), 1};
        float out[4];
        m.transformVectors4(out, in, 1);
        projectedVertices->storeUnchecked(2 * i, double(out[0] / out[3]));
        projectedVertices->storeUnchecked(2 * i + 1, double(out[1] / out[3]));
        uvts->storeUnchecked(3 * i + 2, 1 / double(out[3]));
    }
}

Matrix3DObject* Utils3DClass::pointTowards(double percent, Matrix3DObject* fromMat, Vector3DObject* target,
                                           Vector3DObject* at, Vector3DObject* up) {
    player::checkNullArgumentForClass(this, fromMat, "fromMat");
    player::checkNullArgumentForClass(this, target, "target");
    const player::Vector3D aim = target->toFloats();
    const player::Vector3D atDirection = at ? at->toFloats() : player::Vector3D{0, 1, 0, 0};
    const player::Vector3D upDirection = up ? up->toFloats() : player::Vector3D{0, 0, 1, 0};
    Matrix3DObject* result = matrix3DClassOf(toplevel())->newFromFloats(fromMat->matrix());
    Matrix3D& r = result->matrix();
    Matrix3D placed;
    for (int i = 12; i < 16; ++i) placed.m[i] = r.m[i];
    Matrix3D facing;
    if (!matrix3d::lookAt(placed, aim, {0, -1, 0, 0}) || !matrix3d::lookAt(facing, atDirection, upDirection))
        return result;
    facing.transpose();
    Matrix3D::multiply(placed, facing, placed); // placed × transpose(facing)
    for (int i = 12; i < 16; ++i) placed.m[i] = r.m[i];
    r.interpolateTo(placed, matrix3d::clampPercent(percent));
    return result;
}

} // namespace qvmplus
