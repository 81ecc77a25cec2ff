#include "player/fonts/engine/ScanConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fonts {

namespace {

ScanConverter* converterOf(OutlineSink* sink) {
    return reinterpret_cast<ScanConverter*>(sink);
}

void scanMoveOrLine(OutlineSink* sink, const OutlineSegment* s) {
    ScanConverter* c = converterOf(sink);
    if (s->kind != OutlineMoveTo) {
        extendBounds(&sink->bounds, s->x1, s->y1);
        if (s->y1 != c->y) appendGridCrossings(c, c->x, c->y, s->x1, s->y1);
    }
    c->x = s->x1;
    c->y = s->y1;
}

void scanQuad(OutlineSink* sink, const OutlineSegment* s) {
    OutlineSegment cubic;
    quadraticToCubic(s, &cubic);
    cubic.x0 = converterOf(sink)->x;
    cubic.y0 = converterOf(sink)->y;
    if (!flattenCubic(sink, &cubic, 0)) setFontError(sink->err, FontErrorCode::ScanQuadraticTooDeep);
}

void scanCubic(OutlineSink* sink, const OutlineSegment* s) {
    OutlineSegment cubic = *s;
    cubic.x0 = converterOf(sink)->x;
    cubic.y0 = converterOf(sink)->y;
    if (!flattenCubic(sink, &cubic, 0)) setFontError(sink->err, FontErrorCode::ScanCubicTooDeep);
}

int64_t divideRounded(int64_t num, int64_t den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

void appendPiece(ScanConverter* c, Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    if (y0 == y1) return;
    ScanPiece piece{x0, y0, x1, y1};
    c->points.append(&piece);
    if (*c->sink.err == 0) registerChainPoint(c, c->points.size() - 1);
}

void releaseRowLists(ScanConverter* c) {
    for (uint32_t i = 0; i < c->rows.size(); ++i) static_cast<FontArray*>(c->rows.at(i))->release();
    c->rows.clear();
    c->rowCount = 0;
}

// Empties the rows in use; their storage stays for the next glyph.
void clearRowLists(ScanConverter* c) {
    for (uint32_t i = 0; i < c->rowCount; ++i) static_cast<FontArray*>(c->rows.at(i))->clear();
    c->rowCount = 0;
}

// Makes one more row list available past those in use (empty).
bool spareRowList(ScanConverter* c) {
    if (c->rowCount < c->rows.size()) return true;
    FontArray empty;
    empty.init(c->sink.allocator, c->sink.err, 4);
    c->rows.append(&empty);
    return *c->sink.err == 0 && c->rowCount < c->rows.size();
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

} // namespace

void initScanConverter(ScanConverter* c, FontAllocator* allocator, int32_t* err) {
    std::memset(c, 0, sizeof *c);
    c->sink.moveTo = scanMoveOrLine;
    c->sink.lineTo = scanMoveOrLine;
    c->sink.quadTo = scanQuad;
    c->sink.cubicTo = scanCubic;
    c->sink.allocator = allocator;
    c->sink.err = err;
    c->points.init(allocator, err, sizeof(ScanPiece));
    c->rows.init(allocator, err, sizeof(FontArray));
    c->rowPieces.init(allocator, err, sizeof(RowPiece));
    c->cuts.init(allocator, err, sizeof(double));
    c->active.init(allocator, err, sizeof(ActiveEdge));
    resetBounds(&c->sink.bounds);
}

void releaseScanConverter(ScanConverter* c) {
    releaseRowLists(c);
    c->rows.release();
    c->points.release();
    c->rowPieces.release();
    c->cuts.release();
    c->active.release();
    fontFree(c->sink.allocator, c->columns);
    c->columns = nullptr;
    c->columnCapacity = 0;
}

void resetScanConverter(ScanConverter* c) {
    c->points.clear();
    clearRowLists(c);
    resetBounds(&c->sink.bounds);
    c->left = c->top = c->right = c->bottom = 0;
    c->x = c->y = 0;
    c->firstRow = 0;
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
    int64_t dx = int64_t(bx) - ax, dy = int64_t(by) - ay;
    if (dx > INT32_MAX || dx < -int64_t(INT32_MAX) || dy > INT32_MAX || dy < -int64_t(INT32_MAX)) {
        setFontError(c->sink.err, FontErrorCode::ScanExtentOverflow);
        return;
    }
    const int64_t limit = 0x7FFF0000;
    if (bx >= limit || bx <= -limit || by >= limit || by <= -limit || ax >= limit || ax <= -limit ||
        ay >= limit || ay <= -limit) {
        setFontError(c->sink.err, FontErrorCode::ScanCoordinateOverflow);
        return;
    }
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // The next vertical and horizontal grid lines in the direction of travel.
    int64_t gx = dx > 0 ? ((int64_t(ax) >> 16) + 1) << 16 : dx < 0 ? ((int64_t(ax) + 0xFFFF) >> 16) - 1 : 0;
    if (dx < 0) gx <<= 16;
    int64_t gy = dy > 0 ? ((int64_t(ay) >> 16) + 1) << 16 : dy < 0 ? ((int64_t(ay) + 0xFFFF) >> 16) - 1 : 0;
    if (dy < 0) gy <<= 16;
    auto beforeEnd = [](int64_t g, int64_t end, int64_t d) {
        return d > 0 ? g < end : d < 0 ? g > end : false;
    };
    Fixed px = ax, py = ay;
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

void registerChainPoint(ScanConverter* c, uint32_t index) {
    const ScanPiece* p = static_cast<const ScanPiece*>(c->points.at(index));
    int32_t row = std::min(p->y0, p->y1) >> 16;
    if (c->rowCount == 0) {
        if (!spareRowList(c)) return;
        c->firstRow = row;
        c->rowCount = 1;
    }
    if (row < c->firstRow) {
        // Rows above: spare lists move to the front, at least as many as
        // the table already has. An edge going up needs a new row at every
        // crossing, and moving the whole table for each one was quadratic
        // in the edge's length; the rows above the outline stay empty.
        const uint32_t add = std::max(uint32_t(c->firstRow - row), c->rowCount);
        while (c->rows.size() < c->rowCount + add) {
            FontArray empty;
            empty.init(c->sink.allocator, c->sink.err, 4);
            c->rows.append(&empty);
            if (*c->sink.err != 0) return;
        }
        auto* lists = reinterpret_cast<FontArray*>(c->rows.elements());
        std::rotate(lists, lists + c->rowCount, lists + c->rowCount + add);
        c->rowCount += add;
        c->firstRow -= int32_t(add);
    }
    while (row >= c->firstRow + int32_t(c->rowCount)) {
        if (!spareRowList(c)) return;
        ++c->rowCount;
    }
    if (*c->sink.err != 0) return;
    static_cast<FontArray*>(c->rows.at(uint32_t(row - c->firstRow)))->append(&index);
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
    FontAllocator* allocator = c->sink.allocator;
    // Per column: the exact area inside the column's cell and the cover
    // carried into every column right of it.
    const uint32_t columns = 2 * (width + 2);
    if (columns > c->columnCapacity) {
        fontFree(allocator, c->columns);
        c->columnCapacity = 0;
        c->columns = fontAllocZeroed<double>(allocator, err, FontErrorCode::ArrayReserveNoMemory, columns);
        if (!c->columns) return;
        c->columnCapacity = columns;
    }
    double* area = c->columns;
    std::memset(area, 0, sizeof(double) * columns);
    double* cover = area + width + 2;
    FontArray& pieces = c->rowPieces;
    FontArray& cuts = c->cuts;
    FontArray& active = c->active;
    for (int32_t row = c->top; row < c->bottom && *err == 0; ++row) {
        uint8_t* out = bitmap->buffer + size_t(row - c->top) * width;
        int32_t listIndex = row - c->firstRow;
        FontArray* list = listIndex >= 0 && listIndex < int32_t(c->rowCount)
                              ? static_cast<FontArray*>(c->rows.at(uint32_t(listIndex)))
                              : nullptr;
        if (!list || list->size() == 0) {
            std::memset(out, 0, width);
            continue;
        }
        const double top = row, bottom = row + 1.0, originX = c->left;
        pieces.clear();
        cuts.clear();
        for (uint32_t i = 0; i < list->size(); ++i) {
            uint32_t index;
            std::memcpy(&index, list->at(i), 4);
            const ScanPiece* p = static_cast<const ScanPiece*>(c->points.at(index));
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
            pieces.append(&r);
            cuts.append(&ya);
            cuts.append(&yb);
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
                ActiveEdge e{0, int32_t(entered)};
                active.append(&e);
            }
            auto* ae = reinterpret_cast<ActiveEdge*>(active.elements());
            uint32_t m = 0;
            for (uint32_t i = 0; i < active.size(); ++i) {
                const RowPiece& piece = rp[ae[i].piece];
                if (piece.yb < mid) continue;
                ae[m++] = ActiveEdge{piece.xAt(mid), ae[i].piece};
            }
            active.resize(m);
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
        std::memset(area, 0, sizeof(double) * 2 * (width + 2));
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
