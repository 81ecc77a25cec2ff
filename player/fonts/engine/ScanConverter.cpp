#include "player/fonts/engine/ScanConverter.h"

#include "player/fonts/engine/OutlineFlattener.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fonts {

namespace {

ScanConverter* converterOf(OutlineSink* sink) {
    return reinterpret_cast<ScanConverter*>(sink);
}

// Whether a line's extent and ends lie within what the cutting handles in
// 32 bits; else the error.
bool lineInRange(ScanConverter* c, Fixed ax, Fixed ay, Fixed bx, Fixed by) {
    const int64_t dx = int64_t(bx) - ax, dy = int64_t(by) - ay;
    if (dx > INT32_MAX || dx < -int64_t(INT32_MAX) || dy > INT32_MAX || dy < -int64_t(INT32_MAX)) {
        setFontError(c->sink.err, FontErrorCode::ScanExtentOverflow);
        return false;
    }
    const int64_t limit = 0x7FFF0000;
    if (bx >= limit || bx <= -limit || by >= limit || by <= -limit || ax >= limit || ax <= -limit ||
        ay >= limit || ay <= -limit) {
        setFontError(c->sink.err, FontErrorCode::ScanCoordinateOverflow);
        return false;
    }
    return true;
}

bool growPieces(FontArray& points) {
    return points.reserve(points.grownCapacity());
}

// A line kept as it came, for the accumulated coverage.
void keepLine(ScanConverter* c, Fixed ax, Fixed ay, Fixed bx, Fixed by) {
    if (!lineInRange(c, ax, ay, bx, by)) return;
    FontArray& lines = c->lines;
    if (lines.count == lines.capacity && !growPieces(lines)) return;
    reinterpret_cast<ScanLine*>(lines.data)[lines.count++] = ScanLine{ax, ay, bx, by};
    extendBounds(&c->starts, ax, ay);
}

// A line from the current point: its end into the bounds, its pieces cut
// (or the line kept whole).
void scanLineTo(ScanConverter* c, Fixed x, Fixed y) {
    extendBounds(&c->sink.bounds, x, y);
    if (y != c->y) {
        if (c->accumulate)
            keepLine(c, c->x, c->y, x, y);
        else
            appendGridCrossings(c, c->x, c->y, x, y);
    }
    c->x = x;
    c->y = y;
}

void scanMoveOrLine(OutlineSink* sink, const OutlineSegment* s) {
    ScanConverter* c = converterOf(sink);
    if (s->kind != OutlineMoveTo) {
        scanLineTo(c, s->x1, s->y1);
        return;
    }
    c->x = s->x1;
    c->y = s->y1;
}

// A curve's lines go straight to the cutting, not through the line handler.
bool scanFlattened(ScanConverter* c, OutlineSegment* cubic) {
    cubic->x0 = c->x;
    cubic->y0 = c->y;
    return flattenCubicTo(cubic, 0, [c](const OutlineSegment& line) { scanLineTo(c, line.x1, line.y1); });
}

void scanQuad(OutlineSink* sink, const OutlineSegment* s) {
    OutlineSegment cubic;
    quadraticToCubic(s, &cubic);
    if (!scanFlattened(converterOf(sink), &cubic))
        setFontError(sink->err, FontErrorCode::ScanQuadraticTooDeep);
}

void scanCubic(OutlineSink* sink, const OutlineSegment* s) {
    OutlineSegment cubic = *s;
    if (!scanFlattened(converterOf(sink), &cubic)) setFontError(sink->err, FontErrorCode::ScanCubicTooDeep);
}

int64_t divideRounded(int64_t num, int64_t den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

inline void appendPiece(ScanConverter* c, Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    if (y0 == y1) return;
    FontArray& points = c->points;
    if (points.count == points.capacity && !growPieces(points)) return;
    CutPiece* piece = reinterpret_cast<CutPiece*>(points.data) + points.count++;
    const bool down = y1 > y0;
    const Fixed xt = down ? x0 : x1, yt = down ? y0 : y1, xb = down ? x1 : x0, yb = down ? y1 : y0;
    const int64_t column = (int64_t(xt) + xb) >> 17;
    *piece = CutPiece{xt, yt, xb, yb, down ? 1 : -1, int32_t(column)};
    const int32_t row = yt >> 16;
    if (row < c->firstRow) c->firstRow = row;
    if (row > c->lastRow) c->lastRow = row;
}

// Storage for at least n elements of an array that is refilled (count 0).
bool reserveAtLeast(FontArray& a, uint32_t n) {
    a.count = 0;
    return n <= a.capacity || a.reserve(std::max(n, a.grownCapacity()));
}

// One edge piece of a row, in pixels relative to the box, ya < yb.
struct RowPiece {
    double xa, ya, xb, yb;
    int32_t dir;
    int32_t column;
    double xAt(double y) const { return yb == ya ? xa : xa + (xb - xa) * (y - ya) / (yb - ya); }
};

struct ActiveEdge {
    double xMid;
    int32_t piece;
};

// A piece as the exact rows see it: top and bottom end, x relative to the
// box's left and y to the row's top, in 1/65536 pixel, yt < yb.
struct SweepPiece {
    int32_t xt, yt, xb, yb;
    int32_t dir; // +1 when the outline goes down the row
    int32_t column;
};

// x of piece p at y (within its span) against x of q at the same y, both
// relative to their column's left side: -1, 0 or 1. Both lie in one column,
// so the products stay within 50 bits.
int compareAt(const SweepPiece& p, const SweepPiece& q, int32_t y) {
    const int64_t base = int64_t(p.column) << 16;
    const int64_t dp = p.yb - p.yt, dq = q.yb - q.yt;
    const int64_t np = (p.xt - base) * dp + int64_t(p.xb - p.xt) * (y - p.yt);
    const int64_t nq = (q.xt - base) * dq + int64_t(q.xb - q.xt) * (y - q.yt);
    const int64_t l = np * dq, r = nq * dp;
    return l < r ? -1 : l > r ? 1 : 0;
}

// A run of a row's pieces that continue one another in one vertical
// direction: a polyline monotonic in y. Its pieces are taken top to bottom
// from `begin` in steps of `step`; `cursor` counts those left behind.
struct RowChain {
    int32_t begin, step, count, cursor;
    int32_t yt, yb;
    int32_t dir;
    int32_t xLo, xHi; // the least and greatest x of its pieces
};

// An index sort by a key (a row's chains are mostly few).
template <typename Key>
void sortByKey(uint32_t* v, uint32_t n, Key key) {
    if (n > 32) {
        std::sort(v, v + n, [&key](uint32_t a, uint32_t b) { return key(a) < key(b); });
        return;
    }
    for (uint32_t i = 1; i < n; ++i) {
        const uint32_t x = v[i];
        const int32_t k = key(x);
        uint32_t j = i;
        for (; j > 0 && k < key(v[j - 1]); --j) v[j] = v[j - 1];
        v[j] = x;
    }
}

// The piece of chain h that holds y (its last one at the chain's bottom).
const SweepPiece& pieceAt(const SweepPiece* sp, RowChain& h, int32_t y) {
    while (h.cursor + 1 < h.count && sp[h.begin + h.step * h.cursor].yb <= y) ++h.cursor;
    return sp[h.begin + h.step * h.cursor];
}

// Whether chain a stays left of (or on) chain b from lo to hi, both active
// there: piece by piece, by column, and in one column by x at both ends of
// each common span.
bool chainsInOrder(const SweepPiece* sp, RowChain a, RowChain b, int32_t lo, int32_t hi) {
    // Chains apart in x keep their order without a walk.
    if (a.xHi <= b.xLo) return true;
    if (a.xLo > b.xHi) return false;
    int32_t y = lo;
    while (y < hi) {
        const SweepPiece& p = pieceAt(sp, a, y);
        const SweepPiece& q = pieceAt(sp, b, y);
        const int32_t end = std::min(std::min(p.yb, q.yb), hi);
        if (p.column != q.column) {
            if (p.column > q.column) return false;
        } else if (compareAt(p, q, y) > 0 || compareAt(p, q, end) > 0) {
            return false;
        }
        y = end;
    }
    return true;
}

// Whether the windings left to right over the chains in `order` are 0 or one
// sign only (*s, set by the first nonzero one when 0) and come back to 0.
bool windingsKeepOneSign(const RowChain* chains, const uint32_t* order, uint32_t m, int32_t* s) {
    int32_t w = 0;
    for (uint32_t i = 0; i < m; ++i) {
        w += chains[order[i]].dir;
        if (w != 0) {
            if (*s == 0) *s = w;
            if (w != *s) return false;
        }
    }
    return w == 0;
}

// Sweeps down a row's chains, keeping the active ones in x order, and
// answers whether the winding number left of every point of the row is 0
// or `sign` (the same for the whole row) with no two edges crossing. Then
// the nonzero coverage of every cell equals its signed area, which is
// summed exactly. The chains come and go only at their ends; between two
// such ends the order holds when each pair of neighbours keeps it.
bool rowIsSimple(const SweepPiece* sp, uint32_t n, RowChain* chains, uint32_t* byTop, uint32_t* byBottom,
                 uint32_t* active, int32_t* sign) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Piece i starts where piece i - 1 ends, in the outline's direction.
        const bool continues = i > 0 && sp[i].dir == sp[i - 1].dir &&
                               (sp[i].dir > 0 ? sp[i].xt == sp[i - 1].xb && sp[i].yt == sp[i - 1].yb
                                              : sp[i].xb == sp[i - 1].xt && sp[i].yb == sp[i - 1].yt);
        if (continues) {
            RowChain& h = chains[count - 1];
            ++h.count;
            h.xLo = std::min(h.xLo, std::min(sp[i].xt, sp[i].xb));
            h.xHi = std::max(h.xHi, std::max(sp[i].xt, sp[i].xb));
            if (sp[i].dir > 0) {
                h.yb = sp[i].yb;
            } else {
                h.begin = int32_t(i);
                h.yt = sp[i].yt;
            }
        } else {
            chains[count++] = RowChain{int32_t(i),
                                       sp[i].dir,
                                       1,
                                       0,
                                       sp[i].yt,
                                       sp[i].yb,
                                       sp[i].dir,
                                       std::min(sp[i].xt, sp[i].xb),
                                       std::max(sp[i].xt, sp[i].xb)};
        }
    }
    // Most rows: each chain wholly left of the next, or touching it at
    // most along the one x where the first ends and the second begins.
    // At every height the chains there then meet it in the order of their
    // extents (two at one x bound nothing between them), and only the
    // windings are left to check: over all of them when every chain runs
    // from the row's top to its bottom, else in every band between two
    // chain ends, over the chains that span the band.
    // (The bands' check is for rows of a few chains; rows of chains that
    // all run through take the windings' check at any count.)
    bool through = true;
    for (uint32_t i = 0; i < count && through; ++i) through = chains[i].yt == 0 && chains[i].yb == 0x10000;
    if (through || count <= 32) {
        for (uint32_t i = 0; i < count; ++i) active[i] = i;
        sortByKey(active, count, [chains](uint32_t h) { return chains[h].xLo; });
        bool apart = true;
        for (uint32_t i = 1; i < count && apart; ++i)
            apart = chains[active[i - 1]].xHi <= chains[active[i]].xLo;
        if (apart) {
            int32_t s = 0;
            if (through) {
                if (!windingsKeepOneSign(chains, active, count, &s)) return false;
            } else {
                // The chains' distinct ends, top to bottom (byTop and
                // byBottom lie one after the other: room for 2 * count).
                auto* ends = reinterpret_cast<int32_t*>(byTop);
                uint32_t e = 0;
                for (uint32_t i = 0; i < count; ++i) {
                    ends[e++] = chains[i].yt;
                    ends[e++] = chains[i].yb;
                }
                std::sort(ends, ends + e);
                e = uint32_t(std::unique(ends, ends + e) - ends);
                uint32_t* spanning = active + count; // the cuts' room, free until the row's sum
                for (uint32_t k = 0; k + 1 < e; ++k) {
                    uint32_t m = 0;
                    for (uint32_t i = 0; i < count; ++i) {
                        const RowChain& h = chains[active[i]];
                        if (h.yt <= ends[k] && h.yb >= ends[k + 1]) spanning[m++] = active[i];
                    }
                    if (!windingsKeepOneSign(chains, spanning, m, &s)) return false;
                }
            }
            *sign = s == 0 ? 1 : s;
            return true;
        }
    }
    for (uint32_t i = 0; i < count; ++i) byTop[i] = byBottom[i] = i;
    sortByKey(byTop, count, [chains](uint32_t h) { return chains[h].yt; });
    sortByKey(byBottom, count, [chains](uint32_t h) { return chains[h].yb; });
    uint32_t m = 0, t = 0, b = 0;
    int32_t s = 0;
    while (b < count) {
        // The next end: where chains start or where active ones stop (each
        // starts before it stops, so b < count while any is left).
        const int32_t y = t < count && chains[byTop[t]].yt < chains[byBottom[b]].yb ? chains[byTop[t]].yt
                                                                                    : chains[byBottom[b]].yb;
        for (; b < count && chains[byBottom[b]].yb == y; ++b) {
            uint32_t slot = 0;
            while (slot < m && active[slot] != byBottom[b]) ++slot;
            if (slot == m) return false;
            std::copy(active + slot + 1, active + m, active + slot);
            --m;
        }
        for (; t < count && chains[byTop[t]].yt == y; ++t) {
            RowChain& q = chains[byTop[t]];
            const SweepPiece& first = sp[q.begin];
            uint32_t slot = 0;
            for (; slot < m; ++slot) {
                // A chain wholly left or right of another is ordered by
                // its extent as it would be by its pieces.
                const RowChain& o = chains[active[slot]];
                if (q.xHi < o.xLo) break;
                if (q.xLo > o.xHi) continue;
                const SweepPiece& other = pieceAt(sp, chains[active[slot]], y);
                if (first.column != other.column) {
                    if (first.column < other.column) break;
                    continue;
                }
                int k = compareAt(first, other, y);
                if (k == 0) k = compareAt(first, other, std::min(first.yb, other.yb));
                if (k == 0) return false; // along another edge: no order to trust
                if (k < 0) break;
            }
            std::copy_backward(active + slot, active + m, active + m + 1);
            active[slot] = byTop[t];
            ++m;
        }
        if (!windingsKeepOneSign(chains, active, m, &s)) return false;
        const int32_t next = t < count   ? std::min(chains[byTop[t]].yt, chains[byBottom[b]].yb)
                             : b < count ? chains[byBottom[b]].yb
                                         : y;
        for (uint32_t i = 1; i < m; ++i)
            if (!chainsInOrder(sp, chains[active[i - 1]], chains[active[i]], y, next)) return false;
    }
    *sign = s == 0 ? 1 : s;
    return true;
}

