// The geometry a layer is described in: points, sizes, rectangles (in
// points) and 3D transforms (row vectors times the matrix, as the
// animation framework has them).
#pragma once

namespace hostquartzcore {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;
};

struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    static Transform3D identity() { return {}; }
    static Transform3D scale(double sx, double sy, double sz) {
        Transform3D t;
        t.m11 = sx;
        t.m22 = sy;
        t.m33 = sz;
        return t;
    }
    bool isIdentity() const { return *this == Transform3D(); }
    bool operator==(const Transform3D&) const = default;
};

} // namespace hostquartzcore
