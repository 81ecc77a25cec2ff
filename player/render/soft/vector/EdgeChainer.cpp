#include "player/render/soft/vector/EdgeChainer.h"

#include <algorithm>
#include <utility>

#include "gc/GC.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"

namespace player {

namespace {

constexpr size_t kMaxElements = 0x3FFFFFFF;
constexpr size_t kHeapFloor = 256;
constexpr size_t kOutputFloor = 16;

// Room for needed elements: at least floor, twice the capacity or needed.
template <typename T>
void reserveFor(std::vector<T>& v, size_t needed, size_t floor) {
    if (needed > kMaxElements) HXgc::GC::abortObjectTooLarge();
    if (needed <= v.capacity()) return;
    v.reserve(std::min(kMaxElements, std::max({floor, 2 * v.capacity(), needed})));
}

template <typename T>
void appendOutput(std::vector<T>& v, const T& value) {
    reserveFor(v, v.size() + 1, kOutputFloor);
    v.push_back(value);
}

void appendPair(std::vector<int32_t>& points, int32_t x, int32_t y) {
    appendOutput(points, x);
    appendOutput(points, y);
}

void turn(EdgeNode& n) {
    std::swap(n.x1, n.x2);
    std::swap(n.y1, n.y2);
}

} // namespace

EdgeChainer::EdgeChainer(const MATRIX& matrix, ReadbackOutput& output) : matrix_(matrix), output_(output) {}

void EdgeChainer::load(const REdge* edges, RColor* fills) {
    size_t count = 0;
    for (const REdge* e = edges; e; e = e->next) ++count;
    if (count > kMaxElements) HXgc::GC::abortObjectTooLarge();
    storage_.assign(count, EdgeNode());
    head_ = nullptr;
    size_t i = 0;
    for (const REdge* e = edges; e; e = e->next, ++i) {
        EdgeNode& n = storage_[i];
        n.x1 = e->x1, n.y1 = e->y1, n.cx = e->cx, n.cy = e->cy, n.x2 = e->x2, n.y2 = e->y2;
        n.straight = e->isStraight;
        n.fill1 = e->fill1;
        n.fill2 = e->fill2;
        n.tag = e->tag;
        n.rule = e->rule;
        n.next = head_;
        head_ = &n;
    }
    for (RColor* f = fills; f; f = f->next) pushFill(f);
}

void EdgeChainer::pushFill(RColor* fill) {
    reserveFor(heap_, heap_.size() + 1, kHeapFloor);
    heap_.push_back(fill);
    size_t i = heap_.size() - 1;
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (heap_[parent]->orderKey < fill->orderKey) break;
        heap_[i] = heap_[parent];
        i = parent;
    }
    heap_[i] = fill;
}

RColor* EdgeChainer::popFill() {
    if (heap_.empty()) return nullptr;
    RColor* root = heap_[0];
    RColor* moving = heap_.back();
    heap_.pop_back();
    const size_t n = heap_.size();
    if (n == 0) return root;
    size_t i = 0;
    for (;;) {
        size_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && heap_[child + 1]->orderKey < heap_[child]->orderKey) ++child;
        if (heap_[child]->orderKey > moving->orderKey) break;
        heap_[i] = heap_[child];
        i = child;
    }
    heap_[i] = moving;
    return root;
}

EdgeNode* EdgeChainer::findNext(RColor* fill, const SPOINT* point, bool forward) {
    EdgeNode** link = &head_;
    while (EdgeNode* n = *link) {
        const bool borders = fill && (n->fill1 == fill || n->fill2 == fill);
        if (!borders && forward && !point && !n->fill1 && !n->fill2) {
            *link = n->next;
            continue;
        }
        if (borders) {
            bool matches = !point, turned = false;
            if (point) {
                const SPOINT at = forward ? SPOINT{n->x1, n->y1} : SPOINT{n->x2, n->y2};
                const SPOINT other = forward ? SPOINT{n->x2, n->y2} : SPOINT{n->x1, n->y1};
                matches = at == *point;
                if (!matches && !nonZero_ && other == *point) matches = turned = true;
            }
            if (matches) {
                // Only a node that is taken is turned: another fill's
                // outline may read it under the winding rule.
                if (turned) turn(*n);
                if (n->fill1 != fill) std::swap(n->fill1, n->fill2);
                return n;
            }
        }
        link = &n->next;
    }
    return nullptr;
}

void EdgeChainer::emitChain(RColor* fill, EdgeNode* node) {
    appendOutput(output_.commands, int32_t(ReadbackOutput::kMove));
    appendPair(output_.points, node->x1, node->y1);
    for (EdgeNode* n = node; n;) {
        if (n->straight) {
            appendOutput(output_.commands, int32_t(ReadbackOutput::kLine));
        } else {
            appendOutput(output_.commands, int32_t(ReadbackOutput::kCurve));
            appendPair(output_.points, n->cx, n->cy);
        }
        appendPair(output_.points, n->x2, n->y2);
        n->fill1 = nullptr;
        // An edge with the fill on both sides is still emitted once.
        if (n->fill2 == fill) n->fill2 = nullptr;
        const SPOINT end{n->x2, n->y2};
        n = findNext(fill, &end, true);
    }
}

void EdgeChainer::run() {
    while (RColor* fill = popFill()) {
        EdgeNode* first = findNext(fill, nullptr, true);
        if (!first) continue;
        appendOutput(output_.fills, fill);
        appendOutput(output_.matrices, matrix_);
        nonZero_ = first->rule == REdge::kRuleWinding ? 1 : 0;
        appendPair(output_.points, ReadbackOutput::kSeparator, ReadbackOutput::kSeparator);
        appendPair(output_.points, nonZero_ ? 2 : 1, first->tag);
        EdgeNode* start = first;
        if (first->tag != 0) {
            // A stroke may begin inside an open chain: walk back to its start,
            // the nodes found marked (their fill taken away) meanwhile.
            std::vector<EdgeNode*> marked{first};
            first->fill1 = nullptr;
            for (size_t steps = 0; steps < storage_.size(); ++steps) {
                const SPOINT at{start->x1, start->y1};
                EdgeNode* back = findNext(fill, &at, false);
                if (!back) break;
                back->fill1 = nullptr;
                marked.push_back(back);
                start = back;
            }
            for (EdgeNode* n : marked) n->fill1 = fill;
        }
        emitChain(fill, start);
        while (EdgeNode* next = findNext(fill, nullptr, true)) emitChain(fill, next);
    }
}

} // namespace player
