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

from shapely.geometry import LineString, Point, Polygon
from shapely.ops import polygonize, unary_union

TOLERANCE = 0.005


def winding(rings, p):
    x, y = p.x, p.y
    w = 0
    for ring in rings:
        for (x0, y0), (x1, y1) in zip(ring, ring[1:]):
            if y0 <= y < y1 and (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0) > 0:
                w += 1
            elif y1 <= y < y0 and (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0) < 0:
                w -= 1
    return w


def region_of(rings, rule):
    lines = unary_union([LineString(r) for r in rings if len(r) >= 2])
    kept = []
    for face in polygonize(lines):
        w = winding(rings, face.representative_point())
        if (w % 2 != 0) if rule == "evenodd" else (w != 0):
            kept.append(face)
    return unary_union(kept) if kept else Polygon()


def check(name, rule, rings, tris):
    region = region_of(rings, rule)
    area = region.area
    polys = []
    summed = 0.0
    for t in tris:
        p = Polygon([(t[0], t[1]), (t[2], t[3]), (t[4], t[5])])
        summed += abs(p.area)
        if p.area > 1e-9:
            polys.append(p.buffer(0))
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
