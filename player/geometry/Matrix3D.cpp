#include "player/geometry/Matrix3D.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "player/geometry/GeometryMath.h"

namespace player {

namespace {

void applyMode(Matrix3D& target, const Matrix3D& made, int mode) {
    if (mode == Matrix3D::kSet)
        target = made;
    else
        Matrix3D::multiply(target, target, made);
}

Matrix3D zero() {
    Matrix3D z;
    z.setScalar(0);
    return z;
}

float dot4(const float* p, const float* q) {
    return p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3];
}

} // namespace

void Vector3D::normalize() {
    double sq = double(x) * x + double(y) * y + double(z) * z;
    if (sq == 0) return;
    double k = 1.0 / std::sqrt(sq);
    x = float(x * k);
    y = float(y * k);
    z = float(z * k);
    w = float(w * k);
}

void Matrix3D::setScalar(float v) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? v : 0.0f;
}

void Matrix3D::fromDoubles(const double v[16]) {
    for (int i = 0; i < 16; ++i) m[i] = float(v[i]);
}

void Matrix3D::scaleMatrix(float sx, float sy, float sz, int mode) {
    Matrix3D made;
    made.m[0] = sx;
    made.m[5] = sy;
    made.m[10] = sz;
    applyMode(*this, made, mode);
}

void Matrix3D::translationMatrix(float tx, float ty, float tz, int mode) {
    Matrix3D made;
    made.m[12] = tx;
    made.m[13] = ty;
    made.m[14] = tz;
    applyMode(*this, made, mode);
}

void Matrix3D::axisRotation(int axis, double radians, int mode) {
    if (axis < 0 || axis > 2) return;
    float c = float(std::cos(radians)), s = float(std::sin(radians));
    Matrix3D made;
    if (axis == 0) {
        made.m[5] = c;
        made.m[6] = s;
        made.m[9] = -s;
        made.m[10] = c;
    } else if (axis == 1) {
        made.m[0] = c;
        made.m[2] = -s;
        made.m[8] = s;
        made.m[10] = c;
    } else {
        made.m[0] = c;
        made.m[1] = s;
        made.m[4] = -s;
        made.m[5] = c;
    }
    applyMode(*this, made, mode);
}

void Matrix3D::axisAngleRotation(double radians, float x, float y, float z, int mode) {
    double c = std::cos(radians), s = std::sin(radians), t = 1 - c;
    Matrix3D made = zero();
    made.m[0] = float(c + t * x * x);
    made.m[1] = float(t * x * y + s * z);
    made.m[2] = float(t * x * z - s * y);
    made.m[4] = float(t * x * y - s * z);
    made.m[5] = float(c + t * y * y);
    made.m[6] = float(t * y * z + s * x);
    made.m[8] = float(t * x * z + s * y);
    made.m[9] = float(t * y * z - s * x);
    made.m[10] = float(c + t * z * z);
    made.m[15] = 1;
    applyMode(*this, made, mode);
}

void Matrix3D::fromQuaternion(const Quaternion& q, int mode) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix3D made = zero();
    made.m[0] = 1 - 2 * (y * y + z * z);
    made.m[1] = 2 * (x * y + z * w);
    made.m[2] = 2 * (x * z - y * w);
    made.m[4] = 2 * (x * y - z * w);
    made.m[5] = 1 - 2 * (x * x + z * z);
    made.m[6] = 2 * (y * z + x * w);
    made.m[8] = 2 * (x * z + y * w);
    made.m[9] = 2 * (y * z - x * w);
    made.m[10] = 1 - 2 * (x * x + y * y);
    made.m[15] = 1;
    applyMode(*this, made, mode);
}

void Matrix3D::fromMATRIX(const MATRIX& matrix, float zScale) {
    if (matrix.isFloat != 0 && matrix.isFloat != 1 && matrix.isFloat != 2) return;
    FMATRIX f;
    matrix.toFloat(f);
    *this = zero();
    m[0] = f.a;
    m[1] = f.b;
    m[4] = f.c;
    m[5] = f.d;
    m[10] = zScale;
    m[12] = f.tx;
    m[13] = f.ty;
    m[15] = 1;
}

float Matrix3D::perspective(float halfWidth, float halfHeight, double fieldOfView, int mode) {
    double e = std::cos(fieldOfView / 2) / std::sin(fieldOfView / 2);
    Matrix3D made = zero();
    made.m[0] = float(e);
    made.m[5] = float(e * halfWidth / halfHeight);
    made.m[10] = 1;
    made.m[11] = 1;
    applyMode(*this, made, mode);
    return float(halfWidth * e);
}