// Whether every piece of a row runs from its top to its bottom, answered
// once a row into *known (-1 until then).
bool rowIsFull(const SweepPiece* sp, uint32_t n, int32_t* known) {
    if (*known < 0) {
        bool full = true;
        for (uint32_t i = 0; i < n; ++i) full &= sp[i].yt == 0 && sp[i].yb == 0x10000;
        *known = full;
    }
    return *known != 0;
}

// The distinct ends of a row's pieces, top to bottom.
uint32_t rowEnds(const SweepPiece* sp, uint32_t n, int32_t* ends) {
    // Each piece's ends in the outline's direction: where a piece continues
    // the one before, its first end is the end just written.
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t first = sp[i].dir > 0 ? sp[i].yt : sp[i].yb, last = sp[i].dir > 0 ? sp[i].yb : sp[i].yt;
        if (count == 0 || ends[count - 1] != first) ends[count++] = first;
        ends[count++] = last;
    }
    if (count > 64) {
        std::sort(ends, ends + count);
    } else {
        // Few, and in runs already ordered one way or the other.
        for (uint32_t i = 1; i < count; ++i) {
            const int32_t e = ends[i];
            uint32_t j = i;
            for (; j > 0 && e < ends[j - 1]; --j) ends[j] = ends[j - 1];
            ends[j] = e;
        }
    }
    return uint32_t(std::unique(ends, ends + count) - ends);
}

