#include "api/geom/Matrix3DClass.h"

#include <cmath>
#include <cstring>

#include "api/geom/Vector3DClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/PlayerCompatibilityFlags.h"
#include "player/core/PlayerQvmCore.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/BuiltinClassIndex.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

using player::Matrix3D;

namespace {

constexpr int32_t kZeroScaleError = 2183;
constexpr int32_t kInvalidOrientationError = 2187;
constexpr int32_t kNotInvertibleError = 2188;
constexpr int32_t kLastRawDataIndex = 268435455;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kRadiansPerDegreeFloat = 0.01745329238474369;

// A × B.
Matrix3D matrixProduct(const Matrix3D& a, const Matrix3D& b) {
    Matrix3D r;
    Matrix3D::multiply(r, b, a);
    return r;
}

Matrix3D translationOf(float x, float y, float z) {
    Matrix3D t;
    t.translationMatrix(x, y, z, Matrix3D::kSet);
    return t;
}

bool compatibilitySwitch(QvmCore* core, uint32_t bit) {
    auto* flags = dynamic_cast<player::PlayerCompatibilityFlags*>(core->currentCompatibilityFlags());
    return !flags || flags->isRecordBitSet(bit);
}

TypedVectorClass<DoubleVectorObject>* numberVectorClass(Toplevel* toplevel) {
    return static_cast<TypedVectorClass<DoubleVectorObject>*>(
        toplevel->builtinClasses()->classAt(uint32_t(kClassVectorDouble)));
}

void checkNull(ScriptObject* self, const void* value, const char* name) {
    player::checkNullArgumentForObject(self, value, name);
}

} // namespace

// ---- Shared maths

namespace matrix3d {

int32_t orientationStyle(Toplevel* toplevel, String* style) {
    player::checkNullArgument(toplevel, style, "orientationStyle");
    QvmCore* core = toplevel->core();
    String* interned = core->internStringObject(style);
    if (interned == core->internStaticLatin1("eulerAngles")) return 1;
    if (interned == core->internStaticLatin1("axisAngle")) return 2;
    if (interned == core->internStaticLatin1("quaternion")) return 3;
    toplevel->raiseOfClassIndex(kClassError, kInvalidOrientationError, style);
}

float clampPercent(double percent) {
    if (percent < 0) percent = 0;
    if (percent > 1) percent = 1;
    return float(percent);
}

bool lookAt(Matrix3D& m, const player::Vector3D& target, const player::Vector3D& up) {
    return m.pointAt(target, up);
}

ScriptObject* vectorArgument(Atom v) {
    // Generic calls hand the vector over as its object pointer (0 for null);
    // an object atom is read as one.
    if (atomKind(v) == kObjectType) return QvmCore::atomToScriptObject(v);
    return reinterpret_cast<ScriptObject*>(v);
}

Atom vectorResult(ScriptObject* v) {
    return reinterpret_cast<Atom>(v);
}

DoubleVectorObject* numberVector(Atom v) {
    return static_cast<DoubleVectorObject*>(vectorArgument(v));
}

void normalizeVec3(player::Vector3D& v) {
    const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
    if (sq == 0) return;
    const float length = std::sqrt(sq);
    v.x /= length;
    v.y /= length;
    v.z /= length;
}

} // namespace matrix3d

// ---- Matrix3DObject

ScriptObject* Matrix3DObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(Matrix3DObject)))
        Matrix3DObject(cls->ivtable(), cls->prototype());
}

bool Matrix3DObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) keeper_.trace(gc);
    return more;
}

void Matrix3DObject::setOwner(Matrix3DOwner* node, ScriptObject* keeper) {
    if (node == owner_) return;
    if (!node && owner_) pullFromOwner();
    owner_ = node;
    keeper_ = node ? keeper : nullptr;
}

void Matrix3DObject::pushToOwner() {
    if (!owner_ || !owner_->has3DRecord()) return;
    Matrix3D* core = owner_->coreMatrix();
    if (!core) {
        owner_ = nullptr;
        keeper_ = nullptr;
        return;
    }
    *core = m_;
    for (int i = 12; i < 15; ++i) core->m[i] *= 20.0f;
    owner_->coreMatrixChanged();
}

void Matrix3DObject::pullFromOwner() {
    if (!owner_ || !owner_->has3DRecord()) return;
    Matrix3D* core = owner_->coreMatrix();
    if (!core) {
        owner_ = nullptr;
        keeper_ = nullptr;
        return;
    }
    m_ = *core;
    for (int i = 12; i < 15; ++i) m_.m[i] *= 0.05f;
}

