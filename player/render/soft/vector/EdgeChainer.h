// The rasterizer's edges of one node chained back into outlines: for each
// fill in drawing order, the edges that border it joined end to start into
// subpaths, written into flat output lists (one group per fill).
#pragma once

#include <cstdint>
#include <vector>

#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"

namespace player {

class RColor;
struct REdge;

// What the readback returns: per group its fill and matrix, and its
// commands (1 move, 2 line, 3 curve) with their points (x, y pairs in
// twips). Each group's points start with the separator pair and the pair
// (winding, tag): winding 2 under the winding rule, else 1; tag 0 for fills,
// the stroke width for centre-line strokes.
struct ReadbackOutput {
    static constexpr int32_t kSeparator = 0x7FFFFFF;
    static constexpr int32_t kMove = 1;
    static constexpr int32_t kLine = 2;
    static constexpr int32_t kCurve = 3;

    std::vector<RColor*> fills;
    std::vector<MATRIX> matrices;
    std::vector<int32_t> commands;
    std::vector<int32_t> points;
};

struct EdgeNode {
    EdgeNode* next = nullptr;
    int32_t x1 = 0, y1 = 0, cx = 0, cy = 0, x2 = 0, y2 = 0;
    uint8_t straight = 0;
    // Null once consumed for that fill.
    RColor* fill1 = nullptr;
    RColor* fill2 = nullptr;
    int32_t tag = 0;
    uint8_t rule = 0;
};

class EdgeChainer {
public:
    EdgeChainer(const MATRIX& matrix, ReadbackOutput& output);
    EdgeChainer(const EdgeChainer&) = delete;
    EdgeChainer& operator=(const EdgeChainer&) = delete;

    // Copies the edges (the list holds the last-added first; the copies end
    // up in the order they were added) and queues every fill of the list.
    void load(const REdge* edges, RColor* fills);
    // Chains the outlines of every queued fill, smallest order first.
    void run();
    // The first node in list order that borders fill and, given a point,
    // starts at it (forward) or ends at it (backward); under the even-odd
    // rule a node the other way round matches too and is turned. On return
    // fill1 is fill. A forward search without a point unlinks the consumed
    // nodes it passes.
    EdgeNode* findNext(RColor* fill, const SPOINT* point, bool forward);
    void pushFill(RColor* fill);
    // Null when no fill is queued.
    RColor* popFill();

    EdgeNode* head() const { return head_; }

private:
    void emitChain(RColor* fill, EdgeNode* node);

    MATRIX matrix_;
    ReadbackOutput& output_;
    uint8_t nonZero_ = 0;
    std::vector<EdgeNode> storage_;
    EdgeNode* head_ = nullptr;
    std::vector<RColor*> heap_;
};

} // namespace player
