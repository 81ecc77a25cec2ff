// The native half of vantel.geom:Matrix3D: 16 single-precision floats in
// column-major order (row r, column c at 4c + r; the translation at 12, 13,
// 14), in pixels, and optionally the display node whose 3D transform it is.
// Every method that changes the floats of a bound matrix pushes them to
// the node, whose core matrix holds its translation in twips.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "player/geometry/Matrix3D.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class DoubleVectorObject;
class ObjectVectorObject;
class String;
class Vector3DObject;

// What a bound Matrix3D needs of its display node's 3D record.
class Matrix3DOwner {
public:
    virtual ~Matrix3DOwner() = default;
    // Whether the node has a 3D record at all.
    virtual bool has3DRecord() = 0;
    // The record's core matrix (translation in twips), null when it has none.
    virtual player::Matrix3D* coreMatrix() = 0;
    // After the core matrix was written: the node is invalidated and the
    // record marked dirty, its cached decomposition stale.
    virtual void coreMatrixChanged() = 0;
};

class Matrix3DObject : public ScriptObject {
public:
    Matrix3DObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The compatibility switches the arithmetic follows for the running
    // content (player record bits; both are on from content level 10).
    static constexpr uint32_t kAxisNormalisationBit = 64;
    static constexpr uint32_t kClosedFormDeterminantBit = 65;

    player::Matrix3D& matrix() { return m_; }
    const player::Matrix3D& matrix() const { return m_; }
    Matrix3DOwner* owner() const { return owner_; }

    // The binding, made and broken by the node's transform: unbinding pulls
    // one last time from the old node. keeper is the managed object the
    // owner lives in, kept alive while the binding lasts.
    void setOwner(Matrix3DOwner* node, ScriptObject* keeper = nullptr);
    void pushToOwner();
    void pullFromOwner();

    // ---- Natives
    // Vector arguments come as atoms of the declared vector type.
    void ctor(Atom v);
    Matrix3DObject* clone();
    void copyToMatrix3D(Matrix3DObject* dest);
    void copyFrom(Matrix3DObject* source);
    // Vector results go back the same way, as their object pointers.
    Atom get_rawData();
    void set_rawData(Atom v);
    void append(Matrix3DObject* lhs);
    void prepend(Matrix3DObject* rhs);
    bool invert();
    void identity();
    Atom decompose(String* orientationStyle);
    bool recompose(Atom components, String* orientationStyle);
    Vector3DObject* get_position();
    void set_position(Vector3DObject* v);
    void appendTranslation(double x, double y, double z);
    void prependTranslation(double x, double y, double z);
    void appendRotation(double degrees, Vector3DObject* axis, Vector3DObject* pivotPoint);
    void prependRotation(double degrees, Vector3DObject* axis, Vector3DObject* pivotPoint);
    void appendScale(double xScale, double yScale, double zScale);
    void prependScale(double xScale, double yScale, double zScale);
    Vector3DObject* transformVector(Vector3DObject* v);
    Vector3DObject* deltaTransformVector(Vector3DObject* v);
    void transformVectors(Atom vin, Atom vout);
    double get_determinant();
    void transpose();
    void pointAt(Vector3DObject* pos, Vector3DObject* at, Vector3DObject* up);
    void interpolateTo(Matrix3DObject* toMat, double percent);
    void copyRawDataTo(Atom dest, uint32_t index, bool transpose);
    void copyRawDataFrom(Atom source, uint32_t index, bool transpose);
    void copyRowTo(uint32_t row, Vector3DObject* vector3D);
    void copyColumnTo(uint32_t column, Vector3DObject* vector3D);
    void copyRowFrom(uint32_t row, Vector3DObject* vector3D);
    void copyColumnFrom(uint32_t column, Vector3DObject* vector3D);

private:
    // The rotation of the append and prepend forms, about the axis through
    // the pivot when there is one.
    player::Matrix3D rotationOf(double degrees, Vector3DObject* axis, Vector3DObject* pivot, bool appending);
    [[noreturn]] void raiseInvalidParameter();

    player::Matrix3D m_;
    Matrix3DOwner* owner_ = nullptr;
    HXgc::GCRCMember<ScriptObject> keeper_;
};

class Matrix3DClass : public ClassClosure {
public:
    explicit Matrix3DClass(VTable* cvtable) : ClassClosure(cvtable, Matrix3DObject::createFor) {}

    // A new unbound Matrix3D made by the script constructor, holding m.
    Matrix3DObject* newFromFloats(const player::Matrix3D& m);

    // ---- Natives
    Matrix3DObject* interpolate(Matrix3DObject* fromMat, Matrix3DObject* toMat, double percent);
};

// The Matrix3D class of the caller's player library.
Matrix3DClass* matrix3DClassOf(Toplevel* toplevel);

// The 3D maths the Matrix3D and Utils3D natives share.
namespace matrix3d {
// The orientation style 1 (Euler angles), 2 (axis and angle) or 3
// (quaternion) of an interned style text; Error 2187 for any other, 2007
// for null.
int32_t orientationStyle(Toplevel* toplevel, String* style);
// percent clamped to [0, 1], NaN kept, rounded to single precision.
float clampPercent(double percent);
// The basis construction of pointAt: m keeps position, scale and shear and
// turns to face target with the given up; false (m unchanged) when target
// is m's position, the up vector is parallel to the view, or m's 3 × 3
// part is singular.
bool lookAt(player::Matrix3D& m, const player::Vector3D& target, const player::Vector3D& up);
// The vector object of a vector argument (null for null), and the same as
// a Vector.<Number>.
ScriptObject* vectorArgument(Atom v);
Atom vectorResult(ScriptObject* v);
DoubleVectorObject* numberVector(Atom v);
// x, y and z divided by their length; a zero vector stays.
void normalizeVec3(player::Vector3D& v);
} // namespace matrix3d

} // namespace qvmplus
