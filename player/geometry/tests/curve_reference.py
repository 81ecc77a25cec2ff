"""Writes closed outlines of quadratic segments with points inside and
outside them, judged by shapely's point-in-polygon on the finely flattened
outline. Points within a margin of the outline are left out: there the
integer subdivision and the flattening may rightly disagree.

  shape N  then N lines: seg x1 y1 cx cy x2 y2 isLine
  point x y inside(0/1)
"""
import math
import random
import sys

from shapely.geometry import Point, Polygon

random.seed(68)
MARGIN = 8
lines = []


def quad(p0, c, p1, t):
    u = 1 - t
    return (u * u * p0[0] + 2 * u * t * c[0] + t * t * p1[0], u * u * p0[1] + 2 * u * t * c[1] + t * t * p1[1])


shapes = 0
while shapes < 60:
    cx, cy = random.randint(-20000, 20000), random.randint(-20000, 20000)
    n = random.randint(3, 9)
    radius = random.randint(200, 12000)
    angles = sorted(random.uniform(0, 2 * math.pi) for _ in range(n))
    anchors = []
    for a in angles:
        r = radius * random.uniform(0.5, 1.0)
        anchors.append((int(cx + r * math.cos(a)), int(cy + r * math.sin(a))))
    segments = []
    for i in range(n):
        p0, p1 = anchors[i], anchors[(i + 1) % n]
        if random.random() < 0.25:
            c = ((p0[0] + p1[0]) >> 1, (p0[1] + p1[1]) >> 1)
            segments.append((p0, c, p1, 1))
        else:
            mx, my = (p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2
            dx, dy = p1[0] - p0[0], p1[1] - p0[1]
            bulge = random.uniform(-0.6, 0.6)
            c = (int(mx - dy * bulge), int(my + dx * bulge))
            segments.append((p0, c, p1, 0))
    outline = []
    for p0, c, p1, is_line in segments:
        steps = 1 if is_line else 512
        for k in range(steps):
            outline.append(quad(p0, c, p1, k / steps) if not is_line else p0)
    polygon = Polygon(outline)
    if not polygon.is_valid:
        continue
    shapes += 1
    lines.append(f"shape {len(segments)}")
    for p0, c, p1, is_line in segments:
        lines.append(f"seg {p0[0]} {p0[1]} {c[0]} {c[1]} {p1[0]} {p1[1]} {is_line}")
    minx, miny, maxx, maxy = polygon.bounds
    kept = 0
    while kept < 60:
        x = random.randint(int(minx) - 50, int(maxx) + 50)
        y = random.randint(int(miny) - 50, int(maxy) + 50)
        p = Point(x, y)
        if polygon.exterior.distance(p) <= MARGIN:
            continue
        lines.append(f"point {x} {y} {1 if polygon.contains(p) else 0}")
        kept += 1

with open(sys.argv[1], "w") as out:
    out.write("\n".join(lines) + "\n")
