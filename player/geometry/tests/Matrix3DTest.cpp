// 3D matrices, vectors and quaternions: the stated cases, and products,
// inversion, decomposition, Euler angles, quaternions and slerp against
// numpy and scipy's Rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "player/geometry/Matrix3D.h"
#include "player/geometry/tests/ReferenceFixture.h"

using namespace player;

namespace {

constexpr double kTolerance = 1e-6;

bool near(double got, double expected, double scale = 1) {
    return std::fabs(got - expected) <= kTolerance * std::max(scale, std::fabs(expected));
}

Matrix3D diag(float a, float b, float c, float d) {
    Matrix3D m;
    m.setScalar(0);
    m.m[0] = a;
    m.m[5] = b;
    m.m[10] = c;
    m.m[15] = d;
    return m;
}

} // namespace

TEST(Matrix3D, DeterminantsAndInversion) {
    Matrix3D id;
    EXPECT_FLOAT_EQ(id.determinant(), 1);
    EXPECT_FLOAT_EQ(id.determinantLegacy(), -1);
    Matrix3D m = diag(2, 3, 4, 5);
    EXPECT_FLOAT_EQ(m.determinant(), 120);
    m.m[3] = 1; // the full expansion
    EXPECT_FLOAT_EQ(m.determinant(), 120);
    EXPECT_FLOAT_EQ(m.determinantLegacy(), -m.determinant());

    Matrix3D t;
    t.translationMatrix(5, -6, 7, Matrix3D::kSet);
    ASSERT_TRUE(t.invert());
    EXPECT_FLOAT_EQ(t.m[12], -5);
    EXPECT_FLOAT_EQ(t.m[13], 6);
    EXPECT_FLOAT_EQ(t.m[14], -7);

    Matrix3D singular;
    singular.m[5] = 0; // a zero column
    Matrix3D before = singular;
    EXPECT_FALSE(singular.invert());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(singular.m[i], before.m[i]);
}

TEST(Matrix3D, ConstructorsAppend) {
    Matrix3D m;
    m.scaleMatrix(2, 2, 2, Matrix3D::kSet);
    m.translationMatrix(10, 0, 0, Matrix3D::kAppend); // translate after scaling
    float out[4];
    m.transformPoint4(out, 1, 1, 1);
    EXPECT_FLOAT_EQ(out[0], 12);
    EXPECT_FLOAT_EQ(out[1], 2);
    EXPECT_FLOAT_EQ(out[3], 1);

    Matrix3D r;
    r.axisRotation(2, M_PI / 2, Matrix3D::kSet);
    r.transformPoint4(out, 1, 0, 0);
    EXPECT_NEAR(out[1], 1, 1e-7);
    Matrix3D unchanged = r;
    r.axisRotation(7, 1.0, Matrix3D::kSet);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r.m[i], unchanged.m[i]);
    Matrix3D aa;
    aa.axisAngleRotation(M_PI / 2, 0, 0, 1, Matrix3D::kSet);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(aa.m[i], unchanged.m[i], 1e-7);

    MATRIX fixed = MATRIX::fixed(0x20000, 0, 0x8000, 0x10000, 100, -40);
    Matrix3D f;
    f.fromMATRIX(fixed);
    EXPECT_FLOAT_EQ(f.m[0], 2);
    EXPECT_FLOAT_EQ(f.m[4], 0.5f);
    EXPECT_FLOAT_EQ(f.m[12], 100);
    EXPECT_FLOAT_EQ(f.m[15], 1);
    fixed.isFloat = 7; // an unknown form changes nothing
    Matrix3D g = f;
    g.fromMATRIX(MATRIX::fixed(0, 0, 0, 0));
    EXPECT_FLOAT_EQ(g.m[0], 0);
    g = f;
    g.fromMATRIX(fixed);
    EXPECT_FLOAT_EQ(g.m[0], 2);

    Matrix3D p;
    float focal = p.perspective(200, 100, M_PI / 2, Matrix3D::kSet);
    EXPECT_FLOAT_EQ(focal, 200);
    EXPECT_FLOAT_EQ(p.m[5], 2);
    EXPECT_EQ(p.m[15], 0);
    EXPECT_EQ(p.m[11], 1);

    Matrix3D c;
    c.scaleColumns(2, 3, 4);
    EXPECT_FLOAT_EQ(c.m[10], 4);
    c.m[1] = 9;
    c.transpose();
    EXPECT_FLOAT_EQ(c.m[4], 9);
}