// Whether a cell holds one piece that no end of the row's other pieces
// cuts: its banded sum is then one band, every step of which is exact in
// doubles, so it rounds as the exact sum does and needs no replay.
// `pieces` are the cell's own (`count` of them), `cuts` the row's distinct
// ends, top to bottom.
bool cellIsOneBand(const SweepPiece* sp, const uint32_t* pieces, uint32_t count, const int32_t* cuts,
                   uint32_t cutCount) {
    if (count != 1) return false;
    const int32_t yt = sp[pieces[0]].yt, yb = sp[pieces[0]].yb;
    const int32_t* above = std::upper_bound(cuts, cuts + cutCount, yt);
    return above == cuts + cutCount || *above >= yb;
}

// The coverage a banded sum gives one cell of an exact row whose area lies
// half way between two steps of 1/65536 (where the rounding of the sum's
// last bits decides): the cell's pieces are cut at every end of the row's
// pieces and summed band by band in x order, as the banded rows are, into
// the same doubles. `cuts` holds the row's distinct ends, top to bottom.
// Answers false when two of the cell's edges meet the same x in a band or
// one touches the cell's side, where the banded order is that of the sort.
// `pieces` are the indices of the cell's own pieces (`count` of them): a
// row that a long, nearly horizontal edge crosses has thousands of pieces
// and as many cells half way, and looking through the whole row for each
// such cell was quadratic in its length.
bool replayBandedCell(const SweepPiece* sp, const uint32_t* pieces, uint32_t count, const int32_t* cuts,
                      uint32_t cutCount, int32_t column, int32_t sign, int64_t run, uint32_t* area) {
    if (count > 8) return false;
    RowPiece cell[8];
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (uint32_t i = 0; i < count; ++i) {
        const SweepPiece& q = sp[pieces[i]];
        RowPiece& r = cell[i];
        r.xa = q.xt / 65536.0;
        r.ya = q.yt / 65536.0;
        r.xb = q.xb / 65536.0;
        r.yb = q.yb / 65536.0;
        r.dir = q.dir * sign; // every edge of the row enters or leaves
        r.column = column;
        top = std::min(top, q.yt);
        bottom = std::max(bottom, q.yb);
    }
    // Only the bands between the cell's own top and bottom hold its edges;
    // both are among the cuts, and the bands outside add nothing to the sum.
    const uint32_t first = count ? uint32_t(std::lower_bound(cuts, cuts + cutCount, top) - cuts) : 0;
    const uint32_t last = count ? uint32_t(std::lower_bound(cuts, cuts + cutCount, bottom) - cuts) : 0;
    double sum = 0;
    for (uint32_t k = first; k < last && k + 1 < cutCount; ++k) {
        const double ya = cuts[k] / 65536.0, yb = cuts[k + 1] / 65536.0;
        const double mid = (ya + yb) / 2, h = yb - ya;
        double xs[8];
        int32_t dirs[8];
        uint32_t m = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (cell[i].ya > mid || cell[i].yb < mid) continue;
            const double x = cell[i].xAt(mid);
            uint32_t j = m++;
            for (; j > 0 && xs[j - 1] > x; --j) {
                xs[j] = xs[j - 1];
                dirs[j] = dirs[j - 1];
            }
            if (j > 0 && x - xs[j - 1] < 1e-9) return false;
            if (j + 1 < m && xs[j + 1] - x < 1e-9) return false;
            xs[j] = x;
            dirs[j] = cell[i].dir;
        }
        for (uint32_t i = 0; i < m; ++i) sum += dirs[i] * h * (column + 1 - xs[i]);
    }
    const double v = (sign * (run / 65536.0) + sum) * 65536.0;
    *area = v <= 0 ? 0 : v >= 65536.0 ? 65536u : static_cast<uint32_t>(std::lround(v));
    return true;
}