void Matrix3DObject::raiseInvalidParameter() {
    toplevel()->raiseOfClassIndex(kClassArgumentError, kInvalidParameterError);
}

void Matrix3DObject::ctor(Atom value) {
    DoubleVectorObject* v = matrix3d::numberVector(value);
    m_ = Matrix3D();
    if (!v || v->getVectorLength() != 16) return;
    double values[16];
    for (uint32_t i = 0; i < 16; ++i) values[i] = v->getUnchecked(i);
    m_.fromDoubles(values);
}

Matrix3DObject* Matrix3DObject::clone() {
    return matrix3DClassOf(toplevel())->newFromFloats(m_);
}

void Matrix3DObject::copyToMatrix3D(Matrix3DObject* dest) {
    checkNull(this, dest, "dest");
    dest->m_ = m_;
    dest->pushToOwner();
}

void Matrix3DObject::copyFrom(Matrix3DObject* source) {
    checkNull(this, source, "source");
    m_ = source->m_;
    pushToOwner();
}

Atom Matrix3DObject::get_rawData() {
    DoubleVectorObject* v = numberVectorClass(toplevel())->newVector(16);
    for (uint32_t i = 0; i < 16; ++i) v->storeUnchecked(i, double(m_.m[i]));
    return matrix3d::vectorResult(v);
}

void Matrix3DObject::set_rawData(Atom value) {
    DoubleVectorObject* v = matrix3d::numberVector(value);
    if (!v || v->getVectorLength() != 16) return;
    const Matrix3D saved = m_;
    double values[16];
    for (uint32_t i = 0; i < 16; ++i) values[i] = v->getUnchecked(i);
    m_.fromDoubles(values);
    if (!owner_) return;
    if (m_.determinant() == 0.0f) {
        m_ = saved;
        toplevel()->raiseOfClassIndex(kClassArgumentError, kNotInvertibleError);
    }
    pushToOwner();
}

void Matrix3DObject::append(Matrix3DObject* lhs) {
    checkNull(this, lhs, "lhs");
    m_ = matrixProduct(lhs->m_, m_);
    pushToOwner();
}

void Matrix3DObject::prepend(Matrix3DObject* rhs) {
    checkNull(this, rhs, "rhs");
    m_ = matrixProduct(m_, rhs->m_);
    pushToOwner();
}

bool Matrix3DObject::invert() {
    Matrix3D inverse = m_;
    if (!inverse.invert()) return false;
    m_ = inverse;
    pushToOwner();
    return true;
}

void Matrix3DObject::identity() {
    m_ = Matrix3D();
    pushToOwner();
}

Atom Matrix3DObject::decompose(String* orientationStyle) {
    Toplevel* t = toplevel();
    const int32_t style = matrix3d::orientationStyle(t, orientationStyle);
    player::Vector3D translation, scale;
    Matrix3D rotation;
    if (!m_.decompose(translation, rotation, scale)) {
        // A singular 3 × 3 part: the translation, no rotation and the column
        // lengths as scales.
        translation = {m_.m[12], m_.m[13], m_.m[14], 0};
        rotation = Matrix3D();
        float lengths[3];
        for (int c = 0; c < 3; ++c) {
            const float* col = m_.m + 4 * c;
            lengths[c] = std::sqrt(col[0] * col[0] + col[1] * col[1] + col[2] * col[2]);
        }
        scale = {lengths[0], lengths[1], lengths[2], 0};
    }
    player::Vector3D turned;
    if (style == 1) {
        player::rotationToEuler(turned, rotation);
    } else {
        player::Quaternion q;
        rotation.toQuaternion(q, false);
        if (style == 3) {
            turned = {q.x, q.y, q.z, q.w};
        } else {
            player::Vector3D axis;
            float angle;
            player::quaternionToAxisAngle(q, axis, angle);
            turned = {axis.x, axis.y, axis.z, angle};
        }
    }
    ClassClosure* elementClass =
        static_cast<player::PlayerQvmCore*>(core())->playerClass(t, "vantel.geom:Vector3D");
    auto* vectorClass = static_cast<VectorClass*>(t->builtinClasses()->classAt(uint32_t(kClassVector)));
    auto* out = static_cast<ObjectVectorObject*>(vectorClass->newVector(elementClass, 3));
    const player::Vector3D parts[3] = {
        {translation.x, translation.y, translation.z, 0}, turned, {scale.x, scale.y, scale.z, 0}};
    for (uint32_t i = 0; i < 3; ++i) {
        const player::Vector3D& p = parts[i];
        out->setAt(i, newVector3D(t, p.x, p.y, p.z, p.w)->atom());
    }
    return matrix3d::vectorResult(out);
}

