#include "player/fonts/glyphs/core/DistanceGrid.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace cinnabar {
namespace {

// Geometry runs on 64-bit raw fixed values so that sums of far coordinates
// cannot wrap; what reaches the grid is clipped to it.
using Wide = int64_t;

Wide floorUnit(Wide v) {
    return v >> 16;
}

Wide ceilUnit(Wide v) {
    return -((-v) >> 16);
}

Wide toSamples(Wide pixels, Fixed perPixel) {
    return Wide(((__int128)pixels * perPixel) >> 16);
}

__int128 floorDivide(__int128 a, __int128 b) {
    if (a >= INT64_MIN && a <= INT64_MAX && b >= INT64_MIN && b <= INT64_MAX) {
        int64_t q = int64_t(a) / int64_t(b), r = int64_t(a) % int64_t(b);
        return (r != 0 && ((r < 0) != (b < 0))) ? q - 1 : q;
    }
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

Wide clampWide(Wide v, Wide lo, Wide hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

Wide magnitude(Wide v) {
    return v < 0 ? -v : v;
}

// Keeps the nearer of the sample's distance and d (both as minus the distance).
void keepNearer(Fixed* sample, Wide d) {
    if (-d > *sample) *sample = Fixed(-d);
}

// Visits the samples of columns first..last (clipped) of row j with the
// perpendicular distance |n . (S - P0)| advanced one step a sample.
void bandRow(DistanceGrid* grid, Wide j, Wide first, Wide last, Fixed nx, Fixed ny, Wide x0, Wide y0) {
    if (j < 0 || j >= grid->gh) return;
    first = clampWide(first, 0, grid->gw - 1);
    last = clampWide(last, -1, grid->gw - 1);
    if (first > last) return;
    Wide ex = first * grid->sx - x0, ey = j * grid->sy - y0;
    Wide e = magnitude(ex) < (Wide(1) << 45) && magnitude(ey) < (Wide(1) << 45)
                 ? (Wide(nx) * ex + Wide(ny) * ey) >> 16
                 : Wide(((__int128)nx * ex + (__int128)ny * ey) >> 16);
    Wide step = (Wide(nx) * grid->sx) >> 16;
    Fixed* row = grid->samples + size_t(j) * size_t(grid->gw);
    for (Wide i = first; i <= last; ++i, e += step) keepNearer(&row[i], magnitude(e));
}

// An axis-aligned band: across lo..hi on one axis (first index strictly
// above the lower bound, last the whole part of the upper one), along the
// segment's extent on the other.
void verticalBand(DistanceGrid* grid, Wide x0, Wide ya, Wide yb, Wide g) {
    Wide colFirst = floorUnit(toSamples(x0 - g, grid->mx)) + 1,
         colLast = floorUnit(toSamples(x0 + g, grid->mx));
    Wide lo = ya < yb ? ya : yb, hi = ya < yb ? yb : ya;
    Wide rowFirst = clampWide(floorUnit(toSamples(lo, grid->my)) + 1, 0, grid->gh);
    Wide rowLast = clampWide(floorUnit(toSamples(hi, grid->my)), -1, grid->gh - 1);
    colFirst = clampWide(colFirst, 0, grid->gw);
    colLast = clampWide(colLast, -1, grid->gw - 1);
    for (Wide j = rowFirst; j <= rowLast; ++j) {
        Fixed* row = grid->samples + size_t(j) * size_t(grid->gw);
        for (Wide i = colFirst; i <= colLast; ++i) keepNearer(&row[i], magnitude(i * grid->sx - x0));
    }
}

void horizontalBand(DistanceGrid* grid, Wide y0, Wide xa, Wide xb, Wide g) {
    Wide rowFirst = floorUnit(toSamples(y0 - g, grid->my)) + 1,
         rowLast = floorUnit(toSamples(y0 + g, grid->my));
    Wide lo = xa < xb ? xa : xb, hi = xa < xb ? xb : xa;
    Wide colFirst = clampWide(floorUnit(toSamples(lo, grid->mx)) + 1, 0, grid->gw);
    Wide colLast = clampWide(floorUnit(toSamples(hi, grid->mx)), -1, grid->gw - 1);
    rowFirst = clampWide(rowFirst, 0, grid->gh);
    rowLast = clampWide(rowLast, -1, grid->gh - 1);
    for (Wide j = rowFirst; j <= rowLast; ++j) {
        Fixed* row = grid->samples + size_t(j) * size_t(grid->gw);
        Wide d = magnitude(j * grid->sy - y0);
        for (Wide i = colFirst; i <= colLast; ++i) keepNearer(&row[i], d);
    }
}

struct SamplePoint {
    Wide x, y;
};

// Whether a / b has a fixed quotient (what fixedDivStatus would report as
// success), without dividing.
bool quotientFits(Wide a, Wide b) {
    if (b == 0 || a < -0x7FFFFFFF || a > 0x7FFFFFFF || b < -0x7FFFFFFF || b > 0x7FFFFFFF) return false;
    Wide ma = magnitude(a), mb = magnitude(b);
    return a == 0 || ((ma << 16) >= mb && (ma << 16) < (mb << 31));
}

// x over y (16.16) of an edge direction, in 64 bits where it fits.
Wide edgeSlope(Wide dx, Wide dy) {
    if (magnitude(dx) < (Wide(1) << 46)) return (dx << 16) / dy;
    return Wide(((__int128)dx << 16) / dy);
}

// An edge of a band as x along y in sample units: x(y) = x0 + slope (y - y0).
struct BandEdge {
    Wide x0, y0, x1, y1; // y0 <= y1
    Wide slope;          // 16.16, of the edge's direction
    bool flat;
    bool narrow; // slope and height small enough for a 64-bit product
    void set(const SamplePoint& a, const SamplePoint& b, Wide directionSlope) {
        const SamplePoint& lo = a.y <= b.y ? a : b;
        const SamplePoint& hi = a.y <= b.y ? b : a;
        x0 = lo.x, y0 = lo.y, x1 = hi.x, y1 = hi.y;
        flat = y0 == y1;
        slope = directionSlope;
        narrow = magnitude(slope) < (Wide(1) << 31) && y1 - y0 < (Wide(1) << 31);
    }
    Wide at(Wide y) const {
        return x0 + (narrow ? (slope * (y - y0)) >> 16 : Wide(((__int128)slope * (y - y0)) >> 16));
    }
};

// The band of one segment: the rectangle P0 +- G n .. P1 +- G n.
void segmentBand(DistanceGrid* grid, Wide x0, Wide y0, Wide x1, Wide y1, Wide g) {
    if (x0 == x1 && y0 == y1) return;
    // The normal (y1 - y0, x0 - x1), halved until it fits the fixed format.
    Wide nxIn = y1 - y0, nyIn = x0 - x1;
    while (magnitude(nxIn) > 0x7FFFFFFF || magnitude(nyIn) > 0x7FFFFFFF) nxIn /= 2, nyIn /= 2;
    Fixed nx = 0, ny = 0;
    if (!normalizeVector(Fixed(nxIn), Fixed(nyIn), &nx, &ny)) return;
    if (x0 == x1) return verticalBand(grid, x0, y0, y1, g);
    if (y0 == y1) return horizontalBand(grid, y0, x0, x1, g);

    // The band's edge slopes in sample units; either failing falls back to
    // the nearer axis.
    Wide sdx = toSamples(x1 - x0, grid->mx), sdy = toSamples(y1 - y0, grid->my);
    Wide cdx = toSamples(nx, grid->mx), cdy = toSamples(ny, grid->my);
    if (!quotientFits(sdx, sdy) || !quotientFits(cdx, cdy)) {
        if (magnitude(ny) < magnitude(nx)) return verticalBand(grid, x0, y0, y1, g);
        return horizontalBand(grid, y0, x0, x1, g);
    }

    Wide gx = (g * nx) >> 16, gy = (g * ny) >> 16;
    SamplePoint corner[4] = {
        {toSamples(x0 + gx, grid->mx), toSamples(y0 + gy, grid->my)},
        {toSamples(x1 + gx, grid->mx), toSamples(y1 + gy, grid->my)},
        {toSamples(x1 - gx, grid->mx), toSamples(y1 - gy, grid->my)},
        {toSamples(x0 - gx, grid->mx), toSamples(y0 - gy, grid->my)},
    };
    BandEdge edges[4];
    Wide yLow = corner[0].y, yHigh = corner[0].y;
    // The long edges share the segment's slope, the caps the normal's.
    Wide alongSlope = sdy ? edgeSlope(sdx, sdy) : 0, acrossSlope = cdy ? edgeSlope(cdx, cdy) : 0;
    for (int k = 0; k < 4; ++k) {
        edges[k].set(corner[k], corner[(k + 1) & 3], (k & 1) ? acrossSlope : alongSlope);
        yLow = corner[k].y < yLow ? corner[k].y : yLow;
        yHigh = corner[k].y > yHigh ? corner[k].y : yHigh;
    }
    Wide rowFirst = clampWide(ceilUnit(yLow), 0, grid->gh);
    Wide rowLast = clampWide(floorUnit(yHigh), -1, grid->gh - 1);
    for (Wide j = rowFirst; j <= rowLast; ++j) {
        Wide y = j << 16;
        bool any = false;
        Wide left = 0, right = 0;
        auto take = [&](Wide x) {
            if (!any) left = right = x, any = true;
            left = x < left ? x : left;
            right = x > right ? x : right;
        };
        for (const BandEdge& e : edges) {
            if (y < e.y0 || y > e.y1) continue;
            if (e.flat) {
                take(e.x0), take(e.x1);
            } else {
                take(e.at(y));
            }
        }
        if (any) bandRow(grid, j, ceilUnit(left), floorUnit(right), nx, ny, x0, y0);
    }
}

// Squares of raw fixed values, kept whole (32 fraction bits): squares cut to
// 16 fraction bits would put every sample within 1/256 pixel of a vertex at
// distance 0 and lose its sign. Each difference is capped so that the sum
// of two stays in range.
uint64_t squareWide(Wide d) {
    d = magnitude(d);
    if (d > 0x7FFFFFFF) d = 0x7FFFFFFF;
    return uint64_t(d * d);
}

} // namespace

DistanceGrid* newDistanceGrid(int32_t gw, int32_t gh, Fixed sx, Fixed sy, Fixed mx, Fixed my) {
    if (gw < 0 || gh < 0) return nullptr;
    size_t count = size_t(gw) * size_t(gh);
    auto* grid = static_cast<DistanceGrid*>(std::malloc(sizeof(DistanceGrid) + count * sizeof(Fixed)));
    if (!grid) return nullptr;
    *grid = {gw, gh, sx, sy, mx, my, reinterpret_cast<Fixed*>(grid + 1)};
    for (size_t i = 0; i < count; ++i) grid->samples[i] = kFarOutside;
    return grid;
}

void freeDistanceGrid(DistanceGrid* grid) {
    std::free(grid);
}

Fixed distanceBand(const CinnabarRenderSettings* settings) {
    Wide lo = magnitude(floatToFixed(settings->lowCutoff)),
         hi = magnitude(floatToFixed(settings->highCutoff));
    return Fixed(lo > hi ? lo : hi);
}

void addVertexDistances(Fixed vx, Fixed vy, DistanceGrid* grid, Fixed g) {
    Wide colFirst = clampWide(floorUnit(toSamples(Wide(vx) - g, grid->mx)) + 1, 0, grid->gw);
    Wide colLast = clampWide(floorUnit(toSamples(Wide(vx) + g, grid->mx)), -1, grid->gw - 1);
    Wide rowFirst = clampWide(floorUnit(toSamples(Wide(vy) - g, grid->my)) + 1, 0, grid->gh);
    Wide rowLast = clampWide(floorUnit(toSamples(Wide(vy) + g, grid->my)), -1, grid->gh - 1);
    for (Wide j = rowFirst; j <= rowLast; ++j) {
        Fixed* row = grid->samples + size_t(j) * size_t(grid->gw);
        uint64_t dy2 = squareWide(j * grid->sy - vy);
        for (Wide i = colFirst; i <= colLast; ++i) {
            uint64_t d = squareWide(i * grid->sx - vx) + dy2;
            if (d < squareWide(row[i])) row[i] = -fixedSqrtWide(d);
        }
    }
}

void computeDistances(const LineOutline* outline, const CinnabarRenderSettings* settings,
                      DistanceGrid* grid) {
    Fixed g = distanceBand(settings);
    if (!outline || !grid || g <= 0 || outline->count <= 0) return;
    const LinePoint* r = outline->records;
    Wide cx = 0, cy = 0;
    for (int32_t i = 0; i < outline->count; ++i) {
        if (r[i].tag == kPathLine) segmentBand(grid, cx, cy, r[i].x, r[i].y, g);
        cx = r[i].x, cy = r[i].y;
    }
    // The vertex discs: every segment's end; a stroke's contours also at
    // their start, which rounds its open ends.
    bool started = false;
    Fixed px = 0, py = 0;
    for (int32_t i = 0; i < outline->count; ++i) {
        if (r[i].tag != kPathLine) {
            px = r[i].x, py = r[i].y, started = false;
            continue;
        }
        if (r[i].x == px && r[i].y == py) continue;
        if (outline->type == kStrokeOutline && !started) addVertexDistances(px, py, grid, g);
        px = r[i].x, py = r[i].y;
        addVertexDistances(px, py, grid, g);
        started = true;
    }
}

void applyWinding(const LineOutline* outline, DistanceGrid* grid) {
    if (!outline || !grid || grid->gw <= 0 || grid->gh <= 0) return;
    size_t count = size_t(grid->gw) * size_t(grid->gh);
    auto* counters = static_cast<uint8_t*>(std::calloc(count, 1));
    if (!counters) return;
    // The columns of each row's first and last crossing.
    std::vector<int32_t> rowFirst, rowLast;
    try {
        rowFirst.assign(size_t(grid->gh), grid->gw);
        rowLast.assign(size_t(grid->gh), -1);
    } catch (...) {
        std::free(counters);
        return;
    }
    const LinePoint* r = outline->records;
    Wide xa = 0, ya = 0;
    for (int32_t i = 0; i < outline->count; ++i) {
        // Sample units; a point exactly on a sample row counts as just below it.
        Wide xb = toSamples(r[i].x, grid->mx), yb = toSamples(r[i].y, grid->my);
        if ((yb & 0xFFFF) == 0) yb -= 1;
        if (r[i].tag == kPathLine && !(ya < 0 && yb < 0) && floorUnit(ya) != floorUnit(yb)) {
            bool up = ya < yb;
            uint8_t direction = up ? 1 : 255;
            Wide xl = up ? xa : xb, yl = up ? ya : yb, xh = up ? xb : xa, yh = up ? yb : ya;
            Wide first = clampWide(floorUnit(yl) + 1, 0, grid->gh);
            Wide last = clampWide(floorUnit(yh), -1, grid->gh - 1);
            bool oneColumn = floorUnit(xa) == floorUnit(xb);
            // x at row j is xl + floor(dx (Y - yl) / dy): its quotient and
            // remainder stepped from row to row.
            Wide dx = xh - xl, dy = yh - yl;
            Wide x = xl, remainder = 0, stepQuotient = 0, stepRemainder = 0;
            if (first <= last && !oneColumn) {
                __int128 numerator = (__int128)dx * ((first << 16) - yl);
                __int128 q = floorDivide(numerator, dy);
                x = xl + Wide(q);
                remainder = Wide(numerator - q * dy);
                __int128 step = (__int128)dx << 16;
                __int128 sq = floorDivide(step, dy);
                stepQuotient = Wide(sq);
                stepRemainder = Wide(step - sq * dy);
            }
            for (Wide j = first; j <= last; ++j) {
                Wide column = floorUnit(oneColumn ? xa : x) + 1;
                if (column < 0) column = 0; // left of the grid: still counted
                if (column < grid->gw) {
                    counters[size_t(j) * size_t(grid->gw) + size_t(column)] += direction;
                    int32_t col = int32_t(column);
                    if (col < rowFirst[size_t(j)]) rowFirst[size_t(j)] = col;
                    if (col > rowLast[size_t(j)]) rowLast[size_t(j)] = col;
                }
                x += stepQuotient;
                remainder += stepRemainder;
                if (remainder >= dy) remainder -= dy, ++x;
            }
        }
        xa = xb, ya = yb;
    }
    // Each row from its first crossing: runs of samples between crossings
    // share one running sum, so a run is negated whole or skipped, and runs
    // of empty counters are stepped over eight at a time. Past the row's last
    // crossing the sum stays.
    for (int32_t j = 0; j < grid->gh; ++j) {
        if (rowFirst[size_t(j)] > rowLast[size_t(j)]) continue;
        Fixed* row = grid->samples + size_t(j) * size_t(grid->gw);
        const uint8_t* c = counters + size_t(j) * size_t(grid->gw);
        int32_t last = rowLast[size_t(j)];
        uint8_t sum = 0;
        for (int32_t i = rowFirst[size_t(j)]; i <= last;) {
            sum = uint8_t(sum + c[i]);
            int32_t next = i + 1;
            while (next + 8 <= last + 1) {
                uint64_t word;
                std::memcpy(&word, c + next, 8);
                if (word) break;
                next += 8;
            }
            while (next <= last && c[next] == 0) ++next;
            int32_t to = next <= last ? next : grid->gw;
            if (sum)
                for (int32_t k = i; k < to; ++k) row[k] = Fixed(0u - uint32_t(row[k]));
            i = next;
        }
    }
    std::free(counters);
}

void renderDistanceFloats(CinnabarCore* core, const ImpOutline* outline, float band, float* out, int32_t w,
                          int32_t h) {
    if (!out || w <= 0 || h <= 0) return;
    size_t count = size_t(w) * size_t(h);
    if (!outline) {
        std::memset(out, 0, count * sizeof(float));
        return;
    }
    int32_t m = w > h ? w : h;
    Wide sx = (Wide(m) << 16) / w, sy = (Wide(m) << 16) / h;
    Wide mx = (Wide(w) << 16) / m, my = (Wide(h) << 16) / m;
    if (sx > 0x7FFFFFFF || sy > 0x7FFFFFFF) return;
    CinnabarRenderSettings settings{};
    settings.a = settings.d = float(m);
    settings.reserved[2] = 1.0f;
    settings.lowCutoff = -band;
    settings.highCutoff = band;
    settings.gamma = 1.0f;
    settings.reserved2 = 1.0f;
    DistanceGrid* grid = newDistanceGrid(w, h, Fixed(sx), Fixed(sy), Fixed(mx), Fixed(my));
    if (!grid) return;
    LineOutline* line = prepareLineOutline(core, outline, &settings);
    if (!line) {
        freeDistanceGrid(grid);
        return;
    }
    if (line->type == kStrokeOutline) {
        Fixed hw = line->strokeWidth >> 1;
        if (hw > kMaxStrokeHalfWidth) hw = kMaxStrokeHalfWidth;
        settings.lowCutoff = fixedToFloat(floatToFixed(settings.lowCutoff) - hw);
        settings.highCutoff = fixedToFloat(floatToFixed(settings.highCutoff) - hw);
        computeDistances(line, &settings, grid);
        for (size_t i = 0; i < count; ++i) grid->samples[i] += hw;
    } else {
        computeDistances(line, &settings, grid);
        applyWinding(line, grid);
    }
    for (size_t i = 0; i < count; ++i) out[i] = fixedToFloat(grid->samples[i]);
    freeLineOutline(line);
    freeDistanceGrid(grid);
}

} // namespace cinnabar