// The nonzero coverage of one row whose pieces may overlap or cross: the
// row is cut into bands at every piece's ends and wherever two edges of a
// cell cross, and each band's edges are taken in x order.
void renderBandedRow(ScanConverter* c, const ScanPiece* list, uint32_t count, int32_t row, uint32_t width,
                     uint8_t* out) {
    int32_t* err = c->sink.err;
    double* area = c->columns;
    std::memset(area, 0, sizeof(double) * 2 * (width + 2));
    double* cover = area + width + 2;
    FontArray& pieces = c->rowPieces;
    FontArray& cuts = c->cuts;
    FontArray& active = c->active;
    const double top = row, bottom = row + 1.0, originX = c->left;
    // Room for every piece and its two ends at once; only the crossings
    // found below are appended.
    if (!reserveAtLeast(pieces, count) || !reserveAtLeast(cuts, 2 * count) || !reserveAtLeast(active, count))
        return;
    auto* kept = reinterpret_cast<RowPiece*>(pieces.elements());
    auto* ends = reinterpret_cast<double*>(cuts.elements());
    for (uint32_t i = 0; i < count; ++i) {
        const ScanPiece* p = list + i;
        RowPiece r;
        r.dir = p->y1 > p->y0 ? 1 : -1;
        bool up = r.dir > 0;
        r.xa = (up ? p->x0 : p->x1) / 65536.0 - originX;
        r.ya = (up ? p->y0 : p->y1) / 65536.0;
        r.xb = (up ? p->x1 : p->x0) / 65536.0 - originX;
        r.yb = (up ? p->y1 : p->y0) / 65536.0;
        double ya = std::max(r.ya, top), yb = std::min(r.yb, bottom);
        if (yb <= ya) continue;
        double xa = r.xAt(ya), xb = r.xAt(yb);
        r.xa = xa;
        r.xb = xb;
        r.ya = ya;
        r.yb = yb;
        r.column = static_cast<int32_t>(std::floor((xa + xb) / 2));
        kept[pieces.count++] = r;
        ends[cuts.count++] = ya;
        ends[cuts.count++] = yb;
    }
    // Edges of one cell may cross: cut the row where they do.
    auto* rp = reinterpret_cast<RowPiece*>(pieces.elements());
    uint32_t n = pieces.size();
    std::sort(rp, rp + n, [](const RowPiece& a, const RowPiece& b) { return a.column < b.column; });
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = i + 1; j < n && rp[j].column == rp[i].column; ++j) {
            double lo = std::max(rp[i].ya, rp[j].ya), hi = std::min(rp[i].yb, rp[j].yb);
            if (hi <= lo) continue;
            double dLo = rp[i].xAt(lo) - rp[j].xAt(lo), dHi = rp[i].xAt(hi) - rp[j].xAt(hi);
            if ((dLo < 0 && dHi > 0) || (dLo > 0 && dHi < 0)) {
                double y = lo + (hi - lo) * dLo / (dLo - dHi);
                cuts.append(&y);
            }
        }
    }
    auto* cy = reinterpret_cast<double*>(cuts.elements());
    uint32_t cutCount = cuts.size();
    std::sort(cy, cy + cutCount);
    // The edges of a sub-band are the pieces whose span holds its middle.
    // The sub-bands go down the row, so a sweep over the pieces in order
    // of their tops finds them: testing every piece in every sub-band
    // was quadratic in a row that a long, nearly horizontal edge
    // crosses with thousands of pieces (and as many cuts).
    std::sort(rp, rp + n, [](const RowPiece& a, const RowPiece& b) { return a.ya < b.ya; });
    active.clear();
    uint32_t entered = 0;
    for (uint32_t k = 0; k + 1 < cutCount && *err == 0; ++k) {
        double ya = cy[k], yb = cy[k + 1];
        if (yb - ya <= 0) continue;
        double mid = (ya + yb) / 2, h = yb - ya;
        for (; entered < n && rp[entered].ya <= mid; ++entered) {
            reinterpret_cast<ActiveEdge*>(active.elements())[active.count++] =
                ActiveEdge{0, int32_t(entered)};
        }
        auto* ae = reinterpret_cast<ActiveEdge*>(active.elements());
        uint32_t m = 0;
        for (uint32_t i = 0; i < active.size(); ++i) {
            const RowPiece& piece = rp[ae[i].piece];
            if (piece.yb < mid) continue;
            ae[m++] = ActiveEdge{piece.xAt(mid), ae[i].piece};
        }
        active.count = m; // within the room reserved above
        if (*err != 0) break;
        // Edges at the same x may go in any order: the cover they add
        // together depends only on the winding before and after them.
        std::sort(ae, ae + m, [](const ActiveEdge& a, const ActiveEdge& b) {
            return a.xMid < b.xMid || (a.xMid == b.xMid && a.piece < b.piece);
        });
        int32_t winding = 0;
        for (uint32_t i = 0; i < m; ++i) {
            int32_t before = winding;
            winding += rp[ae[i].piece].dir;
            int32_t sign = before == 0 && winding != 0 ? 1 : before != 0 && winding == 0 ? -1 : 0;
            if (!sign) continue;
            double x = ae[i].xMid;
            int32_t column = rp[ae[i].piece].column;
            if (column < 0) {
                cover[0] += sign * h;
            } else if (column < int32_t(width)) {
                area[column] += sign * h * (column + 1 - x);
                cover[column + 1] += sign * h;
            }
        }
    }
    double run = 0;
    for (uint32_t x = 0; x < width; ++x) {
        run += cover[x];
        double v = (run + area[x]) * 65536.0;
        uint32_t a = v <= 0 ? 0 : v >= 65536.0 ? 65536u : static_cast<uint32_t>(std::lround(v));
        out[x] = coverageByte(a);
    }
}

