#include "player/fonts/glyphs/core/StemAlignment.h"

#include <algorithm>
#include <new>
#include <vector>

#include "player/fonts/glyphs/core/CinnabarCore.h"

namespace cinnabar {
namespace {

constexpr Fixed kEighthPixel = 8192;
constexpr Fixed kNeighbourOverlap = 13107; // 0.2 pixel
constexpr Fixed kMaxStemShare = 6553;      // 0.1 of the pixels per em
constexpr int32_t kMaxNeighbours = 4;

enum NodeFlags : uint32_t { kControl = 1, kMovedX = 2, kMovedY = 4 };

struct Node {
    Fixed x, y;   // unmoved
    Fixed nx, ny; // moved
    uint32_t flags;
    int32_t prev, next;
    int32_t contour;
    int32_t record; // the record it came from
};

struct Edge {
    bool direction;
    Fixed extentMin, extentMax; // along the edge
    Fixed posMin, posMax;       // across it
    int32_t a, b;               // nodes
    int32_t group = -1;
};

struct Group {
    bool direction;
    Fixed extentMin, extentMax, posMin, posMax;
    Fixed first; // the first edge's first node across the edge
    std::vector<int32_t> edges;
    int32_t partner = -1; // for a lower (left) group: its upper (right) one
    int32_t back = -1;    // for an upper group: its lower one
};

struct Contour {
    Fixed xMin, xMax, yMin, yMax;
    int64_t area;
    int32_t first = -1, count = 0;
    int32_t parent = -1, root = -1;
    std::vector<int32_t> horizontal, vertical; // edges
    std::vector<int32_t> hGroups, vGroups;
    int32_t closing = -1; // the dropped closing record, if any
};

// A stem (or a stroke line) on its way to a row or column.
struct Stem {
    Fixed lower, width;
    Fixed extentMin, extentMax;
    int32_t target, alternative;
    bool mayMoveDown = false, movable = false, merged = false;
    int32_t lowerGroup = -1;
    int32_t neighbours[kMaxNeighbours];
    int32_t neighbourCount = 0;
};

int32_t rowOf(Fixed v) {
    return v >> 16;
}

bool overlapsBy(const Stem& i, const Stem& j, Fixed by) {
    return int64_t(i.extentMax) - by >= j.extentMin && int64_t(j.extentMax) - by >= i.extentMin;
}

// Neighbours (earlier stems within three rows whose extents overlap, none
// hidden behind a nearer one) and the collision rules that keep stems on
// distinct rows, or merge them onto one.
void resolveCollisions(std::vector<Stem>& stems, bool markMerged) {
    std::sort(stems.begin(), stems.end(), [](const Stem& a, const Stem& b) { return a.lower < b.lower; });
    int32_t n = int32_t(stems.size());
    for (int32_t i = 0; i < n; ++i) {
        Stem& s = stems[size_t(i)];
        for (int32_t j = i - 1; j >= 0 && s.neighbourCount < kMaxNeighbours; --j) {
            const Stem& other = stems[size_t(j)];
            if (s.target - other.target > 3) break;
            if (!overlapsBy(s, other, kNeighbourOverlap)) continue;
            bool hidden = false;
            for (int32_t k = 0; k < s.neighbourCount; ++k)
                hidden |= overlapsBy(other, stems[size_t(s.neighbours[k])], kNeighbourOverlap);
            if (!hidden) s.neighbours[s.neighbourCount++] = j;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        Stem& s = stems[size_t(i)];
        s.movable = true;
        for (int32_t k = 0; k < s.neighbourCount; ++k) {
            Stem& j = stems[size_t(s.neighbours[k])];
            if (s.target != j.target + 1) continue;
            if (j.mayMoveDown) {
                j.target = j.alternative;
                j.mayMoveDown = j.movable = false;
            } else if (j.movable) {
                // j and every movable neighbour of a moved stem, down the chain.
                std::vector<int32_t> chain = {s.neighbours[k]};
                while (!chain.empty()) {
                    Stem& m = stems[size_t(chain.back())];
                    chain.pop_back();
                    if (!m.movable) continue;
                    m.target = m.alternative;
                    m.mayMoveDown = m.movable = false;
                    for (int32_t q = 0; q < m.neighbourCount; ++q)
                        if (stems[size_t(m.neighbours[q])].movable) chain.push_back(m.neighbours[q]);
                }
            } else if (s.target == s.alternative) {
                s.target += 1;
            }
        }
        int32_t highest = -1;
        for (int32_t k = 0; k < s.neighbourCount; ++k) {
            const Stem& j = stems[size_t(s.neighbours[k])];
            if (!j.movable || j.alternative - s.alternative >= -1) s.movable = false;
            if (highest < 0 || j.target > stems[size_t(highest)].target) highest = s.neighbours[k];
        }
        if (highest < 0) {
            s.mayMoveDown = s.alternative < s.target;
        } else if (s.target == stems[size_t(highest)].target + 1) {
            s.target = stems[size_t(highest)].target;
            s.mayMoveDown = s.movable = false;
            if (markMerged) s.merged = true;
        } else {
            s.mayMoveDown = s.alternative < s.target && s.alternative - stems[size_t(highest)].target > 1;
        }
    }
}

struct StemWork {
    std::vector<Node> nodes;
    std::vector<Contour> contours;
    std::vector<Edge> edges;
    std::vector<Group> groups;
};

bool buildNodes(StemWork& w, const StemRecord* records, int32_t count) {
    auto finish = [&](int32_t c) {
        Contour& k = w.contours[size_t(c)];
        if (k.count >= 2) {
            // The closing point repeats the start: drop it and keep its record
            // to write the start's new position back to.
            Node& last = w.nodes[size_t(k.first + k.count - 1)];
            const Node& start = w.nodes[size_t(k.first)];
            if (!(last.flags & kControl) && last.x == start.x && last.y == start.y) {
                k.closing = last.record;
                w.nodes.pop_back();
                --k.count;
            }
        }
        for (int32_t i = 0; i < k.count; ++i) {
            Node& nd = w.nodes[size_t(k.first + i)];
            nd.prev = k.first + (i + k.count - 1) % k.count;
            nd.next = k.first + (i + 1) % k.count;
        }
        k.area = int64_t(k.xMax - k.xMin) * int64_t(k.yMax - k.yMin);
    };
    auto add = [&](Fixed x, Fixed y, uint32_t flags, int32_t record) {
        int32_t c = int32_t(w.contours.size()) - 1;
        Contour& k = w.contours.back();
        w.nodes.push_back({x, y, x, y, flags, -1, -1, c, record});
        if (k.count == 0) k.xMin = k.xMax = x, k.yMin = k.yMax = y;
        k.xMin = std::min(k.xMin, x), k.xMax = std::max(k.xMax, x);
        k.yMin = std::min(k.yMin, y), k.yMax = std::max(k.yMax, y);
        ++k.count;
    };
    for (int32_t i = 0; i < count; ++i) {
        const StemRecord& r = records[i];
        if (r.tag == kPathMove) {
            if (!w.contours.empty()) finish(int32_t(w.contours.size()) - 1);
            w.contours.push_back(Contour{});
            w.contours.back().first = int32_t(w.nodes.size());
            add(r.x, r.y, 0, i);
        } else if (r.tag == kPathLine || r.tag == kPathQuad) {
            if (w.contours.empty()) return false;
            if (r.tag == kPathQuad) add(r.cx, r.cy, kControl, i);
            add(r.x, r.y, 0, i);
        }
    }
    if (w.contours.empty()) return false;
    finish(int32_t(w.contours.size()) - 1);
    // Contours of a single point (a move alone) take no part.
    for (const Contour& k : w.contours)
        if (k.count < 2)
            for (int32_t i = 0; i < k.count; ++i) w.nodes[size_t(k.first + i)].contour = -1;
    w.contours.erase(
        std::remove_if(w.contours.begin(), w.contours.end(), [](const Contour& k) { return k.count < 2; }),
        w.contours.end());
    for (size_t c = 0; c < w.contours.size(); ++c)
        for (int32_t i = 0; i < w.contours[c].count; ++i)
            w.nodes[size_t(w.contours[c].first + i)].contour = int32_t(c);
    return !w.contours.empty();
}

// 1 when the outline's outer contours run clockwise (y up), from the turn at
// its lowest node.
bool orientation(const StemWork& w) {
    int32_t k = -1;
    for (const Contour& c : w.contours)
        for (int32_t i = 0; i < c.count; ++i) {
            int32_t n = c.first + i;
            if (k < 0 || w.nodes[size_t(n)].y < w.nodes[size_t(k)].y) k = n;
        }
    const Node& K = w.nodes[size_t(k)];
    const Node& P = w.nodes[size_t(K.prev)];
    const Node& N = w.nodes[size_t(K.next)];
    int64_t c = fixedMul(P.x - K.x, N.y - K.y) - int64_t(fixedMul(N.x - K.x, P.y - K.y));
    return c > 64 || (c >= -64 && c <= 64 && P.x >= N.x);
}

void nest(StemWork& w) {
    std::vector<int32_t> order(w.contours.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return w.contours[size_t(a)].area < w.contours[size_t(b)].area;
    });
    for (size_t i = 0; i < order.size(); ++i) {
        Contour& c = w.contours[size_t(order[i])];
        for (size_t j = i + 1; j < order.size(); ++j) {
            const Contour& p = w.contours[size_t(order[j])];
            if (p.xMin <= c.xMin && p.xMax >= c.xMax && p.yMin <= c.yMin && p.yMax >= c.yMax) {
                c.parent = order[j];
                break;
            }
        }
    }
    for (size_t i = 0; i < w.contours.size(); ++i) {
        int32_t r = int32_t(i), guard = 0;
        while (w.contours[size_t(r)].parent >= 0 && guard++ < int32_t(w.contours.size()))
            r = w.contours[size_t(r)].parent;
        w.contours[i].root = r;
    }
}

void findEdges(StemWork& w) {
    for (size_t n = 0; n < w.nodes.size(); ++n) {
        const Node& a = w.nodes[n];
        if (a.flags & kControl || a.next < 0 || a.contour < 0) continue;
        const Node& b = w.nodes[size_t(a.next)];
        if (b.flags & kControl) continue;
        int64_t dy = int64_t(b.y) - a.y, dx = int64_t(b.x) - a.x;
        Edge e;
        e.a = int32_t(n), e.b = a.next;
        Contour& root = w.contours[size_t(w.contours[size_t(a.contour)].root)];
        if ((dy > kEighthPixel - 1 || dy < -(kEighthPixel - 1)) && dx < kEighthPixel && dx > -kEighthPixel) {
            e.direction = a.y < b.y;
            e.extentMin = std::min(a.y, b.y), e.extentMax = std::max(a.y, b.y);
            e.posMin = std::min(a.x, b.x), e.posMax = std::max(a.x, b.x);
            root.vertical.push_back(int32_t(w.edges.size()));
            w.edges.push_back(e);
        } else if (dy <= kEighthPixel - 1 && dy >= -(kEighthPixel - 1)) {
            e.direction = a.x < b.x;
            e.extentMin = std::min(a.x, b.x), e.extentMax = std::max(a.x, b.x);
            e.posMin = std::min(a.y, b.y), e.posMax = std::max(a.y, b.y);
            root.horizontal.push_back(int32_t(w.edges.size()));
            w.edges.push_back(e);
        }
    }
}

void groupEdges(StemWork& w, const std::vector<int32_t>& list, bool vertical, std::vector<int32_t>* groups) {
    for (size_t i = 0; i < list.size(); ++i) {
        Edge& e = w.edges[size_t(list[i])];
        if (e.group >= 0) continue;
        const Node& first = w.nodes[size_t(e.a)];
        Group g;
        g.direction = e.direction;
        g.extentMin = e.extentMin, g.extentMax = e.extentMax, g.posMin = e.posMin, g.posMax = e.posMax;
        g.first = vertical ? first.x : first.y;
        int32_t id = int32_t(w.groups.size());
        e.group = id;
        g.edges.push_back(list[i]);
        for (size_t j = i + 1; j < list.size(); ++j) {
            Edge& o = w.edges[size_t(list[j])];
            if (o.group >= 0 || o.direction != e.direction) continue;
            const Node& of = w.nodes[size_t(o.a)];
            int64_t across = int64_t(vertical ? of.x : of.y) - g.first;
            if (across >= kEighthPixel || across <= -kEighthPixel) continue;
            o.group = id;
            g.edges.push_back(list[j]);
            g.extentMin = std::min(g.extentMin, o.extentMin),
            g.extentMax = std::max(g.extentMax, o.extentMax);
            g.posMin = std::min(g.posMin, o.posMin), g.posMax = std::max(g.posMax, o.posMax);
        }
        w.groups.push_back(std::move(g));
        groups->push_back(id);
    }
}

// Pairs each lower (left) group with the nearest qualifying group of the
// other direction above (right of) it.
void pairGroups(StemWork& w, const std::vector<int32_t>& groups, bool lowerDirection, Fixed maxWidth) {
    for (int32_t r : groups) {
        Group& R = w.groups[size_t(r)];
        if (R.direction != lowerDirection) continue;
        int32_t best = -1;
        int64_t bestDistance = 0;
        for (int32_t s : groups) {
            const Group& S = w.groups[size_t(s)];
            if (S.direction == R.direction) continue;
            int64_t d = int64_t(S.first) - R.first;
            if (d <= 0 || d > maxWidth) continue;
            int64_t overlap =
                int64_t(std::min(R.extentMax, S.extentMax)) - std::max(R.extentMin, S.extentMin);
            int64_t longer = std::max(int64_t(R.extentMax) - R.extentMin, int64_t(S.extentMax) - S.extentMin);
            if (overlap * 32 < longer) continue;
            if (best < 0 || d <= bestDistance) best = s, bestDistance = d;
        }
        if (best < 0) continue;
        Group& S = w.groups[size_t(best)];
        if (S.back >= 0) {
            Group& previous = w.groups[size_t(S.back)];
            if (R.first < previous.first) continue;
            previous.partner = -1;
        }
        S.back = r;
        R.partner = best;
    }
}

std::vector<Stem> stemsOf(const StemWork& w, const std::vector<int32_t>& groups) {
    std::vector<Stem> stems;
    for (int32_t g : groups) {
        const Group& lo = w.groups[size_t(g)];
        if (lo.partner < 0) continue;
        const Group& hi = w.groups[size_t(lo.partner)];
        Stem s;
        s.lower = Fixed((int64_t(lo.posMin) + lo.posMax) / 2);
        s.width = Fixed((int64_t(hi.posMin) + hi.posMax) / 2 - s.lower);
        s.extentMin = std::min(lo.extentMin, hi.extentMin);
        s.extentMax = std::max(lo.extentMax, hi.extentMax);
        s.target = rowOf(s.lower);
        s.alternative = (s.lower & 0xFFFF) >= kFixedHalf ? s.target : s.target - 1;
        s.lowerGroup = g;
        stems.push_back(s);
    }
    return stems;
}

void moveStems(StemWork& w, const std::vector<Stem>& stems, bool vertical, Fixed blend,
               std::vector<AlignedStem>* placed) {
    uint32_t moved = vertical ? kMovedX : kMovedY;
    for (const Stem& s : stems) {
        Fixed shift = Fixed(int64_t(s.target) * kFixedOne + kFixedHalf - s.lower);
        Fixed width = std::max(s.width, kFixedHalf);
        if (width < kFixedOne) width = fixedMul(width, kFixedOne - blend) + blend;
        const Group& lo = w.groups[size_t(s.lowerGroup)];
        const Group& hi = w.groups[size_t(lo.partner)];
        bool shared = false;
        auto moveGroup = [&](const Group& g, Fixed by) {
            for (int32_t e : g.edges)
                for (int32_t n : {w.edges[size_t(e)].a, w.edges[size_t(e)].b}) {
                    Node& nd = w.nodes[size_t(n)];
                    if (nd.flags & moved) {
                        // Moved by an earlier stem, or by this one through another edge.
                        Fixed target = fixedAdd(vertical ? nd.x : nd.y, by);
                        if ((vertical ? nd.nx : nd.ny) != target) shared = true;
                        continue;
                    }
                    (vertical ? nd.nx : nd.ny) = fixedAdd(vertical ? nd.x : nd.y, by);
                    nd.flags |= moved;
                }
        };
        moveGroup(lo, shift);
        moveGroup(hi, fixedAdd(shift, width - s.width));
        if (placed) {
            AlignedStem a{vertical, {}, {}, s.width, width, shared};
            auto recordsOf = [&](const Group& g, std::vector<int32_t>* out) {
                for (int32_t e : g.edges)
                    for (int32_t n : {w.edges[size_t(e)].a, w.edges[size_t(e)].b})
                        if (!(w.nodes[size_t(n)].flags & kControl)) out->push_back(w.nodes[size_t(n)].record);
            };
            recordsOf(lo, &a.lowerRecords);
            recordsOf(hi, &a.upperRecords);
            placed->push_back(std::move(a));
        }
    }
}

// Untouched nodes follow the moved ones of their contour along one axis.
void interpolate(StemWork& w, bool vertical) {
    uint32_t moved = vertical ? kMovedX : kMovedY;
    auto old = [&](const Node& n) { return vertical ? n.x : n.y; };
    auto now = [&](Node& n) -> Fixed& { return vertical ? n.nx : n.ny; };
    for (const Contour& c : w.contours) {
        std::vector<int32_t> anchors;
        for (int32_t i = 0; i < c.count; ++i)
            if (w.nodes[size_t(c.first + i)].flags & moved) anchors.push_back(c.first + i);
        if (anchors.size() < 2) continue;
        for (size_t k = 0; k < anchors.size(); ++k) {
            Node& a = w.nodes[size_t(anchors[k])];
            Node& b = w.nodes[size_t(anchors[(k + 1) % anchors.size()])];
            for (int32_t p = a.next; p != anchors[(k + 1) % anchors.size()]; p = w.nodes[size_t(p)].next) {
                Node& n = w.nodes[size_t(p)];
                Fixed shiftA = now(a) - old(a), shiftB = now(b) - old(b);
                if (old(a) == old(b)) {
                    now(n) = fixedAdd(old(n), shiftA);
                    continue;
                }
                double t = double(int64_t(old(n)) - old(a)) / double(int64_t(old(b)) - old(a));
                if (t < 0) {
                    now(n) = fixedAdd(old(n), shiftA);
                } else if (t <= 1.0) {
                    Fixed span = fixedDivStatus(old(n) - old(a), old(b) - old(a), nullptr);
                    now(n) = fixedAdd(now(a), fixedMul(span, now(b) - now(a)));
                } else {
                    now(n) = fixedAdd(old(n), shiftB);
                }
            }
        }
    }
}

} // namespace

int32_t alignStems(StemRecord* records, int32_t count, Fixed pixelsPerEm, std::vector<AlignedStem>* placed) {
    if (!records || count <= 0 || records[0].tag != kPathMove) return 0;
    try {
        StemWork w;
        if (!buildNodes(w, records, count)) return 0;
        bool m = orientation(w);
        nest(w);
        findEdges(w);
        Fixed maxWidth = fixedMul(pixelsPerEm, kMaxStemShare);
        std::vector<int32_t> hGroups, vGroups;
        for (Contour& c : w.contours) {
            if (c.root != int32_t(&c - w.contours.data())) continue;
            size_t hFrom = hGroups.size(), vFrom = vGroups.size();
            groupEdges(w, c.horizontal, false, &hGroups);
            groupEdges(w, c.vertical, true, &vGroups);
            std::vector<int32_t> hs(hGroups.begin() + long(hFrom), hGroups.end());
            std::vector<int32_t> vs(vGroups.begin() + long(vFrom), vGroups.end());
            pairGroups(w, hs, !m, maxWidth);
            pairGroups(w, vs, m, maxWidth);
        }
        std::vector<Stem> horizontal = stemsOf(w, hGroups), vertical = stemsOf(w, vGroups);
        resolveCollisions(horizontal, false);
        resolveCollisions(vertical, false);
        Fixed blend = std::clamp(Fixed((pixelsPerEm >> 4) - 57344), 0, kFixedOne);
        moveStems(w, horizontal, false, blend, placed);
        moveStems(w, vertical, true, blend, placed);
        interpolate(w, false);
        interpolate(w, true);
        // Write back: a control node to its record's control point, a point
        // to its record's end, and the dropped closing record to the start.
        for (const Node& n : w.nodes) {
            if (n.contour < 0 || n.record < 0) continue;
            StemRecord& r = records[n.record];
            if (n.flags & kControl) {
                r.cx = n.nx, r.cy = n.ny;
            } else {
                r.x = n.nx, r.y = n.ny;
            }
        }
        for (const Contour& c : w.contours)
            if (c.closing >= 0) {
                const Node& start = w.nodes[size_t(c.first)];
                records[c.closing].x = start.nx, records[c.closing].y = start.ny;
            }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

namespace {

// The stroke lines of one axis and their snap targets.
struct StrokeLines {
    std::vector<Stem> items;
    void add(Fixed position, Fixed a, Fixed b) {
        Stem s;
        s.lower = position;
        s.width = 0;
        s.extentMin = std::min(a, b), s.extentMax = std::max(a, b);
        s.target = rowOf(fixedAdd(position, kFixedHalf));
        s.alternative = int64_t(s.target) * kFixedOne <= position ? s.target : s.target - 1;
        items.push_back(s);
    }
    // The item that a point within 0.2 pixel across it and inside its extent snaps to.
    const Stem* snap(Fixed across, Fixed along) const {
        for (const Stem& s : items) {
            int64_t d = int64_t(across) - s.lower;
            if (d < kNeighbourOverlap && d > -kNeighbourOverlap && along >= s.extentMin &&
                along <= s.extentMax)
                return &s;
        }
        return nullptr;
    }
    // Between the nearest unmerged items below and above (or the box's sides).
    Fixed interpolate(Fixed v, Fixed lowSide, Fixed highSide) const {
        Fixed g = lowSide, u = lowSide, h = highSide, t = highSide;
        bool below = false, above = false;
        for (const Stem& s : items) {
            if (s.merged) continue;
            Fixed target = Fixed(int64_t(s.target) * kFixedOne);
            if (s.lower <= v && (!below || s.lower >= g)) g = s.lower, u = target, below = true;
            if (s.lower >= v && (!above || s.lower <= h)) h = s.lower, t = target, above = true;
        }
        if (g == h) return u;
        return fixedAdd(u, fixedMul(fixedDivStatus(v - g, h - g, nullptr), t - u));
    }
};

} // namespace

int32_t alignStrokes(StemRecord* records, int32_t count, Fixed* strokeWidth, Fixed x0, Fixed y0, Fixed x1,
                     Fixed y1) {
    if (!records || count <= 0 || !strokeWidth) return 0;
    try {
        StrokeLines rows, columns;
        for (int32_t i = 1; i < count; ++i) {
            const StemRecord& r = records[i];
            const StemRecord& p = records[i - 1];
            if (r.tag != kPathLine) continue;
            if (r.y == p.y) {
                rows.add(r.y, p.x, r.x);
            } else if (r.x == p.x) {
                columns.add(r.x, p.y, r.y);
            }
        }
        resolveCollisions(rows.items, true);
        resolveCollisions(columns.items, true);
        Fixed lowX = std::min(x0, x1), highX = std::max(x0, x1), lowY = std::min(y0, y1),
              highY = std::max(y0, y1);
        auto place = [&](Fixed* x, Fixed* y, bool control) {
            const Stem* row = control ? nullptr : rows.snap(*y, *x);
            const Stem* column = control ? nullptr : columns.snap(*x, *y);
            Fixed nx =
                column ? Fixed(int64_t(column->target) * kFixedOne) : columns.interpolate(*x, lowX, highX);
            Fixed ny = row ? Fixed(int64_t(row->target) * kFixedOne) : rows.interpolate(*y, lowY, highY);
            *x = nx, *y = ny;
        };
        for (int32_t i = 0; i < count; ++i) {
            StemRecord& r = records[i];
            if (r.tag == kPathQuad) place(&r.cx, &r.cy, true);
            place(&r.x, &r.y, false);
        }
        Fixed width = std::max(Fixed((*strokeWidth + 0x7E00) & ~0xFFFF), kFixedOne);
        *strokeWidth = width;
        if (((width >> 16) & 1) == 0) {
            for (int32_t i = 0; i < count; ++i) {
                StemRecord& r = records[i];
                r.x = fixedAdd(r.x, kFixedHalf), r.y = fixedAdd(r.y, kFixedHalf);
                if (r.tag == kPathQuad) r.cx = fixedAdd(r.cx, kFixedHalf), r.cy = fixedAdd(r.cy, kFixedHalf);
            }
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

} // namespace cinnabar