void Matrix3D::multiply(Matrix3D& out, const Matrix3D& B, const Matrix3D& A) {
    Matrix3D r;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += A.m[4 * k + row] * B.m[4 * col + k];
            r.m[4 * col + row] = s;
        }
    out = r;
}

void Matrix3D::scaleColumns(float sx, float sy, float sz) {
    for (int r = 0; r < 4; ++r) {
        m[r] *= sx;
        m[4 + r] *= sy;
        m[8 + r] *= sz;
    }
}

void Matrix3D::transpose() {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < i; ++j) std::swap(m[4 * i + j], m[4 * j + i]);
}

bool Matrix3D::invert() {
    // Rows of [M | I], M read row-wise from the column-major elements.
    float a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m[4 * j + i];
            a[i][4 + j] = i == j ? 1.0f : 0.0f;
        }
    for (int k = 0; k < 4; ++k) {
        // Bubble the largest candidate upwards; equal values keep the
        // earlier row.
        for (int r = 3; r > k; --r)
            if (std::fabs(a[r][k]) > std::fabs(a[r - 1][k]))
                for (int j = 0; j < 8; ++j) std::swap(a[r][j], a[r - 1][j]);
        if (a[k][k] == 0.0f) return false;
        for (int r = k + 1; r < 4; ++r) {
            float factor = a[r][k] / a[k][k];
            if (factor == 0.0f) continue;
            for (int j = k; j < 8; ++j) a[r][j] -= factor * a[k][j];
        }
    }
    for (int k = 3; k >= 0; --k) {
        float reciprocal = 1.0f / a[k][k];
        for (int j = 0; j < 8; ++j) a[k][j] *= reciprocal;
        for (int r = k - 1; r >= 0; --r) {
            float factor = a[r][k];
            if (factor == 0.0f) continue;
            for (int j = 0; j < 8; ++j) a[r][j] -= factor * a[k][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[4 * j + i] = a[i][4 + j];
    return true;
}

namespace {

// Element (row r, column c).
inline float at(const float* m, int r, int c) {
    return m[4 * c + r];
}

// The 3 × 3 minor without row r and column c.
float minor3(const float* m, int r, int c) {
    int rows[3], cols[3];
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != r) rows[n++] = i;
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != c) cols[n++] = i;
    auto e = [&](int i, int j) { return at(m, rows[i], cols[j]); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

float det3(const float* m) {
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

} // namespace

float Matrix3D::determinant() const {
    if (m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f) return m[15] * det3(m);
    float d = 0;
    for (int c = 0; c < 4; ++c) d += ((c & 1) ? -1.0f : 1.0f) * at(m, 0, c) * minor3(m, 0, c);
    return d;
}

float Matrix3D::determinantLegacy() const {
    float d = 0;
    for (int c = 0; c < 4; ++c) d += ((c & 1) ? -1.0f : 1.0f) * at(m, 3, c) * minor3(m, 3, c);
    return d;
}

bool Matrix3D::decompose(Vector3D& translation, Matrix3D& rotation, Vector3D& scale) const {
    if (det3(m) == 0.0f) return false;
    translation = {m[12], m[13], m[14], 0};
    float c0[4] = {m[0], m[1], m[2], m[3]};
    auto length3 = [](const float* v) {
        float s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        return s > 0 ? std::sqrt(s) : 0.0f;
    };
    auto normalise = [](float* v, float n) {
        for (int i = 0; i < 4; ++i) v[i] /= n;
    };
    auto snap = [](float& s) {
        if (std::fabs(s - 1.0f) < 0.001f) s = 1.0f;
    };
    float sx = length3(c0);
    normalise(c0, sx);
    snap(sx);
    float c1[4];
    float d10 = dot4(m + 4, c0);
    for (int i = 0; i < 4; ++i) c1[i] = m[4 + i] - c0[i] * d10;
    float sy = length3(c1);
    normalise(c1, sy);
    snap(sy);
    float c2[4];
    float d20 = dot4(m + 8, c0), d21 = dot4(m + 8, c1);
    for (int i = 0; i < 4; ++i) c2[i] = m[8 + i] - c0[i] * d20 - c1[i] * d21;
    float sz = length3(c2);
    normalise(c2, sz);
    snap(sz);
    float cross[3] = {c1[1] * c2[2] - c1[2] * c2[1], c1[2] * c2[0] - c1[0] * c2[2],
                      c1[0] * c2[1] - c1[1] * c2[0]};
    float triple = c0[0] * cross[0] + c0[1] * cross[1] + c0[2] * cross[2];
    if (std::fabs(triple + 1.0f) < 1e-5f) {
        sz = -sz;
        for (int i = 0; i < 3; ++i) c2[i] = -c2[i];
    }
    for (int i = 0; i < 4; ++i) {
        rotation.m[i] = c0[i];
        rotation.m[4 + i] = c1[i];
        rotation.m[8 + i] = c2[i];
    }
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0;
    rotation.m[15] = 1;
    scale = {sx, sy, sz, 0};
    return true;
}

bool Matrix3D::decomposeEuler(Vector3D& translation, Vector3D& angles, Vector3D& scale) const {
    Matrix3D rotation;
    if (!decompose(translation, rotation, scale)) return false;
    rotationToEuler(angles, rotation);
    return true;
}

void rotationToEuler(Vector3D& angles, const Matrix3D& r) {
    const float* R = r.m;
    double y = -std::asin(double(R[2]));
    float yf = float(y);
    if (std::fabs(std::cos(double(yf))) >= 1e-5) {
        angles.x = float(std::atan2(double(R[6]), double(R[10])));
        angles.z = float(std::atan2(double(R[1]), double(R[0])));
    } else {
        angles.x = float(std::atan2(double(R[4]), double(R[5])));
        angles.z = 0;
    }
    angles.y = yf;
    angles.w = 0;
}

void Matrix3D::toQuaternion(Quaternion& q, bool normalize) const {
    float trace = m[0] + m[5] + m[10];
    float v[4];
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f);
        v[3] = s / 2;
        float h = 0.5f / s;
        v[0] = h * (m[6] - m[9]);
        v[1] = h * (m[8] - m[2]);
        v[2] = h * (m[1] - m[4]);
    } else {
        static const int next[3] = {1, 2, 0};
        int i = 0;
        if (m[5] > m[0]) i = 1;
        if (m[10] > m[5 * i]) i = 2;
        int j = next[i], k = next[j];
        float s = std::sqrt(m[5 * i] - (m[5 * j] + m[5 * k]) + 1.0f);
        v[i] = s / 2;
        if (s != 0) s = 0.5f / s;
        v[j] = s * (m[4 * j + i] + m[4 * i + j]);
        v[k] = s * (m[4 * k + i] + m[4 * i + k]);
        v[3] = s * (m[4 * j + k] - m[4 * k + j]);
    }
    if (normalize) {
        float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
        if (sq != 0 && sq != 1) {
            float n = std::sqrt(sq);
            for (float& c : v) c /= n;
        }
    }
    q = {v[0], v[1], v[2], v[3]};
}

void quaternionToAxisAngle(const Quaternion& q, Vector3D& axis, float& angle) {
    double a = 2 * std::acos(double(q.w));
    angle = float(a);
    double s = std::sin(a / 2);
    if (s == 0)
        axis = {0, 0, 0, 1};
    else
        axis = {float(q.x / s), float(q.y / s), float(q.z / s), 1};
}

void quaternionSlerp(Quaternion& out, const Quaternion& q1, const Quaternion& in2, float t) {
    Quaternion q2 = in2;
    float d = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    if (d < 0) {
        q2 = {-q2.x, -q2.y, -q2.z, -q2.w};
        d = -d;
    }
    float a = 1 - t, b = t;
    if (1 - d > 0.01f) {
        float theta = float(std::acos(double(d)));
        double st = std::sin(double(theta));
        a = float(std::sin((1 - t) * double(theta)) / st);
        b = float(std::sin(t * double(theta)) / st);
    }
    out = {a * q1.x + b * q2.x, a * q1.y + b * q2.y, a * q1.z + b * q2.z, a * q1.w + b * q2.w};
}

void Matrix3D::interpolateTo(const Matrix3D& target, float t) {
    float from[3] = {m[12], m[13], m[14]};
    float to[3] = {target.m[12], target.m[13], target.m[14]};
    Quaternion qa, qb, q;
    toQuaternion(qa, true);
    target.toQuaternion(qb, true);
    quaternionSlerp(q, qa, qb, t);
    fromQuaternion(q, kSet);
    m[15] = 1;
    for (int i = 0; i < 3; ++i) m[12 + i] = t * to[i] + (1 - t) * from[i];
}

bool Matrix3D::pointAt(const Vector3D& target, const Vector3D& up) {
    Vector3D translation, scale;
    Matrix3D R;
    if (!decompose(translation, R, scale)) return false;
    const float* r0 = R.m;
    const float* r1 = R.m + 4;
    const float* r2 = R.m + 8;
    // The shears that scale and rotation leave over.
    Matrix3D sxy, sz;
    float k = dot4(m + 4, r0) / scale.y;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) sxy.m[4 * j + i] += k * r0[i] * r1[j];
    float p = dot4(m + 8, r1), q = dot4(m + 8, r0);
    float P = std::sqrt(p * p + q * q) / scale.z;
    if (P != 0) {
        float n = 1 / (scale.z * P);
        float w[3];
        for (int i = 0; i < 3; ++i) w[i] = n * (p * r1[i] + q * r0[i]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) sz.m[4 * j + i] += P * w[i] * r2[j];
    }
    if (target.x == translation.x && target.y == translation.y && target.z == translation.z) return false;
    Vector3D d{translation.x - target.x, translation.y - target.y, translation.z - target.z, 0};
    d.normalize();
    Vector3D r{up.y * d.z - up.z * d.y, up.z * d.x - up.x * d.z, up.x * d.y - up.y * d.x, 0};
    r.normalize();
    if (r.x * r.x + r.y * r.y + r.z * r.z < 1e-5f) return false;
    Vector3D u{d.y * r.z - d.z * r.y, d.z * r.x - d.x * r.z, d.x * r.y - d.y * r.x, 0};
    Matrix3D rotation;
    float cols[3][3] = {{r.x, r.y, r.z}, {u.x, u.y, u.z}, {d.x, d.y, d.z}};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i) rotation.m[4 * c + i] = cols[c][i];
    Matrix3D result;
    result.scaleMatrix(scale.x, scale.y, scale.z, kSet);
    multiply(result, result, rotation);
    multiply(result, result, sxy);
    multiply(result, result, sz);
    result.m[12] = translation.x;
    result.m[13] = translation.y;
    result.m[14] = translation.z;
    *this = result;
    return true;
}