bool Matrix3DObject::recompose(Atom componentsValue, String* orientationStyle) {
    auto* components = static_cast<ObjectVectorObject*>(matrix3d::vectorArgument(componentsValue));
    Toplevel* t = toplevel();
    const int32_t style = matrix3d::orientationStyle(t, orientationStyle);
    checkNull(this, components, "components");
    if (components->getVectorLength() < 3) return false;
    Vector3DObject* parts[3];
    for (uint32_t i = 0; i < 3; ++i) {
        parts[i] = dynamic_cast<Vector3DObject*>(QvmCore::atomToScriptObject(components->getUnchecked(i)));
        if (!parts[i]) return false;
    }
    const player::Vector3D T = parts[0]->toFloats();
    const player::Vector3D R = parts[1]->toFloats(float(parts[1]->w()));
    const player::Vector3D S = parts[2]->toFloats();
    Matrix3D P;
    if (style == 2) {
        player::Vector3D axis = R;
        matrix3d::normalizeVec3(axis);
        P.axisAngleRotation(double(R.w), axis.x, axis.y, axis.z, Matrix3D::kSet);
    } else if (style == 3) {
        const float n = ((R.w * R.w + R.x * R.x) + R.y * R.y) + R.z * R.z;
        if (!(n >= 0.99999f && n <= 1.00001f)) raiseInvalidParameter();
        P.fromQuaternion({R.x, R.y, R.z, R.w}, Matrix3D::kSet);
    } else {
        P.axisRotation(0, double(R.x), Matrix3D::kSet);
        P.axisRotation(1, double(R.y), Matrix3D::kAppend);
        P.axisRotation(2, double(R.z), Matrix3D::kAppend);
    }
    Matrix3D result;
    result.scaleMatrix(S.x, S.y, S.z, Matrix3D::kSet);
    result = matrixProduct(P, result);
    result = matrixProduct(translationOf(T.x, T.y, T.z), result);
    m_ = result;
    pushToOwner();
    return true;
}

Vector3DObject* Matrix3DObject::get_position() {
    return newVector3D(toplevel(), m_.m[12], m_.m[13], m_.m[14], 0);
}

void Matrix3DObject::set_position(Vector3DObject* v) {
    if (!v) return;
    m_.m[12] = float(v->x());
    m_.m[13] = float(v->y());
    m_.m[14] = float(v->z());
    pushToOwner();
}

void Matrix3DObject::appendTranslation(double x, double y, double z) {
    m_.m[12] = float(x) + m_.m[12];
    m_.m[13] = float(y) + m_.m[13];
    m_.m[14] = float(z) + m_.m[14];
    pushToOwner();
}

void Matrix3DObject::prependTranslation(double x, double y, double z) {
    m_ = matrixProduct(m_, translationOf(float(x), float(y), float(z)));
    pushToOwner();
}

Matrix3D Matrix3DObject::rotationOf(double degrees, Vector3DObject* axisValue, Vector3DObject* pivot,
                                    bool appending) {
    checkNull(this, axisValue, "axis");
    player::Vector3D axis = axisValue->toFloats();
    if (compatibilitySwitch(core(), kAxisNormalisationBit)) matrix3d::normalizeVec3(axis);
    Matrix3D rotation;
    if (!pivot) {
        rotation.axisAngleRotation(degrees * kRadiansPerDegree, axis.x, axis.y, axis.z, Matrix3D::kSet);
        return rotation;
    }
    const double radians =
        appending ? double(float(degrees)) * kRadiansPerDegree : degrees * kRadiansPerDegreeFloat;
    rotation.axisAngleRotation(radians, axis.x, axis.y, axis.z, Matrix3D::kSet);
    const player::Vector3D p = pivot->toFloats();
    return matrixProduct(matrixProduct(translationOf(p.x, p.y, p.z), rotation),
                         translationOf(0.0f - p.x, 0.0f - p.y, 0.0f - p.z));
}

void Matrix3DObject::appendRotation(double degrees, Vector3DObject* axis, Vector3DObject* pivotPoint) {
    m_ = matrixProduct(rotationOf(degrees, axis, pivotPoint, true), m_);
    pushToOwner();
}

