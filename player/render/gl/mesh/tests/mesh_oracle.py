#!/usr/bin/env python3
"""Checks mesh triangles against the regions their paths enclose.

Reads cases from the file named on the command line, one per block:
  case NAME RULE            (RULE: evenodd or nonzero)
  ring x y x y ...          (a closed ring of the flattened path)
  tri x y x y x y           (a triangle of the mesh)
  end
The region of a case is built with shapely: the rings are noded, every face
of the arrangement is kept when its winding number passes the rule. The
triangles' summed area must match the region's within 0.5 %, and their union
must cover it with a symmetric difference below 0.5 % of its area.
"""
import sys

import numpy
from shapely.geometry import LineString, Point, Polygon
from shapely.ops import polygonize, unary_union

TOLERANCE = 0.005


def windings(rings, points):
    """The winding number of the rings about each point: crossings of the
    horizontal ray to the right, up-going edges with the point on their
    left counted +1, down-going ones with it on their right -1."""
    x0 = numpy.concatenate([numpy.asarray(r[:-1], float)[:, 0] for r in rings if len(r) >= 2] or [numpy.empty(0)])
    y0 = numpy.concatenate([numpy.asarray(r[:-1], float)[:, 1] for r in rings if len(r) >= 2] or [numpy.empty(0)])
    x1 = numpy.concatenate([numpy.asarray(r[1:], float)[:, 0] for r in rings if len(r) >= 2] or [numpy.empty(0)])
    y1 = numpy.concatenate([numpy.asarray(r[1:], float)[:, 1] for r in rings if len(r) >= 2] or [numpy.empty(0)])
    result = numpy.zeros(len(points), int)
    # In slices of points, so that a dense case's table of points by edges
    # stays small.
    for start in range(0, len(points), 256):
        part = numpy.asarray(points[start:start + 256], float)
        x, y = part[:, 0:1], part[:, 1:2]
        cross = (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0)
        up = (y0 <= y) & (y < y1) & (cross > 0)
        down = (y1 <= y) & (y < y0) & (cross < 0)
        result[start:start + len(part)] = up.sum(axis=1) - down.sum(axis=1)
    return result


def region_of(rings, rule):
    lines = unary_union([LineString(r) for r in rings if len(r) >= 2])
    faces = list(polygonize(lines))
    points = [face.representative_point().coords[0] for face in faces]
    kept = [face for face, w in zip(faces, windings(rings, points))
            if ((w % 2 != 0) if rule == "evenodd" else (w != 0))]
    return unary_union(kept) if kept else Polygon()


def check(name, rule, rings, tris):
    region = region_of(rings, rule)
    area = region.area
    polys = []
    summed = 0.0
    for t in tris:
        p = Polygon([(t[0], t[1]), (t[2], t[3]), (t[4], t[5])])
        a = p.area
        summed += a
        if a > 1e-9:
            # A triangle of some area is a valid polygon as it is: only one
            # GEOS finds invalid (three points nearly in line) is mended.
            polys.append(p if p.is_valid else p.buffer(0))
    covered = unary_union(polys) if polys else Polygon()
    diff = region.symmetric_difference(covered).area
    if area <= 1.0:
        ok = summed <= 1.0 and diff <= 1.0
    else:
        ok = abs(summed - area) <= TOLERANCE * area and diff <= TOLERANCE * area
    return ok, f"{name} {rule}: region {area:.1f} triangles {summed:.1f} symmetric difference {diff:.1f}"


def main():
    failures = 0
    cases = 0
    name = rule = None
    rings, tris = [], []
    with open(sys.argv[1]) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "case":
                name, rule = parts[1], parts[2]
                rings, tris = [], []
            elif parts[0] == "ring":
                v = list(map(float, parts[1:]))
                rings.append(list(zip(v[0::2], v[1::2])))
            elif parts[0] == "tri":
                tris.append(list(map(float, parts[1:])))
            elif parts[0] == "end":
                cases += 1
                ok, text = check(name, rule, rings, tris)
                if not ok:
                    failures += 1
                    print("FAIL " + text)
    print(f"{cases} cases, {failures} failed")
    sys.exit(1 if failures or cases == 0 else 0)


if __name__ == "__main__":
    main()