void Matrix3D::transformPoint4(float out[4], float x, float y, float z) const {
    float r[4];
    for (int i = 0; i < 4; ++i) r[i] = m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i];
    std::memcpy(out, r, sizeof r);
}

void Matrix3D::transformVectors4(float* out, const float* in, int n) const {
    for (int k = 0; k < n; ++k) {
        const float* v = in + 4 * k;
        float r[4];
        for (int i = 0; i < 4; ++i) r[i] = m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2] + m[12 + i] * v[3];
        std::memcpy(out + 4 * k, r, sizeof r);
    }
}

void Matrix3D::transformStrided(const float* first, int strideBytes, int n, float* out) const {
    const char* p = reinterpret_cast<const char*>(first);
    for (int k = 0; k < n; ++k, p += strideBytes) {
        float v[3];
        std::memcpy(v, p, sizeof v);
        transformPoint4(out + 4 * k, v[0], v[1], v[2]);
    }
}

void Matrix3D::transformDoubleTriplesTo(const double* in, double* out, int n) const {
    for (int k = 0; k < n; ++k) {
        double x = in[3 * k], y = in[3 * k + 1], z = in[3 * k + 2];
        for (int i = 0; i < 3; ++i)
            out[3 * k + i] =
                double(m[i]) * x + double(m[4 + i]) * y + double(m[8 + i]) * z + double(m[12 + i]);
    }
}

