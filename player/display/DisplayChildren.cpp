// The node on its display list (attaching a subtree, its drawn areas, its
// listener counts, whether it may go) and the script operations on child
// lists: insertion, removal and the legacy depth swap.
#include <algorithm>
#include <vector>

#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "player/display/ActionList.h"
#include "player/display/CharacterRecord.h"
#include "player/display/ChildArray.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"

namespace player {

namespace {
constexpr int32_t kCountedReferencesLow = 1;
constexpr int32_t kCountedReferencesHigh = 2;
constexpr uint32_t kDroppedKeyFocusCompat = 0x80;

void storeLink(SObject* owner, SObject** link, SObject* value) {
    HXgc::GC::collectorOf(owner)->barrierStore(owner, link, value);
}

// Links node after previous (at the front when null).
void linkAfter(SObject* parent, SObject* previous, SObject* node) {
    SObject** link = previous ? &previous->nextSibling : &parent->firstChild;
    storeLink(node, &node->nextSibling, *link);
    storeLink(previous ? previous : parent, link, node);
    storeLink(node, &node->parent, parent);
    SObject::treeReshaped();
}

// Links node into container's list in front of the first child whose depth
// is at least depth.
void linkByDepth(SObject* container, SObject* node, int32_t depth) {
    SObject* previous = nullptr;
    for (SObject* at = container->firstChild; at && at->depth < depth; at = at->nextSibling) previous = at;
    linkAfter(container, previous, node);
}

SObject* firstAtLeast(SObject* container, int32_t depth) {
    SObject* at = container->firstChild;
    while (at && at->depth < depth) at = at->nextSibling;
    return at;
}

void dropChildCount(SObject* container) {
    container->flags |= kChildArrayStale;
    if (container->childCount) --container->childCount;
}

// A node whose timeline is its own moves that timeline's depth with it.
void setNodeDepth(SObject* node, int32_t depth) {
    node->depth = depth;
    if (node->timeline && node->timeline->rootNode() == node) node->timeline->setDepth(depth);
}

void sendRemoved(DisplayHost* host, SObject* node, void* object) {
    host->dispatchDisplayEvent(object, "removed", true);
    if (host->isOnStage(object)) host->broadcastDisplayEvent(object, "removedFromStage", node);
}
} // namespace

RenderStateRecord* SObject::surfaceTarget() const {
    // 3D children of a 3D node are projected on their own, into what the
    // node itself draws into.
    if (usesOwnSurface() && auxRead()->surfaceState->surfaceActive && !holds3DChildren() &&
        !surfaceSetAsideInDraw(*this))
        return auxRead()->surfaceState;
    return renderState;
}

void SObject::attachToList() {
    if (parent) setRenderState(parent->surfaceTarget());
    DisplayList* list = displayList();
    const SObjectAuxiliaryData* record = auxRead();
    if (record && record->surfaceState) record->surfaceState->displayList = list;
    if (timeline && timeline->rootNode() == this) timeline->bindDisplayList(list);
    if ((kind == kEditTextChar || kind == kTextLineChar) && list) list->hasTextNodes = 1;
    for (SObject* child = firstChild; child; child = child->nextSibling) child->attachToList();
}

bool SObject::findPreviousChild(SObject* node, SObject*& previous) const {
    previous = nullptr;
    for (SObject* c = firstChild; c; previous = c, c = c->nextSibling)
        if (c == node) return true;
    return false;
}

void SObject::unlinkChildAfter(SObject* previous, SObject* node) {
    storeLink(previous ? previous : this, previous ? &previous->nextSibling : &firstChild, node->nextSibling);
    node->nextSibling = nullptr;
}

bool SObject::renderedThroughSurface() const {
    return usesOwnSurface() && auxRead()->surfaceState->surfaceActive && !surfaceSetAsideInDraw(*this);
}

const SRECT& SObject::drawnArea() const {
    return renderedThroughSurface() ? auxRead()->surfaceState->deviceClipRect : boundsCache;
}

void SObject::invalidateSubtreeArea() {
    if (flags & kDrawn) {
        if (RenderStateRecord* record = treeRecord()) record->addDirtyRect(drawnArea(), true);
        // A surface's area covers its subtree.
        if (renderedThroughSurface()) return;
    }
    for (SObject* child = firstChild; child; child = child->nextSibling) child->invalidateSubtreeArea();
}

void SObject::addContentRegions(std::vector<SRECT>& out, int32_t level, bool& stop) const {
    if (stop) return;
    if (out.size() >= DisplayList::kMaxContentRegions) {
        stop = true;
        return;
    }
    auto contribute = [&out](const SRECT& r) {
        if (!r.isEmpty() && r.xmin <= r.xmax && r.ymin <= r.ymax) out.push_back(r);
    };
    if (usesOwnSurface()) {
        const RenderStateRecord* record = auxRead()->surfaceState;
        if (record->surfaceActive) {
            contribute(record->deviceRect);
            return;
        }
        if (record->features & RenderStateRecord::kScrollRect) {
            contribute(record->targetBounds);
            return;
        }
    }
    if (level >= 1 && !boundsCache.isEmpty() && boundsCache.xmin <= boundsCache.xmax &&
        boundsCache.ymin <= boundsCache.ymax) {
        SRECT grown = boundsCache;
        grown.inflate(sampleFactor());
        out.push_back(grown);
    }
    for (const SObject* child = firstChild; child; child = child->nextSibling)
        if (child->flags & kNodeVisible) child->addContentRegions(out, level + 1, stop);
}

void SObject::countSubtreeListeners(int32_t& first, int32_t& second) const {
    for (const SObject* child = firstChild; child; child = child->nextSibling)
        child->countSubtreeListeners(first, second);
    void* object = getScriptObject();
    if (!object || !host_) return;
    int32_t a = 0, b = 0;
    host_->listenerCounts(object, a, b);
    first += a;
    second += b;
}

bool SObject::canUnloadNow() const {
    if (void* object = getScriptObject()) {
        const int32_t references = host_ ? host_->scriptObjectReferences(object) & 0xFF : 1;
        if (references != kCountedReferencesLow && references != kCountedReferencesHigh) return false;
    }
    if (flags & kKeepNode) return false;
    for (const SObject* child = firstChild; child; child = child->nextSibling)
        if (!child->canUnloadNow()) return false;
    return true;
}

void SObject::reinsertForUnload() {
    depth = -depth - 1;
    if (!parent) return;
    SObject* container = parent;
    linkByDepth(container, this, depth);
    flags &= ~uint32_t(kNoParent);
    container->markChildArrayStale();
}

bool SObject::removeChildrenForUnload() {
    DisplayList* list = displayList();
    bool running = false;
    bool lastStayed = false;
    SObject* kept = nullptr;
    SObject* child = firstChild;
    while (child) {
        SObject* next = child->nextSibling;
        const bool a = child->removeChildrenForUnload();
        if (child->flags & kDrawn)
            if (RenderStateRecord* record = child->treeRecord())
                record->addDirtyRect(child->drawnArea(), true);
        if (list) list->forgetNode(child);
        bool stays;
        if (child->kind == kSpriteChar || child->kind == kMovieRootChar) {
            DisplayTimeline* line = child->timeline;
            if (line && line->isUnloading()) {
                stays = true;
            } else {
                const bool b = line ? line->fireUnloadEvent() : false;
                if (line) {
                    if (list && list->actionList) list->actionList->forgetTimeline(line, b ? 1 : 0);
                    line->markUnloading();
                }
                stays = a || b || running;
                if (!stays) running = false;
            }
        } else if (!a && !running) {
            stays = false;
        } else {
            stays = child->kind == kEditTextChar && a;
            if (!stays) running = true;
        }
        if (stays) {
            kept = child;
        } else {
            SObject** link = kept ? &kept->nextSibling : &firstChild;
            storeLink(kept ? kept : this, link, next);
            child->nextSibling = nullptr;
            child->parent = nullptr;
            SObject::treeReshaped();
            child->flags |= kNoParent;
            child->destroyChildren();
            child->destroy();
        }
        lastStayed = stays;
        child = next;
    }
    setFirstChildCache(firstChild);
    markChildArrayStale();
    return lastStayed || running;
}

void DisplayList::addChild(SObject* node, SObject* container, int32_t index, bool dispatch) {
    if (!node || !container) return;
    DisplayHost* host = node->host();
    DisplayList* oldList = node->displayList();
    const bool hadParent = node->parent != nullptr;
    if (SObject* oldParent = node->parent) {
        const bool moved = oldParent != container;
        void* object = node->getScriptObject();
        if (moved && dispatch && object && host) {
            host->dispatchDisplayEvent(object, "removed", true);
            if (host->contentError()) return;
            if (host->isOnStage(object)) host->broadcastDisplayEvent(object, "removedFromStage", node);
        }
        SObject* previous;
        if (!oldParent->findPreviousChild(node, previous)) {
            if (host) host->setContentError(true);
            return;
        }
        oldParent->unlinkChildAfter(previous, node);
        dropChildCount(oldParent);
        node->invalidateSubtreeArea();
        if (oldList && oldList != container->displayList()) {
            int32_t first = 0, second = 0;
            node->countSubtreeListeners(first, second);
            oldList->listenerTotals[0] -= first;
            oldList->listenerTotals[1] -= second;
        }
        dispatch = dispatch && moved;
    }

    // The insertion point: after the array's entry index - 1 while the
    // array is current, else index steps from the first child.
    SObject* previous = nullptr;
    ChildArray* array = container->childArray;
    if (array && !(container->flags & kChildArrayStale) && index > 0 && index <= array->length() &&
        array->at(index - 1)->parent == container) {
        previous = array->at(index - 1);
    } else {
        for (SObject* at = container->firstChild; index > 0 && at; --index, at = at->nextSibling)
            previous = at;
    }
    const SObjectAuxiliaryData* record = node->auxRead();
    const bool registerMatrix = !node->displayList() && record && record->cacheAsBitmapMatrix &&
                                !record->cacheAsBitmapMatrix->registered;
    linkAfter(container, previous, node);
    node->flags &= ~uint32_t(kNoParent);
    node->depth = kScriptDepth;
    node->attachToList();
    DisplayList* newList = node->displayList();
    if (registerMatrix && newList && host)
        host->registerCacheMatrixObject(node, node->auxRead()->cacheAsBitmapMatrix->registered);
    if (newList && (newList != oldList || !hadParent)) {
        int32_t first = 0, second = 0;
        node->countSubtreeListeners(first, second);
        newList->listenerTotals[0] += first;
        newList->listenerTotals[1] += second;
    }

    node->invalidate(kNodeChanged);
    node->flags |= kScriptTouched | kRestackedOrRecomposed;
    if (!node->nextSibling && array && container->childCount && !(container->flags & kChildArrayStale)) {
        array->append(node);
        container->childCount = array->length();
    } else {
        container->flags |= kChildArrayStale;
        if (container->childCount) ++container->childCount;
    }
    container->propagateChange();
    container->flags |= kDescendantChanged;

    void* object = node->getScriptObject();
    if (!object || !host) return;
    if (host->isShapeObject(object)) node->setTimeline(container->timeline);
    if (!dispatch) return;
    host->dispatchDisplayEvent(object, "added", true);
    if (host->isOnStage(object)) {
        host->reregisterListeners(object, node);
        host->broadcastDisplayEvent(object, "addedToStage", node);
    }
}

void DisplayList::removeChild(SObject* node, bool dispatch) {
    if (!node || !node->parent) return;
    DisplayHost* host = node->host();
    if (node->flags & kScriptRemoval) {
        if (host) host->raiseScriptError(2094);
        return;
    }
    node->flags |= kScriptRemoval;
    struct ClearRemoval {
        SObject* node;
        ~ClearRemoval() { node->flags &= ~uint32_t(kScriptRemoval); }
    } clearRemoval{node};

    void* object = node->getScriptObject();
    if (dispatch && object && host) sendRemoved(host, node, object);
    if (host && host->draggedNode() && node->isAncestorOrSelf(host->draggedNode())) host->rebuildDragPath();

    SObject* parent = node->parent;
    if (!parent) return;
    SObject* previous;
    if (!parent->findPreviousChild(node, previous)) return;
    DisplayList* list = node->displayList();
    node->invalidate(kNodeChanged);
    node->depth = kScriptDepth;
    node->flags |= kScriptTouched;
    parent->unlinkChildAfter(previous, node);
    dropChildCount(parent);
    // The areas the subtree was drawn over, in the records it was drawn
    // into, before it leaves them.
    node->invalidateSubtreeArea();
    if (node->usesOwnSurface()) {
        RenderStateRecord* own = node->auxRead()->surfaceState;
        node->setRenderState(own);
        own->displayList = nullptr;
    } else {
        node->setRenderState(nullptr);
    }
    node->parent = nullptr;
    SObject::treeReshaped();
    node->flags |= kNoParent;
    node->nextSibling = nullptr;
    node->attachToList();
    if (!list) return;
    if (list->focusRectNode && node->isAncestorOrSelf(list->focusRectNode)) {
        list->invalidateFocusRect(node);
        list->focusRect.setEmpty();
        list->focusRectNode = nullptr;
    }
    for (ButtonTracker* tracker : {&list->focusTracker, &list->mouseTracker}) {
        SObject* tracked = tracker->node();
        if (!tracked || !node->isAncestorOrSelf(tracked)) continue;
        tracker->nodeRef = nullptr;
        tracker->parentMarker = ButtonTracker::kNoParent;
        tracker->character = nullptr;
        tracker->depth = 0;
        tracker->ratio = 0;
    }
    int32_t first = 0, second = 0;
    node->countSubtreeListeners(first, second);
    list->listenerTotals[0] -= first;
    list->listenerTotals[1] -= second;
    if (list->keyFocus == node && host && (host->scriptCompatibilityFlags() & kDroppedKeyFocusCompat))
        list->keyFocus = nullptr;
}

void SObject::swapDepths(SObject* containerA, int32_t depthA, SObject* containerB, int32_t depthB) {
    if (!containerA || !containerB || depthA == depthB) return;
    SObject* a = firstAtLeast(containerA, depthA);
    SObject* b = firstAtLeast(containerB, depthB);
    if (a && a->depth == depthA) {
        a->invalidate(kNodeChanged);
        a->flags |= kScriptTouched | kRestackedOrRecomposed;
        if (b && b->depth == depthB) {
            // The two trade places: each is replaced by the other in turn.
            b->invalidate(kNodeChanged);
            b->flags |= kScriptTouched | kRestackedOrRecomposed;
            if (containerA == containerB) {
                std::vector<SObject*> order;
                for (SObject* c = containerA->firstChild; c; c = c->nextSibling) order.push_back(c);
                std::iter_swap(std::find(order.begin(), order.end(), a),
                               std::find(order.begin(), order.end(), b));
                SObject* previous = nullptr;
                for (SObject* c : order) {
                    storeLink(previous ? previous : containerA,
                              previous ? &previous->nextSibling : &containerA->firstChild, c);
                    previous = c;
                }
                storeLink(previous, &previous->nextSibling, nullptr);
            } else {
                SObject *beforeA, *beforeB;
                containerA->findPreviousChild(a, beforeA);
                containerB->findPreviousChild(b, beforeB);
                containerA->unlinkChildAfter(beforeA, a);
                containerB->unlinkChildAfter(beforeB, b);
                linkAfter(containerA, beforeA, b);
                linkAfter(containerB, beforeB, a);
            }
            setNodeDepth(a, depthB);
            setNodeDepth(b, depthA);
        } else {
            setNodeDepth(a, depthB);
            SObject* before;
            containerA->findPreviousChild(a, before);
            containerA->unlinkChildAfter(before, a);
            linkByDepth(containerB, a, depthB);
        }
    }
    containerA->markChildArrayStale();
    containerB->markChildArrayStale();
}

} // namespace player