TEST(Matrix3D, DecomposeStatedCases) {
    Vector3D t, s, angles;
    Matrix3D r;
    ASSERT_TRUE(diag(2, 3, -4, 1).decompose(t, r, s));
    EXPECT_FLOAT_EQ(s.x, 2);
    EXPECT_FLOAT_EQ(s.y, 3);
    EXPECT_FLOAT_EQ(s.z, -4); // the reflection moves to z
    Matrix3D id;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(r.m[i], id.m[i], 1e-7) << i;
    ASSERT_TRUE(diag(1.0005f, 1, 1, 1).decompose(t, r, s));
    EXPECT_EQ(s.x, 1.0f); // snapped
    Matrix3D flat = diag(1, 1, 0, 1);
    EXPECT_FALSE(flat.decompose(t, r, s));

    // 90° about y takes the gimbal branch.
    Matrix3D ry;
    ry.axisRotation(1, M_PI / 2, Matrix3D::kSet);
    rotationToEuler(angles, ry);
    EXPECT_NEAR(angles.y, M_PI / 2, 1e-3);
    EXPECT_EQ(angles.z, 0);
    ASSERT_TRUE(ry.decomposeEuler(t, angles, s));
    EXPECT_EQ(angles.z, 0);

    Quaternion q;
    id.toQuaternion(q, true);
    EXPECT_FLOAT_EQ(q.w, 1);
    EXPECT_FLOAT_EQ(q.x, 0);
    Matrix3D rx;
    rx.axisRotation(0, M_PI, Matrix3D::kSet); // trace −1: the largest-diagonal branch, i = 0
    rx.toQuaternion(q, false);
    EXPECT_NEAR(std::fabs(q.x), 1, 1e-6);
    EXPECT_NEAR(q.w, 0, 1e-6);

    Vector3D axis;
    float angle;
    quaternionToAxisAngle({0, 0, 0, 1}, axis, angle);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(axis.x, 0);
    EXPECT_EQ(axis.w, 1);
    quaternionToAxisAngle({0, float(std::sqrt(0.5)), 0, float(std::sqrt(0.5))}, axis, angle);
    EXPECT_NEAR(angle, M_PI / 2, 1e-6);
    EXPECT_NEAR(axis.y, 1, 1e-6);
}

