// The hit-test walks. Both visit children in list order and keep the last
// hit, so the topmost node wins. The exact walk (hitTestSubtree) answers
// which node's content lies under a point; the interactive walk
// (hitTestTree) answers which node the pointer interacts with: for script
// content the display objects' mouseEnabled, mouseChildren, hitArea and
// hitTestState decide, for legacy content button characters and clips
// that act as buttons. Beside the exact answer the walks feed the touch
// search with the nearest edge end point of every node they test.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/FilterList.h"
#include "player/display/HitWalkReplay.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/Scale9Mapper.h"
#include "player/display/SurfaceProjection.h"
#include "player/display/TouchTargetSearch.h"
#include "player/geometry/CurveSegment.h"
#include "player/geometry/TagReader.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

namespace {

constexpr uint16_t kButtonTagExtended = 34;
constexpr uint8_t kRecordHitTestState = 0x08;
constexpr uint8_t kRecordHasFilters = 0x10;
constexpr uint8_t kRecordHasBlend = 0x20;
constexpr int32_t kButtonFiltersFrom = 8;
constexpr int32_t kOldSpriteMaskVersion = 5;
constexpr uint32_t kSelectable = 0x400;
constexpr uint32_t kHyperlinksOnly = 0x1000;

uint16_t hitClipDepth(const SObject* node) {
    const SObjectAuxiliaryData* record = node->auxRead();
    return record ? record->clipDepth : 0;
}

SObject* hitSiblingBeyond(SObject* node, int32_t depth) {
    SObject* s = node->nextSibling;
    while (s && s->depth <= depth) s = s->nextSibling;
    return s;
}

bool hitRectHolds(const SRECT& r, SPOINT p) {
    return !r.isEmpty() && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

// The distance from p to r along each axis (0 inside its range).
void hitRectGap(const SRECT& r, SPOINT p, int64_t& dx, int64_t& dy) {
    dx = p.x < r.xmin ? int64_t(r.xmin) - p.x : p.x > r.xmax ? int64_t(p.x) - r.xmax : 0;
    dy = p.y < r.ymin ? int64_t(r.ymin) - p.y : p.y > r.ymax ? int64_t(p.y) - r.ymax : 0;
}

bool hitIsTimelineSprite(const SObject* node) {
    return node->timeline && (node->kind == kSpriteChar || node->kind == kMovieRootChar);
}

// A script container with a timeline: a sprite, or the root of a content
// file below the stage (the document class, a loaded file's root), whose own
// drawing makes it the target as a sprite's does.
bool hitIsScriptContainer(const SObject* node) {
    return hitIsTimelineSprite(node) || (node->timeline && node->kind == kTimelineRootChar && node->parent);
}

// The character belongs to a movie of the current script generation.
bool hitCharacterIsQl3(const SObject* node) {
    if (node->character && node->character->content) return node->character->content->usesQl3();
    return (node->flags & kQvmTimeline) != 0;
}

uint32_t hitInteraction(const SObject* node) {
    void* object = node ? node->getScriptObject() : nullptr;
    if (!object || !node->host()) return DisplayHost::kMouseEnabled | DisplayHost::kMouseChildren;
    return node->host()->interactionFlags(object);
}

// The parent and the stage let the node's subtree take the mouse.
bool hitAncestorsAllow(const SObject* node) {
    if (node->parent && !(hitInteraction(node->parent) & DisplayHost::kMouseChildren)) return false;
    DisplayList* list = node->displayList();
    const SObject* root = list ? list->root() : nullptr;
    if (!root || root == node) return true;
    // The stage object, through its node or as the list keeps it.
    void* stage = root->getScriptObject();
    if (!stage) stage = list->stageObject;
    return !stage || !node->host() || (node->host()->interactionFlags(stage) & DisplayHost::kMouseChildren);
}

// Whether the parent's children may take the pointer at all (the parent,
// the stage and not a button parent allow it), found for the first child
// the parent's loop tests and kept while that loop runs: no script runs
// during a walk, so the flags it reads stay as they are. A nested loop
// keeps its own and gives the outer one back.
struct HitChildGate {
    const SObject* parent = nullptr;
    int8_t allows = -1; // -1: not found yet
};
thread_local HitChildGate tHitChildGate;

class HitChildGateScope {
public:
    explicit HitChildGateScope(const SObject* parent) : outer_(tHitChildGate) {
        tHitChildGate = {parent, -1};
    }
    ~HitChildGateScope() { tHitChildGate = outer_; }
    HitChildGateScope(const HitChildGateScope&) = delete;
    HitChildGateScope& operator=(const HitChildGateScope&) = delete;

private:
    HitChildGate outer_;
};

// hitAncestorsAllow(node) && !node->parentIsButton(), through the gate of
// the loop over node's siblings.
bool hitChildAllowed(const SObject* node) {
    HitChildGate& gate = tHitChildGate;
    if (!node->parent || node->parent != gate.parent)
        return hitAncestorsAllow(node) && !node->parentIsButton();
    if (gate.allows < 0) gate.allows = hitAncestorsAllow(node) && !node->parentIsButton() ? 1 : 0;
    return gate.allows != 0;
}

// The draw states of the walks in progress on this thread, one per level
// and reused, each with room for a node's own scale-9 mapper. A walk sets
// only a state's matrix, colour transform and blend depth, so the blend
// levels, the bulk of a state, are cleared once, when a level is first
// reached, instead of for every node tested.
struct HitLevel {
    DrawState state;
    std::optional<Scale9Mapper> mapper;
};
thread_local std::vector<std::unique_ptr<HitLevel>> tHitLevels;
thread_local size_t tHitLevelDepth = 0;

class HitState {
public:
    HitState() {
        if (tHitLevelDepth == tHitLevels.size()) tHitLevels.push_back(std::make_unique<HitLevel>());
        level_ = tHitLevels[tHitLevelDepth++].get();
        level_->state.blendStack.depth = 0;
        level_->state.blendStack.current = 0;
    }
    ~HitState() {
        level_->mapper.reset();
        --tHitLevelDepth;
    }
    HitState(const HitState&) = delete;
    HitState& operator=(const HitState&) = delete;

    DrawState& state() const { return level_->state; }
    std::optional<Scale9Mapper>& mapper() const { return level_->mapper; }

private:
    HitLevel* level_;
};

// The node's state under its parent's: matrix and colour transform
// concatenated, an empty blend stack.
void hitNodeState(const SObject* node, const DrawState& parentState, DrawState& out) {
    const SObjectAuxiliaryData* record = node->auxRead();
    DrawState::combineForHitTest(out, parentState.matrix, &parentState.colorTransform, node->matrix,
                                 record ? &record->colorTransform : nullptr);
}

// Offers the nearest end point (smallest positive squared distance) of the
// node's edges to the probe.
void hitOfferNearestEnd(const REdge* edges, TouchProbe& probe) {
    int64_t best = -1;
    SPOINT at{0, 0};
    for (const REdge* e = edges; e; e = e->next) {
        for (SPOINT p : {SPOINT{e->x1, e->y1}, SPOINT{e->x2, e->y2}}) {
            const int64_t dx = int64_t(p.x) - probe.point.x, dy = int64_t(p.y) - probe.point.y;
            const int64_t d = dx * dx + dy * dy;
            if (d > 0 && (best < 0 || d < best)) {
                best = d;
                at = p;
            }
        }
    }
    if (best > 0) probe.offer(at);
}

// Skips or reads the optional parts of a button record after its matrix;
// false when the record list cannot go on.
bool hitSkipRecordTail(TagReader& reader, uint8_t stateBits, int32_t version, const DisplayHost* host,
                       FilterList* filters) {
    if (version < kButtonFiltersFrom) return true;
    if (stateBits & kRecordHasFilters) {
        const FilterReaders* readers = host ? host->filterReaders() : nullptr;
        if (!readers) return false;
        FilterList scratch;
        if (!(filters ? filters : &scratch)->parse(reader, *readers)) return false;
    }
    if (stateBits & kRecordHasBlend) reader.readU8();
    return !reader.overflow();
}

// Runs a subtree test with a copy of the search and merges the copy back.
struct HitSearchCopy {
    explicit HitSearchCopy(TouchTargetSearch* search) : outer(search) {
        if (search) copy = *search;
    }
    TouchTargetSearch* get() { return outer ? &copy : nullptr; }
    void merge() {
        if (outer) outer->merge(copy);
    }
    TouchTargetSearch* outer;
    TouchTargetSearch copy;
};

// The walk-in-progress counter of the player while a walk runs.
class HitWalkGuard {
public:
    explicit HitWalkGuard(DisplayHost* host) : host_(host), raised_(host && host->enterWalkGuard()) {}
    ~HitWalkGuard() {
        if (raised_) host_->leaveWalkGuard();
    }
    HitWalkGuard(const HitWalkGuard&) = delete;
    HitWalkGuard& operator=(const HitWalkGuard&) = delete;

private:
    DisplayHost* host_;
    bool raised_;
};

} // namespace

HitWalkReplay& hitWalkReplay() {
    thread_local HitWalkReplay replay;
    return replay;
}

// ---- the classification of nodes

bool SObject::parentIsButton() const {
    if (!parent) return false;
    if (parent->character && parent->character->kind == kButtonChar) return true;
    void* object = parent->getScriptObject();
    return object && host_ && host_->isSimpleButton(object);
}

bool SObject::inButtonModeSprite() const {
    DisplayList* list = displayList();
    for (const SObject* n = this; n && !(list && n == list->root()); n = n->parent) {
        if (n->flags & kClipStandIn) break;
        void* object = n->getScriptObject();
        if (object && host_ && host_->spriteButtonMode(object)) return true;
    }
    return false;
}

ScriptAtom SObject::legacyVariable(const char* name) const {
    return host_ ? host_->legacyVariable(const_cast<SObject*>(this), name) : ScriptAtom::undefined();
}

bool SObject::trackAsMenu() const {
    const bool menu = kind == kButtonChar && character && (character->menuFlags & 1);
    return host_ ? host_->legacyFlag(const_cast<SObject*>(this), "trackAsMenu", menu) : menu;
}

// ---- one node's content

bool SObject::hitTestNode(const DrawState& state, const Scale9Mapper* scale9, SPOINT point, TouchProbe* probe,
                          bool buttonOnly) {
    if (kind == kTextLineChar || kind == kEditTextChar) {
        SRECT local;
        if (kind == kEditTextChar) {
            const SObjectAuxiliaryData* record = auxRead();
            if (!record || !record->richEdit || !record->richEdit->fieldBounds(local)) return false;
        } else if (!kindBounds(false, local)) {
            return false;
        }
        MATRIX inverse;
        if (!state.matrix.invert(inverse, state.matrix.floatForm())) return false;
        SPOINT p;
        inverse.transformPoint(point, p);
        if (hitRectHolds(local, p)) return true;
        if (probe && !local.isEmpty()) {
            // The radius in node units on each axis, less half the bounds.
            const double ax = std::hypot(state.matrix.getA(), state.matrix.getB());
            const double ay = std::hypot(state.matrix.getC(), state.matrix.getD());
            const double rx = ax > 0 ? probe->radius / ax : 0, ry = ay > 0 ? probe->radius / ay : 0;
            const double wx = std::max(0.0, rx - (double(local.xmax) - local.xmin) / 2);
            const double wy = std::max(0.0, ry - (double(local.ymax) - local.ymin) / 2);
            int64_t dx, dy;
            hitRectGap(local, p, dx, dy);
            if (double(dx) <= wx && double(dy) <= wy) {
                const SPOINT nearest{std::clamp(p.x, local.xmin, local.xmax),
                                     std::clamp(p.y, local.ymin, local.ymax)};
                SPOINT device;
                state.matrix.transformPoint(nearest, device);
                probe->offer(device);
            }
        }
        return false;
    }
    if (buttonOnly) return actsAsButton() && hitTestMask(state, scale9, point, true, nullptr) != nullptr;
    // boundsCache holds the device bounds the caller computed for state.
    const SRECT& bounds = boundsCache;
    const bool inside = hitRectHolds(bounds, point);
    bool near = false;
    if (!inside && probe && !bounds.isEmpty()) {
        int64_t dx, dy;
        hitRectGap(bounds, point, dx, dy);
        near = dx < probe->radius && dy < probe->radius;
    }
    if (!inside && !near) return false;
    buildEdges(state, scale9, true, false);
    if (host_ && host_->contentError()) return false;
    REdge* list = static_cast<REdge*>(edges);
    if (probe) hitOfferNearestEnd(list, *probe);
    return inside && list && RasterContext::pointInFill(list, colors, point);
}

SObject* SObject::hitTestMask(const DrawState& parentState, const Scale9Mapper* scale9, SPOINT point,
                              bool exact, int32_t* counter) {
    const HitState held;
    DrawState& state = held.state();
    hitNodeState(this, parentState, state);
    int32_t own = 0;
    bool inside;
    if (!counter && (kind == kSpriteChar || kind == kMovieRootChar) &&
        contentVersion() <= kOldSpriteMaskVersion) {
        SRECT saved = boundsCache;
        localBounds(state.matrix, boundsCache);
        inside = hitTestNode(state, scale9, point, nullptr, false);
        boundsCache = saved;
    } else {
        int32_t* count = counter ? counter : &own;
        buildEdges(state, scale9, true, false);
        for (const REdge* e = static_cast<const REdge*>(edges); e; e = e->next) {
            if (!(e->y1 <= point.y && point.y < e->y2)) continue;
            if ((e->fill1 != nullptr) == (e->fill2 != nullptr)) continue;
            SCURVE curve;
            curve.set({e->x1, e->y1}, {e->cx, e->cy}, {e->x2, e->y2});
            curve.isLine = e->isStraight;
            if (curve.crossings(point)) *count += e->direction;
        }
        for (SObject* child = firstChild; child; child = child->nextSibling)
            child->hitTestMask(state, scale9, point, exact, count);
        inside = *count != 0;
        if (counter) return nullptr;
    }
    if (exact) return inside ? this : nullptr;
    return inside ? nextSibling : hitSiblingBeyond(this, hitClipDepth(this));
}

bool RenderStateRecord::hitTestSurface(MATRIX& m, SPOINT& point) const {
    if (!hitRectHolds(targetBounds, point)) return false;
    MATRIX drawn = drawMatrix, out;
    MATRIX::concat(drawn, m, out);
    m = out;
    if (surfaceActive) {
        point.x -= originX;
        point.y -= originY;
    }
    if (!(features & kScrollRect)) return true;
    if (surfaceActive && !m.isOffAxis()) return true;
    bool odd = false;
    for (const REdge* e = scrollClipEdges; e; e = e->next) {
        const int64_t x0 = e->x1, y0 = e->y1, x1 = e->x2, y1 = e->y2;
        if (!(y0 <= point.y && point.y < y1) || y0 == y1) continue;
        if ((x0 >= point.x && x1 >= point.x) || x1 - (x0 - x1) * (y1 - point.y) / (y0 - y1) >= point.x)
            odd = !odd;
    }
    return odd;
}

// ---- the walks

namespace {

// The union of the subtree's device bounds as the last calculation of the
// tree left them, kept for the list's tree generation. It is open when a
// node of the subtree can be hit outside the bounds drawn: buttons (their
// hit-test records or state), text, morph shapes, scale-9 grids, hit
// areas, surfaces and 3D planes.
void hitSubtreeBounds(SObject* node, uint32_t stamp) {
    node->hitBoundsStamp = stamp;
    DisplayHost* host = node->host();
    const SObjectAuxiliaryData* record = node->auxRead();
    bool open = node->kind == kButtonChar || node->kind == kEditTextChar || node->kind == kTextLineChar ||
                node->kind == kMorphShapeChar || node->usesOwnSurface() || node->is3D() ||
                (record && !record->scale9Grid.isEmpty());
    if (!open && host) {
        if (void* object = node->getScriptObject())
            open = host->scriptHitArea(object) != nullptr;
        else if (node->actsAsButton())
            open = host->legacyHitArea(node) != nullptr;
    }
    SRECT bounds = node->boundsCache;
    if (!bounds.isEmpty()) {
        // The room of strokes that do not scale and the anti-aliasing
        // growth, which the drawn bounds leave out.
        SRECT edge, full;
        int32_t half = 0;
        if (node->kindBounds(false, edge) && node->kindBounds(true, full) && !edge.isEmpty() &&
            !full.isEmpty())
            half = std::max({edge.xmin - full.xmin, full.xmax - edge.xmax, edge.ymin - full.ymin,
                             full.ymax - edge.ymax, 0});
        const int32_t factor = node->sampleFactor();
        bounds.inflate(int32_t(int64_t(half) * factor / 20) + factor);
    }
    for (SObject* child = node->firstChild; child && !open; child = child->nextSibling) {
        if (child->hitBoundsStamp != stamp) hitSubtreeBounds(child, stamp);
        if (child->hitBoundsOpen)
            open = true;
        else
            SRECT::unionOf(bounds, bounds, child->hitBounds);
    }
    node->hitBounds = bounds;
    node->hitBoundsOpen = open ? 1 : 0;
}

// True when nothing of the subtree can be hit at point or lies within the
// search's best distance of it. Only trees drawn straight to the stage are
// culled, and only while their bounds are calculated.
// The bounds part of the test, for a closed subtree with calculated bounds.
[[gnu::always_inline]] inline bool hitBoundsCulled(const SRECT& b, SPOINT point,
                                                   const TouchTargetSearch* search) {
    if (b.isEmpty()) return true;
    int64_t dx, dy;
    hitRectGap(b, point, dx, dy);
    // The search takes only points closer than its best so far: a point
    // of the bounds at a whole distance (rounded down) below it, which
    // none is when the gap to the bounds is as long.
    const int64_t r = search && search->enabled() ? search->bestDistance : 0;
    if (r <= 0) return dx > 0 || dy > 0;
    return dx * dx + dy * dy >= r * r;
}

bool hitCulled(SObject* node, SPOINT point, const TouchTargetSearch* search) {
    const RenderStateRecord* target = node->renderState;
    DisplayList* list = target ? target->displayList : nullptr;
    if (!list || list->needsCalc || target != list->stageRecord) return false;
    if (node->hitBoundsStamp != list->treeGeneration) hitSubtreeBounds(node, list->treeGeneration);
    if (node->hitBoundsOpen) return false;
    return hitBoundsCulled(node->hitBounds, point, search);
}

// hitCulled for the children of one node, most of which draw where it
// does: the stage record and its list are found once.
class HitChildCull {
public:
    explicit HitChildCull(const SObject* parent) : target_(parent->renderState) {
        list_ = target_ ? target_->displayList : nullptr;
        if (list_ && list_->stageRecord != target_) list_ = nullptr;
    }
    bool operator()(SObject* child, SPOINT point, const TouchTargetSearch* search) const {
        if (!list_ || child->renderState != target_ || list_->needsCalc ||
            child->hitBoundsStamp != list_->treeGeneration)
            return hitCulled(child, point, search);
        return !child->hitBoundsOpen && hitBoundsCulled(child->hitBounds, point, search);
    }

private:
    const RenderStateRecord* target_;
    DisplayList* list_;
};

// What the walks share: the preparation of a node before it is tested.
// False when the node is missed as a whole.
bool hitPrepare(SObject* node, const DrawState& parentState, const Scale9Mapper* inherited, SPOINT& point,
                bool tree, bool givenState, int32_t& maskMode, DrawState& state,
                std::optional<Scale9Mapper>& ownMapper, const Scale9Mapper*& mapper) {
    DisplayHost* host = node->host();
    if (host && host->actionsHook()) return false;
    if (!(node->flags & kNodeVisible) && !givenState) return false;
    const SObjectAuxiliaryData* record = node->auxRead();
    if (record && record->maskLink && !(node->flags & kIsMask)) {
        SObject* mask = record->maskLink;
        if (node->usesOwnSurface()) mask->freeContentTree(0);
        DrawState maskState;
        mask->parentChainState(maskState, nullptr, false);
        (void)tree;
        if (!mask->hitTestMask(maskState, nullptr, point, true, nullptr)) return false;
    }
    if (node->flags & kIsMask) maskMode = 1;
    hitNodeState(node, parentState, state);
    // Only a grid of the node's own, or one a shape inherits, needs a
    // mapper made for it.
    const bool shape = node->kind == kShapeChar || node->kind == kMorphShapeChar;
    if ((record && !record->scale9Grid.isEmpty()) || (inherited && shape)) {
        ownMapper.emplace();
        mapper = node->buildScale9Mapper(parentState.matrix, *ownMapper, inherited);
    } else {
        mapper = nullptr;
    }
    if (node->renderedThroughSurface()) {
        RenderStateRecord* surface = record->surfaceState;
        if (surface->projection3D && surface->projection3D->flat()
                ? !surface->projection3D->hitTestPoint(node, state.matrix, point)
                : !surface->hitTestSurface(state.matrix, point))
            return false;
    }
    return true;
}

// The node's own content at point under state (hitPrepare done, the
// node's device bounds in boundsCache): true when hit; the nearest point
// the node offers goes to the search.
bool hitOwnContent(SObject* node, const DrawState& state, const Scale9Mapper* mapper, SPOINT point,
                   TouchTargetSearch* search, int32_t maskMode) {
    TouchProbe probe;
    if (search) probe.init(point, search->radius);
    const bool hit = node->hitTestNode(state, mapper, point, search ? &probe : nullptr, maskMode == 1);
    if (search && probe.found()) search->offer(probe, node);
    return hit;
}

// What the interactive test of a child (hitTestTree) tells its parent's
// exact test of the same subtree, which follows when no child was hit:
// nothing (culled, or missed as a whole), or the outcome of the child's
// own exact test under the same state, mapper, point and mask mode as the
// parent's exact walk would give it: whether it hit, and the search after
// it. A search that went into a subtree keeps only its best offer, the
// first of the smallest distance, which a search of the same or a smaller
// best takes as the walk itself would (merge); so the parent replays the
// records instead of testing each child again. Unknown for any other
// child (one the interactive test passes over, a hit area, legacy nodes).
struct HitChildRecord {
    enum Outcome : uint8_t { kUnknown, kNothing, kExact };
    Outcome outcome = kUnknown;
    bool hit = false;
    TouchTargetSearch search;
};

// The records of the walk in progress on this thread, a stack: a parent's
// children take consecutive entries, a child's own children the ones
// above. The slot is the entry the next hitTestTree call fills.
thread_local std::vector<HitChildRecord> tHitRecords;
thread_local int32_t tHitRecordSlot = -1;

// The records of one parent's children (those not culled), dropped with
// it.
class HitChildRecords {
public:
    HitChildRecords() : base_(tHitRecords.size()) {}
    ~HitChildRecords() { tHitRecords.resize(base_); }
    HitChildRecords(const HitChildRecords&) = delete;
    HitChildRecords& operator=(const HitChildRecords&) = delete;