void Matrix3D::transformDoubleTriples(double* values, int n) const {
    transformDoubleTriplesTo(values, values, n);
}

void Matrix3D::projectPoint(float out[4], float x, float y, float z) const {
    transformPoint4(out, x, y, z);
    if (out[3] != 0) {
        float k = 1 / out[3];
        out[0] *= k;
        out[1] *= k;
    }
}

void Matrix3D::projectSPOINT(SPOINT in, SPOINT& out, const Matrix3D* projection) const {
    Matrix3D q = *this;
    if (projection) multiply(q, *this, *projection);
    float v[4];
    q.transformPoint4(v, float(in.x), float(in.y), 0);
    float X = v[0], Y = v[1];
    if (v[3] != 0) {
        X /= v[3];
        Y /= v[3];
    }
    out = {roundToInt32(X), roundToInt32(Y)};
}

void Matrix3D::projectPoint3(float x, float y, float z, int32_t out[3], const Matrix3D* projection) const {
    Matrix3D q = *this;
    if (projection) multiply(q, *this, *projection);
    float v[4];
    q.transformPoint4(v, x, y, z);
    float X = v[0], Y = v[1], Z = v[2];
    if (v[3] != 0) {
        X /= v[3];
        Y /= v[3];
        Z /= v[3];
    }
    out[0] = roundToInt32(X);
    out[1] = roundToInt32(Y);
    out[2] = roundToInt32(Z);
}

} // namespace player
