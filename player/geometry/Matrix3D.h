// The 4 × 4 single-precision matrix of 3D display transforms and the
// script's Matrix3D, with its vectors and quaternions. Elements are column
// major (the script's rawData order): m[12..14] is the translation. Points
// are column vectors; A × B applies B first. Trigonometry runs in double,
// results are stored as float.
#pragma once

#include <cstdint>

#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"

namespace player {

// x, y, z and a fourth component w.
struct Vector3D {
    float x = 0, y = 0, z = 0, w = 0;
    // Scales x, y, z and w by the reciprocal length of (x, y, z); a zero
    // vector is left unchanged.
    void normalize();
};

// x, y, z and the scalar part w.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
};

struct Matrix3D {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Modes of the constructors: kSet replaces the target, anything else
    // appends (target = new × target).
    static constexpr int kSet = 1;
    static constexpr int kAppend = 0;

    void setScalar(float v);
    void copy(const Matrix3D& src) { *this = src; }
    void fromDoubles(const double v[16]);
    void scaleMatrix(float sx, float sy, float sz, int mode);
    void translationMatrix(float tx, float ty, float tz, int mode);
    // axis 0 (x), 1 (y) or 2 (z); any other value changes nothing.
    void axisRotation(int axis, double radians, int mode);
    // The axis must be unit length.
    void axisAngleRotation(double radians, float x, float y, float z, int mode);
    void fromQuaternion(const Quaternion& q, int mode);
    void fromMATRIX(const MATRIX& matrix, float zScale = 1.0f);
    // Returns the focal length halfWidth · cot(fov / 2).
    float perspective(float halfWidth, float halfHeight, double fieldOfView, int mode);

    // out = A × B; out may be A or B.
    static void multiply(Matrix3D& out, const Matrix3D& B, const Matrix3D& A);
    void scaleColumns(float sx, float sy, float sz);
    void transpose();
    // False on a zero pivot, leaving the matrix unchanged.
    bool invert();
    float determinant() const;
    // The negated determinant (expanded along the bottom row with the signs
    // reversed): -1 for the identity.
    float determinantLegacy() const;

    // translation (x, y, z, 0), the rotation columns and the scale; false
    // and nothing written when the 3 × 3 part is singular.
    bool decompose(Vector3D& translation, Matrix3D& rotation, Vector3D& scale) const;
    bool decomposeEuler(Vector3D& translation, Vector3D& angles, Vector3D& scale) const;
    void toQuaternion(Quaternion& q, bool normalize) const;
    void interpolateTo(const Matrix3D& target, float t);
    // Turns the matrix to face the target with the given up direction.
    bool pointAt(const Vector3D& target, const Vector3D& up);

    void transformPoint4(float out[4], float x, float y, float z) const;
    void transformVectors4(float* out, const float* in, int n) const;
    void transformStrided(const float* first, int strideBytes, int n, float* out) const;
    void transformDoubleTriples(double* values, int n) const;
    void transformDoubleTriplesTo(const double* in, double* out, int n) const;
    void projectPoint(float out[4], float x, float y, float z) const;
    // projection may be null (the identity).
    void projectSPOINT(SPOINT in, SPOINT& out, const Matrix3D* projection) const;
    void projectPoint3(float x, float y, float z, int32_t out[3], const Matrix3D* projection) const;
};

// Angles (x, y, z, 0) in radians of a rotation matrix.
void rotationToEuler(Vector3D& angles, const Matrix3D& rotation);
void quaternionToAxisAngle(const Quaternion& q, Vector3D& axis, float& angle);
void quaternionSlerp(Quaternion& out, const Quaternion& q1, const Quaternion& q2, float t);

} // namespace player