void Matrix3DObject::prependRotation(double degrees, Vector3DObject* axis, Vector3DObject* pivotPoint) {
    m_ = matrixProduct(m_, rotationOf(degrees, axis, pivotPoint, false));
    pushToOwner();
}

void Matrix3DObject::appendScale(double xScale, double yScale, double zScale) {
    if (xScale == 0 || yScale == 0 || zScale == 0)
        toplevel()->raiseOfClassIndex(kClassArgumentError, kZeroScaleError);
    Matrix3D s;
    s.scaleMatrix(float(xScale), float(yScale), float(zScale), Matrix3D::kSet);
    m_ = matrixProduct(s, m_);
    pushToOwner();
}

void Matrix3DObject::prependScale(double xScale, double yScale, double zScale) {
    if (xScale == 0 || yScale == 0 || zScale == 0)
        toplevel()->raiseOfClassIndex(kClassArgumentError, kZeroScaleError);
    Matrix3D s;
    s.scaleMatrix(float(xScale), float(yScale), float(zScale), Matrix3D::kSet);
    m_ = matrixProduct(m_, s);
    pushToOwner();
}

Vector3DObject* Matrix3DObject::transformVector(Vector3DObject* v) {
    checkNull(this, v, "vector");
    const float x = float(v->x()), y = float(v->y()), z = float(v->z());
    const float* m = m_.m;
    const float X = m[12] + ((m[0] * x + m[4] * y) + m[8] * z);
    const float Y = m[13] + ((m[1] * x + m[5] * y) + m[9] * z);
    const float Z = m[14] + ((m[2] * x + m[6] * y) + m[10] * z);
    const float W = m[15] + ((m[3] * x + m[7] * y) + m[11] * z);
    return newVector3D(toplevel(), X, Y, Z, W);
}

Vector3DObject* Matrix3DObject::deltaTransformVector(Vector3DObject* v) {
    checkNull(this, v, "vector");
    const float x = float(v->x()), y = float(v->y()), z = float(v->z());
    const float* m = m_.m;
    const float X = m[12] + ((m[0] * x + m[4] * y) + m[8] * z);
    const float Y = m[13] + ((m[1] * x + m[5] * y) + m[9] * z);
    const float Z = m[14] + ((m[2] * x + m[6] * y) + m[10] * z);
    const float W = m[15] + ((m[3] * x + m[7] * y) + m[11] * z);
    return newVector3D(toplevel(), X - m[12], Y - m[13], Z - m[14], W - m[15]);
}

void Matrix3DObject::transformVectors(Atom vinValue, Atom voutValue) {
    DoubleVectorObject* vin = matrix3d::numberVector(vinValue);
    DoubleVectorObject* vout = matrix3d::numberVector(voutValue);
    checkNull(this, vin, "vin");
    checkNull(this, vout, "vout");
    const uint32_t n = vin->getVectorLength() / 3;
    if (vout->getVectorLength() < 3 * n) vout->setVectorLength(3 * n);
    if (vin->getVectorLength() < 3) return;
    double e[16];
    for (int i = 0; i < 16; ++i) e[i] = m_.m[i];
    // Straight over both vectors' storage: vout holds at least 3n elements
    // now, and each triple is read before it is written.
    const double* in = vin->list().storage()->entries();
    double* out = vout->list().storage()->entries();
    for (uint32_t i = 0; i < 3 * n; i += 3) {
        const double x = in[i], y = in[i + 1], z = in[i + 2];
        out[i] = ((e[0] * x + e[4] * y) + e[8] * z) + e[12];
        out[i + 1] = ((e[1] * x + e[5] * y) + e[9] * z) + e[13];
        out[i + 2] = ((e[2] * x + e[6] * y) + e[10] * z) + e[14];
    }
}

double Matrix3DObject::get_determinant() {
    if (compatibilitySwitch(core(), kClosedFormDeterminantBit)) return m_.determinant();
    // The expansion along the bottom row, with its cofactor signs.
    return -m_.determinantLegacy();
}

void Matrix3DObject::transpose() {
    m_.transpose();
    pushToOwner();
}

void Matrix3DObject::pointAt(Vector3DObject* pos, Vector3DObject* at, Vector3DObject* up) {
    checkNull(this, pos, "position");
    const player::Vector3D target = pos->toFloats();
    const player::Vector3D atDirection = at ? at->toFloats() : player::Vector3D{0, 1, 0, 0};
    const player::Vector3D upDirection = up ? up->toFloats() : player::Vector3D{0, 0, 1, 0};
    Matrix3D turned = m_;
    Matrix3D facing;
    if (!matrix3d::lookAt(turned, target, {0, -1, 0, 0}) ||
        !matrix3d::lookAt(facing, atDirection, upDirection))
        return;
    facing.transpose();
    m_ = matrixProduct(turned, facing);
    pushToOwner();
}

