#!/usr/bin/env python3
"""Reference projections of surface rectangles for the display list's tests.

Each line holds a camera matrix M (16 numbers, column-major: the
translation in the last four), a perspective matrix P (the same layout),
the focal length, the sample scale and a rectangle (xmin xmax ymin ymax),
then the expected polygon after cutting at the near plane z >= focal / 20,
projecting (x / w, y / w) and cutting at |x|, |y| <= 16382: its vertex
count, its area and its unrounded bounds. The near cut is worked out in the
rectangle's own plane with shapely (z is affine there), the projection with
numpy, the limit cut with shapely.
"""
import math
import random
import sys

import numpy as np
from shapely.geometry import Polygon, box

LIMIT = 16382.0


def rotation(ax, ay):
    cx, sx, cy, sy = math.cos(ax), math.sin(ax), math.cos(ay), math.sin(ay)
    rx = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    return ry @ rx


def half_plane(a, b, d, c, centre, size):
    """The part of the plane where a x + b y + d >= c, as a large square side."""
    norm = math.hypot(a, b)
    n = np.array([a, b]) / norm
    t = np.array([-n[1], n[0]])
    # The point of the boundary line nearest the centre.
    p0 = np.array(centre) - n * ((a * centre[0] + b * centre[1] + d - c) / norm)
    L = size
    return Polygon([p0 + t * L, p0 + t * L + n * L, p0 - t * L + n * L, p0 - t * L])


def case(rng):
    fl = rng.uniform(600, 1400)
    scale = 4.0
    e = rng.uniform(1.2, 2.4)
    cx, cy = rng.uniform(-200, 1200), rng.uniform(-200, 1200)
    hw = rng.uniform(20, 2000)
    # Row form: x' = e hw x + cx z, y' = e hw y + cy z, z' = z, w = z.
    P = np.array([[e * hw, 0, cx, 0], [0, e * hw, cy, 0], [0, 0, 1, 0], [0, 0, 1, 0]], dtype=float)
    R = rotation(rng.uniform(-1.4, 1.4), rng.uniform(-1.4, 1.4)) * rng.uniform(0.5, 3)
    T = np.array([rng.uniform(-3000, 3000), rng.uniform(-3000, 3000), rng.uniform(-200, 2500)])
    M = np.eye(4)
    M[:3, :3] = R
    M[:3, 3] = T
    w, h = rng.uniform(200, 6000), rng.uniform(200, 6000)
    x0, y0 = rng.uniform(-3000, 1000), rng.uniform(-3000, 1000)
    rect = [round(x0), round(x0 + w), round(y0), round(y0 + h)]
    return M.astype(np.float32).astype(float), P.astype(np.float32).astype(float), np.float32(fl), scale, rect


def expected(M, P, fl, rect):
    xmin, xmax, ymin, ymax = rect
    local = box(xmin, ymin, xmax, ymax)
    a, b, d = M[2, 0], M[2, 1], M[2, 3]
    near = float(fl) / 20
    if abs(a) < 1e-12 and abs(b) < 1e-12:
        kept = local if d >= near else Polygon()
    else:
        kept = local.intersection(half_plane(a, b, d, near, local.centroid.coords[0], 1e8))
    if kept.is_empty or kept.area == 0:
        return None
    pts = np.array(kept.exterior.coords[:-1])
    camera = (M @ np.column_stack([pts, np.zeros(len(pts)), np.ones(len(pts))]).T).T
    projected = (P @ camera.T).T
    xy = projected[:, :2] / projected[:, 3:4]
    shape = Polygon(xy).intersection(box(-LIMIT, -LIMIT, LIMIT, LIMIT))
    if shape.is_empty or shape.area == 0:
        return None
    coords = shape.simplify(0).exterior.coords[:-1]
    bx = shape.bounds
    return len(coords), shape.area, bx


def main():
    out_path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    rng = random.Random(20261219)
    lines = []
    while len(lines) < count:
        M, P, fl, scale, rect = case(rng)
        result = expected(M, P, fl, rect)
        if result is None:
            continue
        n, area, (bx0, by0, bx1, by1) = result
        nums = list(M.T.flatten()) + list(P.T.flatten()) + [float(fl), scale] + rect
        lines.append(" ".join(repr(float(v)) for v in nums) +
                     " | %d %r %r %r %r %r" % (n, area, bx0, bx1, by0, by1))
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
