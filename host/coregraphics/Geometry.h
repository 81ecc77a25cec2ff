// Points, sizes, rectangles (in points) and 2D affine transforms. A point is
// a row vector: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
#pragma once

namespace hostcg {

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

    double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
    double maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
    double maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }
    bool isEmpty() const { return size.width == 0 || size.height == 0; }
    // Half-open: the minimum edges are inside, the maximum ones are not.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool operator==(const Rect&) const = default;
};

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians);

    bool isIdentity() const { return *this == AffineTransform(); }
    // This transform followed by `then`.
    AffineTransform concat(const AffineTransform& then) const;
    // The inverse; a singular transform comes back unchanged (as the
    // framework does), with `ok` false.
    AffineTransform inverted(bool* ok = nullptr) const;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The smallest rectangle holding the transformed corners.
    Rect apply(const Rect& r) const;
    bool operator==(const AffineTransform&) const = default;
};

} // namespace hostcg
