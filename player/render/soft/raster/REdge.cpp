#include "player/render/soft/raster/REdge.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "player/foundation/ContentVersions.h"
#include "player/geometry/GeometryMath.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/raster/RColor.h"

namespace player {

namespace {

constexpr int32_t kMaxDepth = 16;
constexpr int32_t kLow16 = -32640;
constexpr int32_t kHigh16 = 32639;

bool gpuBound(const EdgeSink& sink) {
    if (sink.displayList) return sink.displayList->gpuEdges();
    return sink.player && sink.player->gpuEdgeSwitch();
}

bool fitsInt16(int32_t v) {
    return v >= -32768 && v <= 32767;
}

// The reverse of a piece, so that splitting an oriented piece hands its
// halves on in their original running direction.
SCURVE reversed(const SCURVE& s) {
    SCURVE r;
    r.setReversed(s);
    return r;
}

void mergeBounds(EdgeSink& sink, const SCURVE& piece) {
    SRECT box;
    piece.bounds(box);
    if (sink.useBoundsMatrix) {
        SRECT mapped;
        sink.boundsMatrix.transformRect(box, mapped);
        box = mapped;
    }
    for (RColor* fill : {sink.fill1, sink.fill2}) {
        if (!fill) continue;
        if (sink.boundsFlags & EdgeSink::kStrokeBounds) {
            SRECT* b = fill->ensureBounds();
            SRECT::unionOf(b[RColor::kStrokeBounds], b[RColor::kStrokeBounds], box);
        }
        const bool paintFill = fill->kind == RColor::kBitmap || fill->kind == RColor::kGradient;
        if ((sink.boundsFlags & EdgeSink::kAllFillBounds) ||
            ((sink.boundsFlags & EdgeSink::kPaintFillBounds) && paintFill)) {
            SRECT* b = fill->ensureBounds();
            SRECT::unionOf(b[RColor::kFillBounds], b[RColor::kFillBounds], box);
        }
    }
}

void addPiece(EdgeSink& sink, const SCURVE& segment);

// Adds both halves one level deeper; nothing past the depth limit.
void addHalves(EdgeSink& sink, const SCURVE& a, const SCURVE& b) {
    if (sink.depth + 1 > kMaxDepth) return;
    ++sink.depth;
    addPiece(sink, a);
    addPiece(sink, b);
    --sink.depth;
}

void splitAndAdd(EdgeSink& sink, const SCURVE& oriented, int8_t direction) {
    SCURVE h1, h2;
    oriented.splitHalf(h1, h2);
    if (direction < 0)
        addHalves(sink, reversed(h2), reversed(h1));
    else
        addHalves(sink, h1, h2);
}

// Steps 6 to 9 for a piece that is final in shape.
void store(EdgeSink& sink, SCURVE piece, int8_t direction) {
    if (sink.boundsFlags) {
        mergeBounds(sink, piece);
        if (sink.boundsFlags & EdgeSink::kMeasureOnly) return;
    }
    if (sink.contentVersion < contentversion::kFloatEdges) {
        const bool fits = fitsInt16(piece.anchor1.x) && fitsInt16(piece.anchor1.y) &&
                          fitsInt16(piece.control.x) && fitsInt16(piece.control.y) &&
                          fitsInt16(piece.anchor2.x) && fitsInt16(piece.anchor2.y);
        if (!fits) {
            SRECT box;
            piece.controlBounds(box);
            if (box.ymax < kLow16 || box.ymin >= -kLow16) return;
            const bool left = box.xmax<kLow16, right = box.xmin> kHigh16;
            if (left || right) {
                // Beyond the stored range horizontally: only the crossing
                // count matters, so a vertical edge at the range's side
                // stands in.
                const int32_t x = left ? kLow16 : kHigh16;
                int32_t y1 = std::max(piece.anchor1.y, kLow16);
                int32_t y2 = std::min(piece.anchor2.y, kHigh16);
                if (y1 >= y2) return;
                piece.set({x, y1}, {x, int32_t((int64_t(y1) + y2) >> 1)}, {x, y2});
                piece.isLine = 1;
            } else {
                if (sink.depth > 15) return;
                splitAndAdd(sink, piece, direction);
                return;
            }
        }
    }
    REdge* edge = new (std::nothrow) REdge;
    if (!edge) return;
    edge->x1 = piece.anchor1.x;
    edge->y1 = piece.anchor1.y;
    edge->cx = piece.control.x;
    edge->cy = piece.control.y;
    edge->x2 = piece.anchor2.x;
    edge->y2 = piece.anchor2.y;
    edge->isStraight = piece.isLine || piece.flatness() < 2;
    edge->rule = sink.rule;
    edge->direction = direction;
    edge->tag = sink.tag;
    edge->fill1 = sink.fill1;
    edge->fill2 = sink.fill2;
    if (sink.listHead) {
        edge->next = *sink.listHead;
        *sink.listHead = edge;
    } else {
        delete edge;
    }
}

void addPiece(EdgeSink& sink, const SCURVE& segment) {
    if (gpuBound(sink)) {
        store(sink, segment, 1);
        return;
    }
    SCURVE s = segment;
    int8_t direction = 1;
    if (s.anchor2.y < s.anchor1.y) {
        s.setReversed(segment);
        direction = -1;
    }
    const int64_t y1 = s.anchor1.y, y2 = s.anchor2.y;
    if (!s.isLine) {
        const int64_t cy = s.control.y;
        const int64_t outside = cy < y1 ? y1 - cy : cy > y2 ? cy - y2 : 0;
        if (outside >= 1 && outside <= 2) {
            s.control.y = int32_t(cy < y1 ? y1 : y2);
        } else if (outside >= 3) {
            // Split at the y extremum; each half re-orients itself.
            const int64_t num = y1 - cy, den = y1 - 2 * cy + y2;
            int32_t t = 0;
            if (den != 0) t = roundToInt32(double(num) * 65536.0 / double(den));
            SCURVE a, b;
            segment.splitAt(direction < 0 ? 0x10000 - t : t, a, b);
            addHalves(sink, a, b);
            return;
        }
        const int64_t height = y2 - y1;
        const int64_t width = std::abs(int64_t(s.anchor2.x) - s.anchor1.x);
        if (height > 256 || (sink.contentVersion >= contentversion::kDeepRasterStack && width > 256)) {
            splitAndAdd(sink, s, direction);
            return;
        }
    } else if (sink.contentVersion < contentversion::kFloatEdges) {
        const int64_t width = std::abs(int64_t(s.anchor2.x) - s.anchor1.x);
        if (y2 - y1 > 0x8000 || width > 0x8000) {
            splitAndAdd(sink, s, direction);
            return;
        }
    }
    if (y1 == y2) return;
    store(sink, s, direction);
}

} // namespace

EdgeSink::EdgeSink(RenderHost* p, EdgeDisplayList* list, REdge** head) {
    setup(p, list, head);
}

void EdgeSink::setup(RenderHost* p, EdgeDisplayList* list, REdge** head) {
    contentVersion = p ? p->contentVersion() : 0;
    boundsFlags = 0;
    boundsMatrix = MATRIX::identity(p && p->usesFloatMatrices());
    useBoundsMatrix = 0;
    player = p;
    displayList = list;
    fill1 = fill2 = nullptr;
    rule = 0;
    tag = 0;
    listHead = head;
    depth = 0;
}

void REdge::add(EdgeSink& sink, const SCURVE& segment) {
    addPiece(sink, segment);
}

void REdge::freeList(REdge* head) {
    // A block goes after the walk has left every entry of it.
    REdge* blocks = nullptr;
    while (head) {
        REdge* next = head->next;
        if (head->storage == kAlone) {
            delete head;
        } else if (head->storage == kBlockStart) {
            head->rowNext = blocks;
            blocks = head;
        }
        head = next;
    }
    while (blocks) {
        REdge* next = blocks->rowNext;
        delete[] blocks;
        blocks = next;
    }
}

REdge* REdge::compact(REdge* head) {
    size_t count = 0;
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (const REdge* e = head; e; e = e->next) {
        if (e->storage != kAlone) return head;
        top = std::min(top, e->y1);
        bottom = std::max(bottom, e->y1);
        ++count;
    }
    if (count < 2 || count > UINT32_MAX) return head;
    // A raster context files a list's edges under the row each starts on,
    // last edge of the list first, and walks a row's edges when the scan
    // reaches it: the block holds them in that order, by first row and then
    // from the list's end, while the list's links stay as they were (so
    // every walk meets the same edges in the same order). Rows spread far
    // wider than the list is long keep the list's order.
    const int64_t rows = int64_t(bottom) - top + 1;
    std::unique_ptr<uint32_t[]> place(new (std::nothrow) uint32_t[count]);
    std::unique_ptr<REdge*[]> edges(new (std::nothrow) REdge*[count]);
    if (!place || !edges) return head;
    size_t i = 0;
    for (REdge* e = head; e; e = e->next) edges[i++] = e;
    std::unique_ptr<uint32_t[]> rowStart;
    if (rows <= int64_t(count) * 4 + 4096) rowStart.reset(new (std::nothrow) uint32_t[size_t(rows) + 1]());
    if (rowStart) {
        for (i = 0; i < count; ++i) ++rowStart[size_t(edges[i]->y1 - top) + 1];
        for (int64_t r = 1; r <= rows; ++r) rowStart[size_t(r)] += rowStart[size_t(r - 1)];
        for (i = count; i-- > 0;) place[i] = rowStart[size_t(edges[i]->y1 - top)]++;
    } else {
        for (i = 0; i < count; ++i) place[i] = uint32_t(i);
    }
    REdge* block = new (std::nothrow) REdge[count];
    if (!block) return head;
    for (i = 0; i < count; ++i) {
        REdge& to = block[place[i]];
        to = *edges[i];
        to.next = i + 1 < count ? &block[place[i + 1]] : nullptr;
        to.rowNext = nullptr;
        to.storage = kInBlock;
    }
    block[0].storage = kBlockStart;
    REdge* compacted = &block[place[0]];
    freeList(head);
    return compacted;
}

} // namespace player