    int32_t add() {
        tHitRecords.emplace_back();
        return int32_t(tHitRecords.size() - 1);
    }
    bool allKnown() const {
        for (size_t i = base_; i < tHitRecords.size(); i++)
            if (tHitRecords[i].outcome == HitChildRecord::kUnknown) return false;
        return true;
    }
    // The children's outcomes in order after the parent's own: whether any
    // hit, their best offers merged into search.
    bool replay(TouchTargetSearch* search) const {
        bool hit = false;
        for (size_t i = base_; i < tHitRecords.size(); i++) {
            const HitChildRecord& r = tHitRecords[i];
            if (r.outcome != HitChildRecord::kExact) continue;
            hit = hit || r.hit;
            if (search) search->merge(r.search);
        }
        return hit;
    }

private:
    size_t base_;
};

// The record slot a hitTestTree call was given (none at the top of a
// walk, or for a child its parent does not record); it stays unknown
// unless the call says otherwise.
class HitRecordNote {
public:
    HitRecordNote() : slot_(std::exchange(tHitRecordSlot, -1)) {}

    void nothing() const {
        if (slot_ >= 0) tHitRecords[size_t(slot_)].outcome = HitChildRecord::kNothing;
    }
    void exact(bool hit, const TouchTargetSearch* search) const {
        if (slot_ < 0) return;
        HitChildRecord& r = tHitRecords[size_t(slot_)];
        r.outcome = HitChildRecord::kExact;
        r.hit = hit;
        if (search) r.search = *search;
    }

private:
    int32_t slot_;
};

} // namespace

void SObject::hitTestSubtree(SObject*& result, const DrawState& parentState, const Scale9Mapper* scale9,
                             SPOINT point, SPOINT projected, TouchTargetSearch* search, bool givenState,
                             int32_t maskMode, std::vector<void*>* objects) {
    if (!givenState && hitCulled(this, point, search)) return;
    HitWalkGuard guard(host_);
    const HitState held;
    DrawState& state = held.state();
    std::optional<Scale9Mapper>& ownMapper = held.mapper();
    const Scale9Mapper* mapper = nullptr;
    if (!hitPrepare(this, parentState, scale9, point, false, givenState, maskMode, state, ownMapper, mapper))
        return;
    const SRECT saved = boundsCache;
    localBounds(state.matrix, boundsCache);
    if (hitOwnContent(this, state, mapper, point, search, maskMode)) {
        result = this;
        if (objects)
            if (void* object = getScriptObject()) objects->push_back(object);
    }
    const HitChildCull culled(this);
    bool brackets = false;
    for (SObject* child = firstChild; child;) {
        if (hitClipDepth(child)) {
            brackets = true;
            child = child->hitTestMask(state, mapper, point, false, nullptr);
        } else {
            if (!culled(child, point, search))
                child->hitTestSubtree(result, state, mapper, point, projected, search, false, maskMode,
                                      objects);
            child = child->nextSibling;
        }
    }
    for (SObject* child = brackets ? firstChild : nullptr; child;) {
        if (!hitClipDepth(child)) {
            child = child->nextSibling;
            continue;
        }
        child->hitTestSubtree(result, state, mapper, point, projected, search, false, 1, objects);
        child = hitSiblingBeyond(child, hitClipDepth(child));
    }
    boundsCache = saved;
}

SObject* SObject::hitTestShapes(SPOINT stagePoint, std::vector<void*>* objects) {
    DisplayList* list = displayList();
    if (!list || !list->root()) return nullptr;
    list->calcForHitTest();
    SPOINT point;
    list->rootState.matrix.transformPoint(stagePoint, point);
    // Above the root there is the stage matrix only.
    DrawState parentState;
    if (this == list->root())
        parentState = list->rootState;
    else if (!parentChainState(parentState, &point, false))
        return nullptr;
    SObject* result = nullptr;
    hitTestSubtree(result, parentState, nullptr, point, point, nullptr, false, 0, objects);
    return result;
}

namespace {

// The children of node in the interactive walk: clip brackets decide
// which siblings are tested, then the bracket masks themselves are tested
// for button-like clips. With records, each child tested outside a bracket
// leaves one; true when every child did and none is a bracket, so that the
// records stand for the exact walk of the children.
bool hitTreeChildren(SObject* node, SObject*& result, const DrawState& state, const Scale9Mapper* mapper,
                     SPOINT point, SPOINT projected, TouchTargetSearch* search, int32_t maskMode,
                     bool anySprite, HitChildRecords* records = nullptr) {
    const HitChildCull culled(node);
    const HitChildGateScope gate(node);
    bool brackets = false;
    for (SObject* child = node->firstChild; child;) {
        if (hitClipDepth(child)) {
            brackets = true;
            child = child->hitTestMask(state, mapper, point, false, nullptr);
        } else {
            // A culled child would return at once, leaving no trace: it
            // needs no call and no record.
            if (!culled(child, point, search)) {
                tHitRecordSlot = records ? records->add() : -1;
                child->hitTestTree(result, state, mapper, point, projected, search, maskMode, anySprite);
                tHitRecordSlot = -1;
            }
            child = child->nextSibling;
        }
    }
    for (SObject* child = brackets ? node->firstChild : nullptr; child;) {
        if (!hitClipDepth(child)) {
            child = child->nextSibling;
            continue;
        }
        child->hitTestTree(result, state, mapper, point, projected, search, 1, anySprite);
        child = hitSiblingBeyond(child, hitClipDepth(child));
    }
    return records && !brackets && records->allKnown();
}

// The state a hit area is tested under: its own parent chain.
void hitAreaState(const SObject* area, DrawState& out) {
    if (!area->parentChainState(out, nullptr, false)) {
        out.matrix.setIdentity(area->host() && area->host()->usesFloatMatrices());
        out.colorTransform.setIdentity();
    }
}

// A hyperlink of node's field lies under point (samples).
bool hitHyperlinkAt(const SObject* node, const DrawState& state, SPOINT point) {
    const SObjectAuxiliaryData* record = node->auxRead();
    RichEdit* engine = record ? record->richEdit : nullptr;
    if (!engine) return false;
    MATRIX inverse;
    if (!state.matrix.invert(inverse, state.matrix.floatForm())) return false;
    SPOINT local;
    inverse.transformPoint(point, local);
    return engine->hyperlinkAt(SPOINT{local.x / 20, local.y / 20});
}

} // namespace

void SObject::hitTestTree(SObject*& result, const DrawState& parentState, const Scale9Mapper* scale9,
                          SPOINT point, SPOINT projected, TouchTargetSearch* search, int32_t maskMode,
                          bool anySprite) {
    HitRecordNote note;
    if (hitCulled(this, point, search)) {
        note.nothing();
        return;
    }
    // A plain leaf of legacy content (a shape, a bitmap, static text) is
    // never the interactive answer and offers nothing to the search.
    if (!firstChild && !scriptObject && kind != kButtonChar && kind != kEditTextChar &&
        kind != kTextLineChar && !hitIsTimelineSprite(this) && !hitCharacterIsQl3(this))
        return;
    HitWalkGuard guard(host_);
    const HitState held;
    DrawState& state = held.state();
    std::optional<Scale9Mapper>& ownMapper = held.mapper();
    const Scale9Mapper* mapper = nullptr;
    // The point in the parent's space: hitPrepare carries point into the
    // space of a surface or a 3D plane, where the children are tested; the
    // node's own test starts again from its parent's.
    const SPOINT parentPoint = point;
    if (!hitPrepare(this, parentState, scale9, point, true, false, maskMode, state, ownMapper, mapper)) {
        note.nothing();
        return;
    }
    void* object = getScriptObject();
    const bool ql3 = hitCharacterIsQl3(this);

    // 1. Text fields: hyperlinks and selectable text take the pointer.
    RichEdit* imageCheck = nullptr;
    SObject* beforeChildren = result;
    if (kind == kEditTextChar) {
        const SObjectAuxiliaryData* record = auxRead();
        RichEdit* engine = record ? record->richEdit : nullptr;
        bool legacyTest = !ql3;
        if (ql3) {
            if (!(hitInteraction(this) & DisplayHost::kMouseEnabled) || !hitAncestorsAllow(this)) return;
            if (engine && (engine->selectionFlags() & (kSelectable | kHyperlinksOnly)) ==
                              (kSelectable | kHyperlinksOnly)) {
                if (hitHyperlinkAt(this, state, point)) result = this;
                return;
            }
            if (parentIsButton()) return;
            legacyTest = true;
        }
        if (legacyTest) {
            bool done = false;
            if (!ql3 && (!engine || (engine->selectionFlags() & kHyperlinksOnly)) &&
                hitHyperlinkAt(this, state, point)) {
                result = this;
                done = true;
            }
            MATRIX inverse;
            SRECT local;
            if (!done && state.matrix.invert(inverse, state.matrix.floatForm()) && kindBounds(false, local)) {
                SPOINT p;
                inverse.transformPoint(point, p);
                if (hitRectHolds(local, p)) {
                    result = this;
                    if (engine && engine->hasEmbeddedImages()) {
                        engine->imageCheckPending = 1;
                        imageCheck = engine;
                        beforeChildren = result;
                    } else {
                        done = true;
                    }
                }
            }
            if (done) return;
        }
    }

    // 2. Script content. A sprite that script made has no timeline but is
    // a container all the same.
    if (object || ql3) {
        if (!hitIsScriptContainer(this) && !(object && kind == kSpriteChar)) {
            if (kind == kTextLineChar) {
                HitSearchCopy sub(search);
                SObject* hit = nullptr;
                hitTestSubtree(hit, parentState, scale9, parentPoint, projected, sub.get(), false, maskMode);
                if (hit) result = this;
                sub.merge();
            }
        } else {
            if (!hitChildAllowed(this)) return;
            const uint32_t own = hitInteraction(this);
            SObject* childHit = nullptr;
            HitChildRecords records;
            bool recorded = false;
            if (own & DisplayHost::kMouseChildren) {
                HitSearchCopy sub(search);
                recorded = hitTreeChildren(this, childHit, state, mapper, point, projected, sub.get(),
                                           maskMode, anySprite, &records);
                if (childHit) {
                    result = childHit;
                    if (search) *search = sub.copy;
                }
            }
            if (!childHit && (!object || ((own & DisplayHost::kMouseEnabled) && kind != kMovieRootChar))) {
                SObject* area = object && host_ ? host_->scriptHitArea(object) : nullptr;
                HitSearchCopy sub(search);
                const SObject* before = search ? search->node : nullptr;
                bool hit = false;
                if (area) {
                    DrawState areaParent;
                    hitAreaState(area, areaParent);
                    SObject* areaHit = nullptr;
                    area->hitTestSubtree(areaHit, areaParent, nullptr, parentPoint, projected, sub.get(),
                                         false, maskMode);
                    hit = areaHit != nullptr;
                } else {
                    if (recorded && hitWalkReplay().enabled) {
                        hitWalkReplay().replays++;
                        // The exact test of this subtree: the node's own content
                        // as hitTestSubtree tests it (the state, mapper and point
                        // are those it would prepare), then the children's records.
                        const SRECT saved = boundsCache;
                        localBounds(state.matrix, boundsCache);
                        hit = hitOwnContent(this, state, mapper, point, sub.get(), maskMode);
                        hit = records.replay(sub.get()) || hit;
                        boundsCache = saved;
                    } else {
                        SObject* exactHit = nullptr;
                        hitTestSubtree(exactHit, parentState, scale9, parentPoint, projected, sub.get(),
                                       false, maskMode);
                        hit = exactHit != nullptr;
                    }
                    note.exact(hit, sub.get());
                }
                if (hit) result = this;
                sub.merge();
                if (search && search->node != before && !search->owner) search->owner = this;
            }
            return;
        }
    } else if (anySprite && hitIsTimelineSprite(this)) {
        // 3. Legacy clips.
        SObject* childHit = nullptr;
        hitTreeChildren(this, childHit, state, mapper, point, projected, search, maskMode, anySprite);
        if (childHit) result = childHit;
        if (!childHit || childHit->kind == kSpriteChar) {
            HitSearchCopy sub(search);
            SObject* hit = nullptr;
            hitTestSubtree(hit, parentState, scale9, parentPoint, projected, sub.get(), false, maskMode);
            if (hit) result = this;
            sub.merge();
        }
        return;
    } else if (actsAsButton()) {
        SObject* area = host_ ? host_->legacyHitArea(this) : nullptr;
        HitSearchCopy sub(search);
        SObject* hit = nullptr;
        if (area) {
            DrawState areaParent;
            hitAreaState(area, areaParent);
            area->hitTestSubtree(hit, areaParent, nullptr, parentPoint, projected, sub.get(), false,
                                 maskMode);
        } else {
            hitTestSubtree(hit, parentState, scale9, parentPoint, projected, sub.get(), false, maskMode);
        }
        if (hit) result = this;
        sub.merge();
        return;
    }

    // 4. Button characters.
    if (kind == kButtonChar) {
        if (object) {
            SObject* hitState = host_ ? host_->hitTestStateNode(object) : nullptr;
            if (hitState && (hitInteraction(this) & DisplayHost::kMouseEnabled) && hitAncestorsAllow(this)) {
                const SRECT saved = hitState->boundsCache;
                DrawState hitStateState;
                hitNodeState(hitState, state, hitStateState);
                hitState->localBounds(hitStateState.matrix, hitState->boundsCache);
                hitState->freeContent();
                hitState->invalidate(kNodeChanged);
                HitSearchCopy sub(search);
                SObject* hit = nullptr;
                hitState->hitTestSubtree(hit, state, mapper, point, projected, sub.get(), true, maskMode);
                if (hit) result = this;
                sub.merge();
                hitState->boundsCache = saved;
            }
        } else if (character && character->data && character->dataLength > 0 &&
                   character->dataLength != CharacterRecord::kNoLength) {
            const bool extended = character->definitionCode == kButtonTagExtended;
            const int32_t version = contentVersion();
            TagReader reader;
            reader.attach(static_cast<const uint8_t*>(character->data), 0, character->dataLength);
            if (extended) reader.readU16();
            while (!reader.overflow()) {
                const uint8_t bits = reader.readU8();
                if (!bits || reader.overflow()) break;
                const uint16_t id = reader.readU16();
                const uint16_t recordDepth = reader.readU16();
                MATRIX m;
                reader.readMatrix(m);
                if (extended) {
                    ColorTransform unused;
                    reader.readColorTransform(unused, true);
                }
                if (!hitSkipRecordTail(reader, bits, version, host_, nullptr) || reader.overflow()) break;
                if (!(bits & kRecordHitTestState) || !character->content) continue;
                CharacterRecord* shown = character->content->findCharacter(id);
                if (!shown) continue;
                SObject* temp = SObject::construct(collector(), host_);
                if (!temp) break;
                temp->setRenderState(renderState);
                temp->character = shown;
                temp->kind = shown->kind;
                temp->depth = int32_t(uint16_t(depth + recordDepth));
                temp->matrix = m;
                temp->timeline = shown->kind == kEditTextChar ? timeline : nullptr;
                if (shown->kind == kEditTextChar) temp->createTextEngine();
                DrawState tempState;
                hitNodeState(temp, state, tempState);
                temp->localBounds(tempState.matrix, temp->boundsCache);
                TouchProbe probe;
                if (search) probe.init(point, search->radius);
                const bool hit =
                    temp->hitTestNode(tempState, mapper, point, search ? &probe : nullptr, false);
                if (search && probe.found()) search->offer(probe, this);
                temp->timeline = nullptr;
                temp->destroy();
                if (hit) {
                    result = this;
                    break;
                }
            }
        }
    }

    // 5. Children.
    hitTreeChildren(this, result, state, mapper, point, projected, search, maskMode, anySprite);
    if (imageCheck) {
        imageCheck->imageCheckPending = 0;
        if (result && result != beforeChildren && result->kind != kButtonChar && !result->actsAsButton() &&
            hitHyperlinkAt(this, state, point))
            result = beforeChildren;
    }
}

} // namespace player