// Counts the pieces of every row into rowStarts (each row's count one
// place on) and answers whether every piece lies within its row and its
// column (`column` the cell of its middle) and the columns of the box.
bool countPiecesByRow(ScanConverter* c, bool* inCells) {
    const uint32_t n = c->points.size();
    c->rowCount = n ? uint32_t(int64_t(c->lastRow) - c->firstRow + 1) : 0;
    if (!reserveAtLeast(c->rowStarts, c->rowCount + 1)) return false;
    auto* starts = reinterpret_cast<uint32_t*>(c->rowStarts.data);
    std::memset(starts, 0, sizeof(uint32_t) * (c->rowCount + 1));
    const auto* pieces = reinterpret_cast<const CutPiece*>(c->points.data);
    bool within = true;
    for (uint32_t i = 0; i < n; ++i) {
        const CutPiece& p = pieces[i];
        ++starts[(p.yt >> 16) - c->firstRow + 1];
        const int64_t left = int64_t(p.column) << 16;
        within &= int64_t(p.yb) - (int64_t(p.yt >> 16) << 16) <= 0x10000 && p.xt >= left && p.xb >= left &&
                  p.xt <= left + 0x10000 && p.xb <= left + 0x10000 && p.column >= c->left &&
                  p.column <= c->right;
    }
    *inCells = within;
    return true;
}

// Sorts the pieces by row once they are counted, keeping their order within
// a row: as SweepPiece relative to their rows and the box into `sweep` when
// `relative`, else as ScanPiece into `sorted`.
bool sortPiecesByRow(ScanConverter* c, bool relative) {
    const uint32_t n = c->points.size();
    if (!reserveAtLeast(relative ? c->sweep : c->sorted, n)) return false;
    auto* starts = reinterpret_cast<uint32_t*>(c->rowStarts.data);
    const auto* pieces = reinterpret_cast<const CutPiece*>(c->points.data);
    for (uint32_t r = 0; r < c->rowCount; ++r) starts[r + 1] += starts[r];
    if (relative) {
        auto* sorted = reinterpret_cast<SweepPiece*>(c->sweep.data);
        const int64_t originX = int64_t(c->left) << 16;
        for (uint32_t i = 0; i < n; ++i) {
            const CutPiece& p = pieces[i];
            const int64_t rowTop = int64_t(p.yt >> 16) << 16;
            sorted[starts[(p.yt >> 16) - c->firstRow]++] = SweepPiece{int32_t(p.xt - originX),
                                                                      int32_t(p.yt - rowTop),
                                                                      int32_t(p.xb - originX),
                                                                      int32_t(p.yb - rowTop),
                                                                      p.dir,
                                                                      p.column - c->left};
        }
        c->sweep.count = n;
    } else {
        auto* sorted = reinterpret_cast<ScanPiece*>(c->sorted.data);
        for (uint32_t i = 0; i < n; ++i) {
            const CutPiece& p = pieces[i];
            sorted[starts[(p.yt >> 16) - c->firstRow]++] =
                p.dir > 0 ? ScanPiece{p.xt, p.yt, p.xb, p.yb} : ScanPiece{p.xb, p.yb, p.xt, p.yt};
        }
        c->sorted.count = n;
    }
    // The scatter advanced each start to the next row's; move them back.
    for (uint32_t r = c->rowCount; r > 0; --r) starts[r] = starts[r - 1];
    starts[0] = 0;
    c->rowStarts.count = c->rowCount + 1;
    return true;
}

// Adds one line (in pixels from the box's corner, y0 != y1) to the cells,
// `stride` floats a row: in each row it crosses, the cover it carries (its
// height there, +1 a pixel going down) goes to the cells right of it and
// the part of that cover right of the line inside each cell it crosses to
// those cells, as differences along the row, so that a row's running sum
// is the signed coverage of each cell.
inline void accumulateLine(float* cells, uint32_t stride, float x0, float y0, float x1, float y1) {
    float dir = 1.0f;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = -1.0f;
    }
    const float dxdy = (x1 - x0) / (y1 - y0);
    const float xLo = std::min(x0, x1), xHi = std::max(x0, x1);
    const int32_t first = int32_t(y0), last = int32_t(std::ceil(y1));
    float x = x0;
    for (int32_t row = first; row < last; ++row) {
        const float top = std::max(float(row), y0), bottom = std::min(float(row + 1), y1);
        // x at the bottom from the line's start (no drift), held to the
        // line's extent; the line's own end in its last row.
        const float next = row + 1 == last ? x1 : std::clamp(x0 + dxdy * (bottom - y0), xLo, xHi);
        const float d = (bottom - top) * dir;
        float* line = cells + size_t(row) * stride;
        const float a = std::min(x, next), b = std::max(x, next);
        const int32_t ai = int32_t(a);
        const float bCeil = std::ceil(b);
        const int32_t bi = int32_t(bCeil);
        if (bi <= ai + 1) {
            // Within one cell: right of the line's middle.
            const float mid = 0.5f * (x + next) - float(ai);
            line[ai] += d - d * mid;
            line[ai + 1] += d * mid;
        } else {
            // Across cells: x runs evenly over [a, b], 1/s wide; the first
            // and last cells take the triangles, the cells between the
            // steps of s.
            const float s = 1.0f / (b - a);
            const float aFrac = a - float(ai);
            const float first0 = 0.5f * s * (1.0f - aFrac) * (1.0f - aFrac);
            const float bFrac = b - bCeil + 1.0f;
            const float lastLeft = 0.5f * s * bFrac * bFrac;
            line[ai] += d * first0;
            if (bi == ai + 2) {
                line[ai + 1] += d * (1.0f - first0 - lastLeft);
            } else {
                const float first1 = s * (1.5f - aFrac);
                line[ai + 1] += d * (first1 - first0);
                const float step = d * s;
                for (int32_t k = ai + 2; k < bi - 1; ++k) line[k] += step;
                const float beforeLast = first1 + float(bi - ai - 3) * s;
                line[bi - 1] += d * (1.0f - beforeLast - lastLeft);
            }
            line[bi] += d * lastLeft;
        }
        x = next;
    }
}