void Matrix3DObject::interpolateTo(Matrix3DObject* toMat, double percent) {
    checkNull(this, toMat, "toMat");
    m_.interpolateTo(toMat->m_, matrix3d::clampPercent(percent));
    pushToOwner();
}

void Matrix3DObject::copyRawDataTo(Atom destValue, uint32_t index, bool transpose) {
    DoubleVectorObject* dest = matrix3d::numberVector(destValue);
    checkNull(this, dest, "dest");
    if (index > uint32_t(kLastRawDataIndex)) raiseInvalidParameter();
    if (dest->getVectorLength() < index + 16) dest->setVectorLength(index + 16);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t k = 4 * c + r;
            dest->storeUnchecked(index + (transpose ? 4 * r + c : k), double(m_.m[k]));
        }
}

void Matrix3DObject::copyRawDataFrom(Atom sourceValue, uint32_t index, bool transpose) {
    DoubleVectorObject* source = matrix3d::numberVector(sourceValue);
    checkNull(this, source, "source");
    const uint32_t length = source->getVectorLength();
    if (index >= length || length - index < 16) raiseInvalidParameter();
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t k = 4 * c + r;
            m_.m[k] = float(source->getUnchecked(index + (transpose ? 4 * r + c : k)));
        }
    pushToOwner();
}

void Matrix3DObject::copyRowTo(uint32_t row, Vector3DObject* vector3D) {
    checkNull(this, vector3D, "vector3D");
    if (row > 3) raiseInvalidParameter();
    vector3D->setFields(m_.m[row], m_.m[row + 4], m_.m[row + 8], m_.m[row + 12]);
}

void Matrix3DObject::copyColumnTo(uint32_t column, Vector3DObject* vector3D) {
    checkNull(this, vector3D, "vector3D");
    if (column > 3) raiseInvalidParameter();
    const float* c = m_.m + 4 * column;
    vector3D->setFields(c[0], c[1], c[2], c[3]);
}

void Matrix3DObject::copyRowFrom(uint32_t row, Vector3DObject* vector3D) {
    checkNull(this, vector3D, "vector3D");
    if (row > 3) raiseInvalidParameter();
    m_.m[row] = float(vector3D->x());
    m_.m[row + 4] = float(vector3D->y());
    m_.m[row + 8] = float(vector3D->z());
    m_.m[row + 12] = float(vector3D->w());
    pushToOwner();
}

void Matrix3DObject::copyColumnFrom(uint32_t column, Vector3DObject* vector3D) {
    checkNull(this, vector3D, "vector3D");
    if (column > 3) raiseInvalidParameter();
    float* c = m_.m + 4 * column;
    c[0] = float(vector3D->x());
    c[1] = float(vector3D->y());
    c[2] = float(vector3D->z());
    c[3] = float(vector3D->w());
    pushToOwner();
}

// ---- Matrix3DClass

Matrix3DObject* Matrix3DClass::newFromFloats(const Matrix3D& m) {
    Atom argv[1] = {nullObjectAtom};
    auto* made = static_cast<Matrix3DObject*>(QvmCore::atomToScriptObject(construct(0, argv)));
    made->matrix() = m;
    return made;
}

Matrix3DObject* Matrix3DClass::interpolate(Matrix3DObject* fromMat, Matrix3DObject* toMat, double percent) {
    player::checkNullArgumentForClass(this, fromMat, "fromMat");
    player::checkNullArgumentForClass(this, toMat, "toMat");
    Matrix3DObject* made = newFromFloats(fromMat->matrix());
    made->matrix().interpolateTo(toMat->matrix(), matrix3d::clampPercent(percent));
    return made;
}

Matrix3DClass* matrix3DClassOf(Toplevel* toplevel) {
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel->core());
    auto* cls = dynamic_cast<Matrix3DClass*>(core->playerClass(toplevel, "vantel.geom:Matrix3D"));
    if (!cls)
        toplevel->raiseOfClassIndex(kClassReferenceError, kVariableNotDefinedError,
                                    core->internStaticLatin1("vantel.geom:Matrix3D"));
    return cls;
}

} // namespace qvmplus
