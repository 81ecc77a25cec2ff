// The large shapes of the mesh benchmarks: bench_display_edges' star of
// 10,000 segments, a column of 40 small stars, and their shape records.
#pragma once

#include <cstdint>
#include <vector>

#include "player/display/tests/ShapeBytes.h"
#include "player/render/gl/mesh/tests/MeshFixture.h"

namespace benchstars {

using StarPoint = player::meshtest::Vertex;
// Closed paths, lines and curves in turn; the last point repeats the first.
using StarPaths = std::vector<std::vector<StarPoint>>;

// A star of n vertices around (cx, cy), radii r and r / 2.
inline std::vector<StarPoint> starPoints(int32_t n, int32_t cx = 4400, int32_t cy = 4400, double r = 4000) {
    return player::meshtest::starVertices(n, cx, cy, r);
}

inline StarPoint controlOf(StarPoint p, StarPoint q) {
    return player::meshtest::bowedControl(p, q, 4);
}

constexpr int32_t kSegments = 10000;

// bench_display_edges' star: 10,000 segments about one centre. Its spikes
// are radial, so every sweep row would split a share of all the spans
// (trapezoids grow with the square of the segments), and its curves bow
// across a hundred and more neighbouring spikes: the fill is drawn by
// stencil, its fan about 87,000 flattened pieces at the draw's tolerance.
inline StarPaths bigStar() {
    return {starPoints(kSegments)};
}

// A drawable shape of the same kind: a column of 40 stars of 100 segments
// (4,000 segments, about 50,000 points), each star in sweep rows of its
// own.
inline StarPaths starColumn() {
    StarPaths paths;
    for (int32_t i = 0; i < 40; ++i) paths.push_back(starPoints(100, 2200, 2200 + 4400 * i, 2000));
    return paths;
}

inline StarPaths starsOf(int64_t which) {
    return which ? starColumn() : bigStar();
}

// The paths as shape records: one solid fill, no line.
struct StarRecords : player::ShapeBytes {
    explicit StarRecords(const StarPaths& paths) {
        bytes = {1, 0x00, 10, 20, 30, 0};
        bits(1, 4);
        bits(0, 4);
        bool first = true;
        for (const std::vector<StarPoint>& pts : paths) {
            bits(0, 1);
            bits(first ? 0x01 | 0x02 : 0x01, 5);
            bits(20, 5);
            sbits(pts[0].x, 20);
            sbits(pts[0].y, 20);
            if (first) bits(1, 1);
            first = false;
            for (size_t i = 1; i < pts.size(); ++i) {
                const StarPoint p = pts[i - 1], q = pts[i];
                if (i % 2) {
                    bits(3, 2), bits(14, 4), bits(1, 1);
                    sbits(q.x - p.x, 16), sbits(q.y - p.y, 16);
                } else {
                    const StarPoint c = controlOf(p, q);
                    bits(2, 2), bits(14, 4);
                    sbits(c.x - p.x, 16), sbits(c.y - p.y, 16), sbits(q.x - c.x, 16), sbits(q.y - c.y, 16);
                }
            }
        }
        bits(0, 6);
        flush();
    }
};

} // namespace benchstars