// The accumulated coverage of the kept lines into `out` (rows `width`
// bytes apart); every cell is left zero again.
void renderAccumulated(ScanConverter* c, uint32_t width, uint8_t* out) {
    const uint32_t height = uint32_t(c->bottom - c->top), stride = width + 2;
    const uint32_t cells = stride * height;
    if (cells > c->accumulationCapacity) {
        fontFree(c->sink.allocator, c->accumulation);
        c->accumulationCapacity = 0;
        const uint32_t room = std::max(cells, 4096u);
        c->accumulation =
            fontAllocZeroed<float>(c->sink.allocator, c->sink.err, FontErrorCode::ArrayReserveNoMemory, room);
        if (!c->accumulation) return;
        c->accumulationCapacity = room;
    }
    float* acc = c->accumulation;
    const int64_t originX = int64_t(c->left) << 16, originY = int64_t(c->top) << 16;
    const auto* lines = reinterpret_cast<const ScanLine*>(c->lines.data);
    constexpr float kPixel = 1.0f / 65536.0f;
    for (uint32_t i = 0; i < c->lines.count; ++i) {
        const ScanLine& l = lines[i];
        accumulateLine(acc, stride, float(l.x0 - originX) * kPixel, float(l.y0 - originY) * kPixel,
                       float(l.x1 - originX) * kPixel, float(l.y1 - originY) * kPixel);
    }
    for (uint32_t row = 0; row < height; ++row) {
        float* line = acc + size_t(row) * stride;
        float run = 0;
        for (uint32_t x = 0; x < width; ++x) {
            run += line[x];
            line[x] = run;
        }
        uint8_t* bytes = out + size_t(row) * width;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t a = uint32_t(std::min(std::fabs(line[x]), 1.0f) * 65536.0f + 0.5f);
            bytes[x] = clampedCoverageByte(a);
            line[x] = 0;
        }
        line[width] = line[width + 1] = 0;
    }
}

// The kept lines cut at the grid, for the exact sum.
void cutKeptLines(ScanConverter* c) {
    const auto* lines = reinterpret_cast<const ScanLine*>(c->lines.data);
    for (uint32_t i = 0; i < c->lines.count && *c->sink.err == 0; ++i)
        appendGridCrossings(c, lines[i].x0, lines[i].y0, lines[i].x1, lines[i].y1);
    c->lines.clear();
}

} // namespace

void initScanConverter(ScanConverter* c, FontAllocator* allocator, int32_t* err) {
    std::memset(c, 0, sizeof *c);
    c->sink.moveTo = scanMoveOrLine;
    c->sink.lineTo = scanMoveOrLine;
    c->sink.quadTo = scanQuad;
    c->sink.cubicTo = scanCubic;
    c->sink.allocator = allocator;
    c->sink.err = err;
    c->points.init(allocator, err, sizeof(CutPiece));
    c->lines.init(allocator, err, sizeof(ScanLine));
    c->sorted.init(allocator, err, sizeof(ScanPiece));
    c->rowStarts.init(allocator, err, sizeof(uint32_t));
    c->sweep.init(allocator, err, sizeof(SweepPiece));
    c->order.init(allocator, err, sizeof(uint32_t));
    c->chains.init(allocator, err, sizeof(RowChain));
    c->rowPieces.init(allocator, err, sizeof(RowPiece));
    c->cuts.init(allocator, err, sizeof(double));
    c->active.init(allocator, err, sizeof(ActiveEdge));
    resetBounds(&c->sink.bounds);
    resetBounds(&c->starts);
    c->firstRow = INT32_MAX;
    c->lastRow = INT32_MIN;
}

void releaseScanConverter(ScanConverter* c) {
    for (FontArray* a : {&c->points, &c->lines, &c->sorted, &c->rowStarts, &c->sweep, &c->order, &c->chains,
                         &c->rowPieces, &c->cuts, &c->active})
        a->release();
    c->rowCount = 0;
    fontFree(c->sink.allocator, c->columns);
    c->columns = nullptr;
    c->columnCapacity = 0;
    fontFree(c->sink.allocator, c->cells);
    c->cells = nullptr;
    fontFree(c->sink.allocator, c->accumulation);
    c->accumulation = nullptr;
    c->accumulationCapacity = 0;
}

void resetScanConverter(ScanConverter* c) {
    c->points.clear();
    c->lines.clear();
    resetBounds(&c->starts);
    c->sorted.clear();
    c->rowStarts.clear();
    c->rowCount = 0;
    resetBounds(&c->sink.bounds);
    c->left = c->top = c->right = c->bottom = 0;
    c->x = c->y = 0;
    c->firstRow = INT32_MAX;
    c->lastRow = INT32_MIN;
}

void finishScanConverter(ScanConverter* c) {
    if (*c->sink.err != 0 || boundsEmpty(&c->sink.bounds)) return;
    const OutlineBounds& b = c->sink.bounds;
    c->left = b.xMin >> 16;
    c->top = b.yMin >> 16;
    c->right = static_cast<int32_t>((int64_t(b.xMax) + 0xFFFF) >> 16);
    c->bottom = static_cast<int32_t>((int64_t(b.yMax) + 0xFFFF) >> 16);
}

void appendGridCrossings(ScanConverter* c, Fixed ax, Fixed ay, Fixed bx, Fixed by) {
    if (!lineInRange(c, ax, ay, bx, by)) return;
    const int64_t dx = int64_t(bx) - ax, dy = int64_t(by) - ay;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // The next vertical and horizontal grid lines in the direction of travel.
    int64_t gx = dx > 0 ? ((int64_t(ax) >> 16) + 1) << 16 : dx < 0 ? ((int64_t(ax) + 0xFFFF) >> 16) - 1 : 0;
    if (dx < 0) gx <<= 16;
    int64_t gy = dy > 0 ? ((int64_t(ay) >> 16) + 1) << 16 : dy < 0 ? ((int64_t(ay) + 0xFFFF) >> 16) - 1 : 0;
    if (dy < 0) gy <<= 16;
    Fixed px = ax, py = ay;
    if (dx == 0 && dy != 0) {
        // A vertical line crosses only the rows' lines, all at its own x.
        for (int64_t step = dy > 0 ? 0x10000 : -0x10000; *c->sink.err == 0 && (dy > 0 ? gy < by : gy > by);
             gy += step) {
            appendPiece(c, ax, py, ax, static_cast<Fixed>(gy));
            py = static_cast<Fixed>(gy);
        }
        appendPiece(c, px, py, bx, by);
        return;
    }
    auto beforeEnd = [](int64_t g, int64_t end, int64_t d) {
        return d > 0 ? g < end : d < 0 ? g > end : false;
    };
    const Fixed minY = std::min(ay, by), maxY = std::max(ay, by), minX = std::min(ax, bx),
                maxX = std::max(ax, bx);
    while (*c->sink.err == 0) {
        bool vertical = beforeEnd(gx, bx, dx), horizontal = beforeEnd(gy, by, dy);
        if (!vertical && !horizontal) break;
        // Compare the parameters |gx - ax| / |dx| and |gy - ay| / |dy|.
        int64_t tx = vertical ? (gx > ax ? gx - ax : ax - gx) : 0,
                ty = horizontal ? (gy > ay ? gy - ay : ay - gy) : 0;
        int order = !vertical     ? 1
                    : !horizontal ? -1
                                  : (tx * ady < ty * adx   ? -1
                                     : tx * ady > ty * adx ? 1
                                                           : 0);
        Fixed nx, ny;
        if (order <= 0) {
            nx = static_cast<Fixed>(gx);
            ny = order == 0 ? static_cast<Fixed>(gy)
                            : static_cast<Fixed>(ay + divideRounded((gx - ax) * dy, dx));
            gx += dx > 0 ? 0x10000 : -0x10000;
            if (order == 0) gy += dy > 0 ? 0x10000 : -0x10000;
        } else {
            ny = static_cast<Fixed>(gy);
            nx = static_cast<Fixed>(ax + divideRounded((gy - ay) * dx, dy));
            gy += dy > 0 ? 0x10000 : -0x10000;
        }
        nx = std::clamp(nx, minX, maxX);
        ny = std::clamp(ny, minY, maxY);
        appendPiece(c, px, py, nx, ny);
        px = nx;
        py = ny;
    }
    appendPiece(c, px, py, bx, by);
}