TEST(Matrix3D, SlerpVectorsAndPointAt) {
    Quaternion a{0, 0, 0, 1}, b{0, 0, 0.0998f, 0.995f}, out;
    quaternionSlerp(out, a, b, 0.5f); // within 0.99: linear
    EXPECT_FLOAT_EQ(out.z, 0.0499f);
    EXPECT_FLOAT_EQ(out.w, 0.9975f);
    Quaternion q{0.5f, 0.5f, 0.5f, 0.5f}, negated{-0.5f, -0.5f, -0.5f, -0.5f};
    quaternionSlerp(out, q, negated, 0.3f); // towards q
    EXPECT_FLOAT_EQ(out.x, 0.5f);
    EXPECT_FLOAT_EQ(out.w, 0.5f);

    Vector3D zero{0, 0, 0, 5};
    zero.normalize();
    EXPECT_EQ(zero.w, 5);
    Vector3D v{3, 4, 0, 1};
    v.normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    EXPECT_FLOAT_EQ(v.w, 0.2f);

    Matrix3D m;
    m.translationMatrix(0, 0, -10, Matrix3D::kSet);
    EXPECT_FALSE(m.pointAt({0, 0, -10, 0}, {0, 1, 0, 0})); // target at the object
    EXPECT_FALSE(m.pointAt({0, 0, 10, 0}, {0, 0, 1, 0}));  // up parallel to the view
    m.scaleMatrix(2, 2, 2, Matrix3D::kSet);
    m.translationMatrix(0, 0, -10, Matrix3D::kAppend);
    ASSERT_TRUE(m.pointAt({10, 0, -10, 0}, {0, 1, 0, 0}));
    // The z axis now points from the target towards the object (−x), the
    // scale and the translation are kept.
    EXPECT_NEAR(m.m[8], -2, 1e-5);
    EXPECT_NEAR(m.m[9], 0, 1e-5);
    EXPECT_NEAR(m.m[14], -10, 1e-5);
    EXPECT_NEAR(m.m[5], 2, 1e-5);

    // interpolateTo keeps neither scale nor shear, and blends translations.
    Matrix3D from, to;
    to.axisRotation(2, M_PI / 2, Matrix3D::kSet);
    to.m[12] = 10;
    from.interpolateTo(to, 0.5f);
    EXPECT_NEAR(from.m[0], std::cos(M_PI / 4), 1e-6);
    EXPECT_FLOAT_EQ(from.m[12], 5);

    // Projection without a projection record is the affine map, rounded.
    Matrix3D affine;
    affine.scaleMatrix(1.5f, 1, 1, Matrix3D::kSet);
    SPOINT p;
    affine.projectSPOINT({3, 7}, p, nullptr);
    EXPECT_EQ(p, (SPOINT{4, 7})); // 4.5 → 4, ties to even
    Matrix3D persp;
    persp.m[11] = 0.5f; // w = z / 2 + 1
    int32_t p3[3];
    persp.projectPoint3(10, 20, 2, p3, nullptr);
    EXPECT_EQ(p3[0], 5);
    EXPECT_EQ(p3[1], 10);
    float pp[4];
    persp.projectPoint(pp, 10, 20, 2);
    EXPECT_FLOAT_EQ(pp[0], 5);
    EXPECT_FLOAT_EQ(pp[2], 2); // z is not divided

    double triples[6] = {1, 2, 3, -1, 0, 1};
    Matrix3D tr;
    tr.translationMatrix(1, 1, 1, Matrix3D::kSet);
    tr.transformDoubleTriples(triples, 2);
    EXPECT_EQ(triples[0], 2);
    EXPECT_EQ(triples[5], 2);
    float vectors[8] = {1, 0, 0, 0, 1, 0, 0, 1};
    tr.transformVectors4(vectors, vectors, 2); // in place; a direction ignores translation
    EXPECT_EQ(vectors[0], 1);
    EXPECT_EQ(vectors[1], 0);
    EXPECT_EQ(vectors[4], 2);
    struct Vertex {
        float x, y, z, u;
    } strided[2] = {{1, 2, 3, 9}, {4, 5, 6, 9}};
    float four[8];
    tr.transformStrided(&strided[0].x, sizeof(Vertex), 2, four);
    EXPECT_EQ(four[4], 5);
    EXPECT_EQ(four[7], 1);
}