void coverageBox(ScanConverter* c, int32_t renderMode, int32_t flags, int32_t box[4]) {
    if (renderMode == 2 && c->right > c->left && c->bottom > c->top) {
        int32_t d = (flags & 8) ? 1 : 2;
        c->left = floorToThree(c->left - d);
        c->right = ceilToThree(c->right + d);
    }
    box[0] = c->left;
    box[1] = c->top;
    box[2] = c->right;
    box[3] = c->bottom;
}

bool coverageIsAccumulated(const ScanConverter* c) {
    if (!c->accumulate || c->right - c->left > kAccumulatedSide || c->bottom - c->top > kAccumulatedSide)
        return false;
    for (const OutlineBounds* b : {&c->sink.bounds, &c->starts}) {
        if (!boundsEmpty(b) && (b->xMin < int64_t(c->left) << 16 || b->yMin < int64_t(c->top) << 16 ||
                                b->xMax > int64_t(c->right) << 16 || b->yMax > int64_t(c->bottom) << 16))
            return false;
    }
    return true;
}

uint32_t coverageArea(const ScanConverter* c) {
    if (*c->sink.err != 0) return 0;
    return static_cast<uint32_t>(uint64_t(c->bottom - c->top) * uint64_t(c->right - c->left));
}

void renderCoverage(ScanConverter* c, GlyphBitmap* bitmap) {
    int32_t* err = c->sink.err;
    uint32_t width = c->right > c->left ? uint32_t(c->right - c->left) : 0;
    if (bitmap->bufferSize < coverageArea(c) || (coverageArea(c) && !bitmap->buffer)) {
        setFontError(err, FontErrorCode::ScanBitmapTooSmall);
        return;
    }
    if (*err != 0 || width == 0) return;
    if (coverageIsAccumulated(c)) {
        renderAccumulated(c, width, bitmap->buffer);
        return;
    }
    cutKeptLines(c);
    if (*err != 0) return;
    FontAllocator* allocator = c->sink.allocator;
    // Per column: the area inside the column's cell and the cover carried
    // into every column right of it; doubles for the banded rows, integers
    // for the exact ones, which also count each cell's pieces and keep the
    // last of them.
    const uint32_t columns = 3 * (width + 2);
    if (columns > c->columnCapacity) {
        fontFree(allocator, c->columns);
        fontFree(allocator, c->cells);
        c->columnCapacity = 0;
        c->cells = nullptr;
        c->columns = fontAllocZeroed<double>(allocator, err, FontErrorCode::ArrayReserveNoMemory, columns);
        if (!c->columns) return;
        c->cells = fontAllocZeroed<int64_t>(allocator, err, FontErrorCode::ArrayReserveNoMemory, columns);
        if (!c->cells) return;
        c->columnCapacity = columns;
    }
    // Every piece in its cell and in the box (as cut pieces are, unless a
    // contour is left open or the box is too wide for 31 bits of x): each
    // row is exact, and the pieces are sorted straight into the exact rows'
    // form; a banded row gets its own pieces back as ScanPiece.
    bool inBox = false;
    if (!countPiecesByRow(c, &inBox)) return;
    inBox = inBox && width < 0x7FFF;
    if (!sortPiecesByRow(c, inBox)) return;
    uint32_t longest = 0;
    const auto* starts = reinterpret_cast<const uint32_t*>(c->rowStarts.data);
    for (uint32_t r = 0; r < c->rowCount; ++r) longest = std::max(longest, starts[r + 1] - starts[r]);
    if ((inBox ? !reserveAtLeast(c->sorted, longest) : !reserveAtLeast(c->sweep, longest)) ||
        !reserveAtLeast(c->order, 6 * longest) || !reserveAtLeast(c->chains, longest))
        return;
    auto* chains = reinterpret_cast<RowChain*>(c->chains.data);
    auto* sweep = reinterpret_cast<SweepPiece*>(c->sweep.data);
    auto* order = reinterpret_cast<uint32_t*>(c->order.data);
    auto* cutList = reinterpret_cast<int32_t*>(order + 3 * longest);
    uint32_t* byColumn = order + 5 * longest;
    int64_t* area = c->cells;
    int64_t* cover = area + width + 2;
    auto* cellCounts = reinterpret_cast<uint32_t*>(cover + width + 2);
    uint32_t* cellLast = cellCounts + width + 2;
    std::memset(area, 0, sizeof(int64_t) * columns);
    auto* sorted = reinterpret_cast<ScanPiece*>(c->sorted.data);
    const int64_t originX = int64_t(c->left) << 16;
    for (int32_t row = c->top; row < c->bottom && *err == 0; ++row) {
        uint8_t* out = bitmap->buffer + size_t(row - c->top) * width;
        const int64_t listIndex = int64_t(row) - c->firstRow;
        if (listIndex < 0 || listIndex >= int64_t(c->rowCount) ||
            starts[listIndex] == starts[listIndex + 1]) {
            std::memset(out, 0, width);
            continue;
        }
        const uint32_t n = starts[listIndex + 1] - starts[listIndex];
        const int64_t rowTop = int64_t(row) << 16;
        const SweepPiece* sp = inBox ? sweep + starts[listIndex] : sweep;
        const ScanPiece* list = inBox ? sorted : sorted + starts[listIndex];
        bool exact = width < 0x7FFF; // x within 31 bits
        for (uint32_t i = 0; i < n && exact && !inBox; ++i) {
            const ScanPiece& p = list[i];
            const bool down = p.y1 > p.y0;
            SweepPiece& q = sweep[i];
            const int64_t xt = (down ? p.x0 : p.x1) - originX, xb = (down ? p.x1 : p.x0) - originX;
            const int64_t yt = (down ? p.y0 : p.y1) - rowTop, yb = (down ? p.y1 : p.y0) - rowTop;
            const int64_t column = (xt + xb) >> 17;
            exact = yt >= 0 && yb <= 0x10000 && column >= 0 && column <= int64_t(width) &&
                    xt >= column << 16 && xb >= column << 16 && xt <= (column + 1) << 16 &&
                    xb <= (column + 1) << 16;
            q = SweepPiece{int32_t(xt), int32_t(yt),   int32_t(xb),
                           int32_t(yb), down ? 1 : -1, int32_t(column)};
        }
        // The banded sum, from the row's own pieces as they were cut.
        auto renderBanded = [&] {
            if (inBox) {
                for (uint32_t i = 0; i < n; ++i) {
                    const SweepPiece& q = sp[i];
                    const Fixed xt = Fixed(q.xt + originX), yt = Fixed(q.yt + rowTop),
                                xb = Fixed(q.xb + originX), yb = Fixed(q.yb + rowTop);
                    sorted[i] = q.dir > 0 ? ScanPiece{xt, yt, xb, yb} : ScanPiece{xb, yb, xt, yt};
                }
            }
            renderBandedRow(c, list, n, row, width, out);
        };
        int32_t sign = 1;
        if (!exact || !rowIsSimple(sp, n, chains, order, order + longest, order + 2 * longest, &sign)) {
            renderBanded();
            continue;
        }
        int32_t allFull = -1; // every piece from the row's top to its bottom, once asked
        // Each piece adds its signed height times the cell's width right of
        // its middle, in 1/2^33 of a pixel, and its height to the cover of
        // the cells right of it, in 1/65536.
        for (uint32_t i = 0; i < n; ++i) {
            const SweepPiece& q = sp[i];
            if (q.column >= int32_t(width)) continue;
            const int64_t dy = int64_t(q.dir) * (q.yb - q.yt);
            area[q.column] += dy * ((int64_t(q.column + 1) << 17) - q.xt - q.xb);
            cover[q.column + 1] += dy;
            ++cellCounts[q.column];
            cellLast[q.column] = i;
        }
        int64_t run = 0;
        uint32_t cutCount = 0;
        bool byColumnSorted = false;
        uint32_t nextPiece = 0; // into byColumn, the first piece of a column from x on
        bool banded = false;
        for (uint32_t x = 0; x < width; ++x) {
            run += cover[x];
            const int64_t v = sign * ((run << 17) + area[x]);
            // The area in 1/65536 of a pixel, rounded half away from zero;
            // a cell half way between two steps rounds as the banded sum.
            uint32_t a = v <= 0 ? 0 : v >= (int64_t(65536) << 17) ? 65536u : uint32_t((v + 0x10000) >> 17);
            // A cell of one piece in a row whose pieces all run from its
            // top to its bottom is one band (the row's only ends are its
            // top and bottom) and needs no replay.
            if ((v & 0x1FFFF) == 0x10000 && !banded && !(cellCounts[x] == 1 && rowIsFull(sp, n, &allFull))) {
                if (cutCount == 0) cutCount = rowEnds(sp, n, cutList);
                const uint32_t* cell = cellLast + x;
                uint32_t count = 1;
                if (cellCounts[x] != 1) {
                    if (!byColumnSorted) {
                        for (uint32_t i = 0; i < n; ++i) byColumn[i] = i;
                        std::sort(byColumn, byColumn + n, [sp](uint32_t p, uint32_t q) {
                            return sp[p].column < sp[q].column || (sp[p].column == sp[q].column && p < q);
                        });
                        byColumnSorted = true;
                    }
                    while (nextPiece < n && sp[byColumn[nextPiece]].column < int32_t(x)) ++nextPiece;
                    uint32_t end = nextPiece;
                    while (end < n && sp[byColumn[end]].column == int32_t(x)) ++end;
                    cell = byColumn + nextPiece;
                    count = end - nextPiece;
                }
                if (!cellIsOneBand(sp, cell, count, cutList, cutCount))
                    banded = !replayBandedCell(sp, cell, count, cutList, cutCount, int32_t(x), sign, run, &a);
            }
            out[x] = coverageByte(a);
            area[x] = cover[x] = 0;
            cellCounts[x] = 0;
        }
        cover[width] = cover[width + 1] = area[width] = area[width + 1] = 0;
        if (banded) renderBanded();
    }
}