TEST(Matrix3D, AgreesWithNumpyAndScipy) {
    auto lines = geometry_test::loadReferenceLines(SPACE_REFERENCE_PATH);
    NIMBRA_REQUIRE_FIXTURE(lines, "numpy and scipy 3D");
    int failures = 0, cases = 0;
    auto readMatrix = [](std::istringstream& in) {
        Matrix3D m;
        for (float& v : m.m) {
            double d;
            in >> d;
            v = float(d);
        }
        return m;
    };
    auto readDoubles = [](std::istringstream& in, int n) {
        std::vector<double> v(n);
        for (double& d : v) in >> d;
        return v;
    };
    auto report = [&](const std::string& line, const std::string& what) {
        if (++failures <= 10) ADD_FAILURE() << what << ": " << line.substr(0, 200);
    };
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string op;
        in >> op;
        ++cases;
        if (op == "mul") {
            Matrix3D a = readMatrix(in), b = readMatrix(in), out;
            auto e = readDoubles(in, 16);
            Matrix3D::multiply(out, b, a); // out = A × B
            for (int i = 0; i < 16; ++i)
                if (!near(out.m[i], e[i], 4)) report(line, "product");
        } else if (op == "inv") {
            Matrix3D m = readMatrix(in);
            auto e = readDoubles(in, 16);
            if (!m.invert()) report(line, "inverse failed");
            for (int i = 0; i < 16; ++i)
                // The inverse's translation carries the input translation's
                // own rounding (up to 100 here).
                if (!near(m.m[i], e[i], i >= 12 && i < 15 ? 100 : 4))
                    report(line, "inverse element " + std::to_string(i) + " off by " +
                                     std::to_string(m.m[i] - e[i]));
        } else if (op == "decomp") {
            Matrix3D m = readMatrix(in);
            auto e = readDoubles(in, 6 + 16);
            Vector3D t, s;
            Matrix3D r;
            if (!m.decompose(t, r, s)) report(line, "decompose failed");
            double got[6] = {t.x, t.y, t.z, s.x, s.y, s.z};
            for (int i = 0; i < 6; ++i)
                if (!near(got[i], e[i], i < 3 ? 100 : 2))
                    report(line,
                           "translation or scale " + std::to_string(i) + " " + std::to_string(got[i] - e[i]));
            for (int i = 0; i < 16; ++i)
                if (!near(r.m[i], e[6 + i], 2)) report(line, "rotation");
        } else if (op == "euler") {
            Matrix3D r = readMatrix(in);
            auto e = readDoubles(in, 3);
            Vector3D a;
            rotationToEuler(a, r);
            double got[3] = {a.x, a.y, a.z};
            for (int i = 0; i < 3; ++i)
                if (!near(got[i], e[i], 4)) report(line, "euler");
        } else if (op == "quat") {
            Matrix3D r = readMatrix(in);
            auto e = readDoubles(in, 4);
            Quaternion q;
            r.toQuaternion(q, true);
            double got[4] = {q.x, q.y, q.z, q.w};
            double sign = got[3] * e[3] + got[0] * e[0] + got[1] * e[1] + got[2] * e[2] < 0 ? -1 : 1;
            for (int i = 0; i < 4; ++i)
                if (!near(sign * got[i], e[i], 2)) report(line, "quaternion");
        } else if (op == "fromquat") {
            auto q = readDoubles(in, 4);
            auto e = readDoubles(in, 16);
            Matrix3D m;
            m.fromQuaternion({float(q[0]), float(q[1]), float(q[2]), float(q[3])}, Matrix3D::kSet);
            for (int i = 0; i < 16; ++i)
                if (!near(m.m[i], e[i], 2)) report(line, "matrix of quaternion");
        } else if (op == "slerp") {
            auto v = readDoubles(in, 4 + 4 + 1 + 4);
            Quaternion out;
            quaternionSlerp(out, {float(v[0]), float(v[1]), float(v[2]), float(v[3])},
                            {float(v[4]), float(v[5]), float(v[6]), float(v[7])}, float(v[8]));
            double got[4] = {out.x, out.y, out.z, out.w};
            double dot = got[0] * v[9] + got[1] * v[10] + got[2] * v[11] + got[3] * v[12];
            double sign = dot < 0 ? -1 : 1;
            for (int i = 0; i < 4; ++i)
                if (!near(sign * got[i], v[9 + i], 2)) report(line, "slerp");
        } else {
            report(line, "unknown line");
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(cases, 2000);
}