void lcdFilterWide(ScanConverter*, GlyphBitmap* bitmap) {
    for (int32_t row = 0; row < bitmap->height; ++row) {
        uint8_t* p = bitmap->buffer + size_t(row) * bitmap->rowBytes;
        int32_t n = bitmap->rowBytes;
        uint32_t before2 = 0, before1 = 0;
        for (int32_t j = 0; j < n; ++j) {
            uint32_t here = p[j];
            uint32_t next1 = j + 1 < n ? p[j + 1] : 0, next2 = j + 2 < n ? p[j + 2] : 0;
            p[j] = static_cast<uint8_t>((before2 + 11 * before1 + 12 * here + 11 * next1 + next2 + 18) / 36);
            before2 = before1;
            before1 = here;
        }
    }
}

void lcdFilterLight(ScanConverter*, GlyphBitmap* bitmap) {
    for (int32_t row = 0; row < bitmap->height; ++row) {
        uint8_t* p = bitmap->buffer + size_t(row) * bitmap->rowBytes;
        int32_t n = bitmap->rowBytes;
        uint32_t before = 0;
        for (int32_t j = 0; j < n; ++j) {
            uint32_t here = p[j], next = j + 1 < n ? p[j + 1] : 0;
            p[j] = static_cast<uint8_t>((2 * (before + here + next) + 3) / 6);
            before = here;
        }
    }
}

void packToBits(int32_t threshold, GlyphBitmap* bitmap) {
    int32_t pixels = bitmap->rowBytes, packed = (pixels + 7) / 8;
    for (int32_t row = 0; row < bitmap->height; ++row) {
        const uint8_t* in = bitmap->buffer + size_t(row) * pixels;
        uint8_t* out = bitmap->buffer + size_t(row) * packed;
        for (int32_t k = 0; k < packed; ++k) {
            uint32_t bits = 0;
            for (int32_t b = 0; b < 8; ++b) {
                int32_t j = 8 * k + b;
                if (j < pixels && int32_t(in[j]) >= threshold) bits |= 0x80u >> b;
            }
            out[k] = static_cast<uint8_t>(bits);
        }
    }
    bitmap->rowBytes = packed;
}

} // namespace fonts
