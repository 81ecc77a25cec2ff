#include "player/display/SObject.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "gc/GCBlockHeader.h"
#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"
#include "player/display/ChildArray.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayTimeline.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/TextGlyphRenderer.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/render/soft/raster/RColor.h"

namespace player {

namespace {
constexpr uint32_t kNodeAllocFlags =
    HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;
constexpr int32_t kNoTimelineVersion = 22;
constexpr int32_t kVideoHiddenAbove = 12;
constexpr uint8_t kVideoHiddenFlag = 0x40;
constexpr uint32_t kRedrawWholeSurfaceFlag = 0x20;
// The links of gone hosts that nodes still hold, kept reachable until the
// last of those nodes is finalized (a heap that ends without finalizing
// leaves them here, not lost).
std::mutex& goneLinksLock() {
    static std::mutex lock;
    return lock;
}
std::vector<DisplayHostLink*>& goneLinks() {
    static auto* links = new std::vector<DisplayHostLink*>;
    return *links;
}
// The timelines that exist, which nodes that outlived theirs ask about.
std::mutex& liveTimelinesLock() {
    static std::mutex lock;
    return lock;
}
// A set of addresses in one open-addressed table (linear probing, a removal
// shifting the entries after it back): content that makes and drops clips
// by the hundred thousand adds and removes one timeline each, and a node of
// its own for each was most of what a timeline cost to make.
class AddressSet {
public:
    void insert(const void* address) {
        // At most half full, so that the runs stay short.
        if ((count_ + 1) * 2 > slots_.size()) grow();
        const size_t mask = slots_.size() - 1;
        size_t at = home(address);
        while (slots_[at] && slots_[at] != address) at = (at + 1) & mask;
        if (!slots_[at]) ++count_;
        slots_[at] = address;
    }
    void erase(const void* address) {
        if (slots_.empty()) return;
        const size_t mask = slots_.size() - 1;
        size_t at = home(address);
        while (slots_[at] != address) {
            if (!slots_[at]) return;
            at = (at + 1) & mask;
        }
        // The entries after the hole that would no longer be found move
        // into it, until an empty slot ends the run.
        size_t hole = at;
        for (size_t next = (hole + 1) & mask; slots_[next]; next = (next + 1) & mask) {
            const size_t wanted = home(slots_[next]);
            if (((next - wanted) & mask) >= ((next - hole) & mask)) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = nullptr;
        --count_;
    }
    bool contains(const void* address) const {
        if (slots_.empty() || !address) return false;
        const size_t mask = slots_.size() - 1;
        for (size_t at = home(address); slots_[at]; at = (at + 1) & mask)
            if (slots_[at] == address) return true;
        return false;
    }

private:
    // The top bits of the address times the golden ratio.
    size_t home(const void* address) const {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(address)) * 0x9E3779B97F4A7C15ull) >>
                      (64 - bits_));
    }
    void grow() {
        bits_ = slots_.empty() ? 6 : bits_ + 1;
        std::vector<const void*> old(size_t(1) << bits_, nullptr);
        old.swap(slots_);
        count_ = 0;
        for (const void* address : old)
            if (address) insert(address);
    }
    std::vector<const void*> slots_;
    size_t count_ = 0;
    int bits_ = 0;
};

AddressSet& liveTimelines() {
    static auto* timelines = new AddressSet;
    return *timelines;
}
} // namespace

// ---- Timelines nodes may outlive

DisplayTimeline::DisplayTimeline() {
    std::lock_guard<std::mutex> hold(liveTimelinesLock());
    liveTimelines().insert(this);
}

DisplayTimeline::~DisplayTimeline() {
    std::lock_guard<std::mutex> hold(liveTimelinesLock());
    liveTimelines().erase(this);
}

bool DisplayTimeline::isLive(const DisplayTimeline* timeline) {
    if (!timeline) return false;
    std::lock_guard<std::mutex> hold(liveTimelinesLock());
    return liveTimelines().contains(timeline);
}

// ---- The host link

DisplayHost::~DisplayHost() {
    if (DisplayHostLink* link = link_) {
        link_ = nullptr;
        link->hostGone();
    }
}

bool DisplayHost::textTakesAdvancedRenderer(SObject* node, const MATRIX& textMatrix,
                                            const MATRIX& lineMatrix) {
    std::unique_ptr<TextGlyphRenderer> renderer(
        createTextGlyphRenderer(node, nullptr, textMatrix, &lineMatrix));
    return renderer && renderer->usesAdvanced();
}

DisplayHostLink* DisplayHost::link() {
    if (!link_) link_ = new DisplayHostLink(this);
    return link_;
}

void DisplayHostLink::hostGone() {
    host_.store(nullptr, std::memory_order_release);
    {
        std::lock_guard<std::mutex> hold(goneLinksLock());
        goneLinks().push_back(this);
    }
    release();
}

void DisplayHostLink::release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    {
        std::lock_guard<std::mutex> hold(goneLinksLock());
        std::vector<DisplayHostLink*>& links = goneLinks();
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    delete this;
}

DisplayHostRef::DisplayHostRef(DisplayHost* host) : link_(host ? host->link() : nullptr) {
    if (link_) link_->retain();
}

DisplayHostRef::~DisplayHostRef() {
    if (link_) link_->release();
}

// ---- The node

SObject::SObject(DisplayHost* host) : host_(host) {
    aux = host ? host->sharedAuxRecord() : 1;
}

SObject* SObject::construct(HXgc::GC* gc, DisplayHost* host) {
    void* memory = gc->allocate(sizeof(SObject), kNodeAllocFlags);
    if (!memory) return nullptr;
    return new (memory) SObject(host);
}

void* SObject::allocateNode(HXgc::GC* gc, size_t size) {
    return gc->allocate(size, kNodeAllocFlags);
}

SObject::~SObject() {
    destroy();
}

HXgc::GC* SObject::collector() const {
    return HXgc::GC::collectorOf(this);
}

bool SObject::gcTrace(HXgc::GC* gc, size_t) {
    gc->tracePointer(scriptObject);
    gc->tracePointer(nextSibling);
    gc->tracePointer(firstChild);
    if (aux > 1) gc->tracePointer(reinterpret_cast<const void*>(aux & ~uintptr_t(7)));
    // The name is a legacy atom (an interned name string), not a script
    // atom: its tags are the legacy layer's.
    traceScriptAtom(gc, ScriptAtom::fromWord(name));
    gc->tracePointer(childArray);
    gc->tracePointer(parent);
    return false;
}

SObjectAuxiliaryData* SObject::makeAuxPrivate() {
    if (hasPrivateAux()) return auxPointer();
    SObjectAuxiliaryData* record = SObjectAuxiliaryData::create(collector());
    if (!record) return nullptr;
    collector()->barrierStore(this, &aux, record);
    return record;
}

uint32_t SObject::invalidate(uint32_t bits, uint8_t* out) {
    const SObjectAuxiliaryData* record = auxRead();
    if (record && record->richEdit) {
        if (!((flags & (kNodeChanged | kTextFieldUpdate)) &&
              contentVersion() < contentversion::kFieldScrollCheck))
            record->richEdit->checkScrollChange(bits, out);
        record->richEdit->updateGlyphCache();
    } else if (out) {
        *out = 0;
    }
    if (renderState) {
        renderState->needsFullRedraw = 1;
        if (renderState->displayList) renderState->displayList->setNeedsCalc();
    }
    flags |= bits;
    propagateChange();
    flags |= bits;
    return flags;
}

void SObject::propagateChange() {
    for (SObject* n = this; n; n = n->parent) {
        if (n->flags & kDescendantChanged) return;
        if (n != this) n->flags |= kDescendantChanged;
        if (!(n->flags & kIsMask)) continue;
        const SObjectAuxiliaryData* record = n->auxRead();
        SObject* masked = record ? record->maskLink : nullptr;
        if (!masked || !masked->usesOwnSurface()) continue;
        masked->flags |= kNodeChanged;
        if (!host_ || (host_->actionsHook() & 0xFFFF) == 0) masked->propagateChange();
    }
}

bool SObject::usesOwnSurface() const {
    const SObjectAuxiliaryData* record = auxRead();
    return record && record->surfaceState && (record->surfaceState->features & kOwnSurfaceFeatures) &&
           record->clipDepth == 0;
}

void SObject::freeCaches() {
    if (edgeReleaser) {
        if (edges) edgeReleaser->releaseEdges(edges);
        if (edgeCopies) edgeReleaser->releaseEdges(edgeCopies);
    }
    edges = nullptr;
    edgeCopies = nullptr;
    if (textEdgeKey) textEdgeKey->valid = false;
    while (colors) {
        RColor* next = colors->next;
        delete colors;
        colors = next;
    }
}

void SObject::freeQuad() {
    if (quadEdges && edgeReleaser) edgeReleaser->releaseEdges(quadEdges);
    quadEdges = nullptr;
    delete quadColor;
    quadColor = nullptr;
}

namespace {
// The buttons whose hit-test state is being released: script may make the
// states reach each other in a ring, which would recurse without end.
thread_local std::vector<const SObject*> releasingHitStates;
} // namespace

void SObject::freeContent() {
    SObject* n = this;
    for (;;) {
        n->freeCaches();
        n->freeQuad();
        if (!n->character) return;
        // In a sweep the script objects, the records (the shared one as
        // well) and the state nodes may be dead already: only the node's
        // own caches go then.
        if (collector()->collecting || collector()->destroying) return;
        const bool contentError = host_ && host_->contentError();
        if (n->kind == kButtonChar && host_ && !contentError) {
            // A hit-test state is no child of its button: it is released
            // with it, or the button's ancestor that it is releases itself.
            SObject* state = n->getScriptObject() ? host_->hitTestStateNode(n->getScriptObject()) : nullptr;
            if (state && state != n &&
                std::find(releasingHitStates.begin(), releasingHitStates.end(), n) ==
                    releasingHitStates.end()) {
                if (!state->isAncestorOrSelf(n)) {
                    releasingHitStates.push_back(n);
                    state->freeContentTree(0);
                    releasingHitStates.pop_back();
                    return;
                }
                n = state;
                continue;
            }
        }
        if (n->kind == kTextLineChar && !contentError) n->releaseTextLineCache();
        if (n->kind == kEditTextChar) {
            const SObjectAuxiliaryData* record = n->auxRead();
            if (record && record->richEdit) record->richEdit->freeLineCaches();
        }
        return;
    }
}

void SObject::freeContentTree(int32_t mode) {
    freeContent();
    const SObjectAuxiliaryData* record = auxRead();
    if (mode == 1 && record && record->surfaceState) record->surfaceState->releaseSurfaces();
    for (SObject* child = firstChild; child; child = child->nextSibling) child->freeContentTree(mode);
}

void SObject::setCharacter(CharacterRecord* record) {
    character = record;
    kind = record ? record->kind : -1;
}

int32_t SObject::contentVersion() const {
    if (!timeline) return kNoTimelineVersion;
    if (!timeline->hasPlayer()) return 0;
    return timeline->contentVersion();
}

DisplayList* SObject::displayList() const {
    return renderState ? renderState->displayList : nullptr;
}

void SObject::setRenderState(RenderStateRecord* state) {
    RenderStateRecord::countedAssign(renderState, state);
}

void* SObject::weakScriptReferent() const {
    return scriptObject ? static_cast<HXgc::GCWeakRef*>(scriptObject)->referent() : nullptr;
}

void SObject::setScriptObject(void* object) {
    if (flags & kWeakScriptObject) {
        scriptObject = nullptr;
        flags &= ~uint32_t(kWeakScriptObject);
    }
    // The node's reference is counted for a QL3 object (a legacy object is
    // not counted): it keeps the object from the next reap of the
    // zero-count table.
    collector()->barrierStoreMixed(this, &scriptObject, object);
}

void SObject::setWeakScriptObject(void* object) {
    setScriptObject(nullptr);
    if (!object) return;
    flags |= kWeakScriptObject;
    collector()->barrierStore(this, &scriptObject, HXgc::GC::weakRefFor(object));
}

void* SObject::createQvm1MovieObject() {
    void* object = host_ ? host_->createLegacyMovieObject(this) : nullptr;
    if (object) setWeakScriptObject(object);
    return object;
}

void SObject::destroy() {
    HXgc::GC* gc = collector();
    // While the collector sweeps, the private record and a mask partner
    // (which link to this node) are dead as well and are left to the sweep.
    // The collector's own destruction sweeps everything that is left, after
    // the player that made the node may have gone: nothing is asked of the
    // host then.
    const bool sweeping = gc->collecting != 0 || gc->destroying != 0;
    DisplayHost* const host = gc->destroying ? nullptr : host_.get();
    // A node kept past its host finds none; the timelines it named went
    // with the host too. A removed node kept for script may outlive the
    // timeline that placed it, which never hears of it.
    if (host_.gone() || !DisplayTimeline::isLive(timeline)) timeline = nullptr;

    // Mask link: the other side forgets this node.
    if (SObjectAuxiliaryData* record = !sweeping && hasPrivateAux() ? auxPointer() : nullptr) {
        if (SObject* m = record->maskLink) {
            if (m->hasPrivateAux()) m->auxPointer()->maskLink = nullptr;
            m->flags &= ~uint32_t(kIsMask);
            if (m->displayList()) m->invalidate(kNodeChanged);
            record->maskLink = nullptr;
        }
    }
    if (!sweeping && host && kind == kVideoChar) host->videoNodeGoing(this);
    freeContent();
    // A texture the GPU keeps for the node's surface goes with it.
    if (SObjectAuxiliaryData* record = !sweeping && hasPrivateAux() ? auxPointer() : nullptr)
        if (record->surfaceState) record->surfaceState->releaseGpuSurface();
    // A list dying in the same sweep may be gone: it is not asked then.
    DisplayList* list = sweeping ? nullptr : displayList();
    const bool isRoot = list && list->rootNode() == this;
    if (!isRoot) {
        if (host && host->draggedNode() == this) host->clearDraggedNode();
        if (SObjectAuxiliaryData* record = !sweeping && hasPrivateAux() ? auxPointer() : nullptr) {
            if (record->richEdit) {
                record->richEdit->setOwner(nullptr);
                record->richEdit = nullptr;
            }
        }
        if (timeline && !timeline->isContentFile() && timeline->rootNode() == this) {
            timeline->setRootNode(nullptr);
            if (host) {
                if (flags & kQvmTimeline)
                    host->purgeFromActionQueues(timeline);
                else
                    host->deleteTimeline(timeline);
            }
            timeline = nullptr;
        }
        // A legacy movie root gives its own content-file player back to
        // the host that owns it, unless script may still reach the movie
        // (a script object, even a weak one, or QVM scripts) or the player
        // is going anyway. Only the movie it roots is given back.
        if ((flags & kMovieRoot) && timeline && timeline->isContentFile() && timeline->rootNode() == this &&
            !timeline->runsQvmScripts() && !scriptObject && host && !host->closing() &&
            !host->contentError()) {
            DisplayTimeline* movie = timeline;
            movie->setRootNode(nullptr);
            timeline = nullptr;
            host->releaseMovieTimeline(movie);
        }
        if (timeline && timeline->rootNode() == this) timeline->setRootNode(nullptr);
        timeline = nullptr;
    }
    if (flags & kPrivateCharacter) {
        if (character) character->releaseContent();
        delete character;
        flags &= ~uint32_t(kPrivateCharacter);
    }
    setCharacter(nullptr);
    name = kUndefinedAtom;
    setRenderState(nullptr);
    if (hasPrivateAux()) {
        SObjectAuxiliaryData* record = auxPointer();
        aux = 0;
        if (!sweeping) {
            record->~SObjectAuxiliaryData();
            gc->free(record);
        }
        aux = host ? host->sharedAuxRecord() : 1;
    }
    // Storing null needs no barrier; a strong script object loses the
    // node's count unless the sweep may have taken it already.
    if (!sweeping && !(flags & kWeakScriptObject) && HXgc::GC::isCountedObject(scriptObject))
        HXgc::RCObject::decrementRef(scriptObject);
    scriptObject = nullptr;
    flags &= ~uint32_t(kWeakScriptObject);
    timeline = nullptr;
    childArray = nullptr;
    firstChild = nullptr;
    parent = nullptr;
    nextSibling = nullptr;
}

namespace {
// How often a subtree has moved; a level found under another count is
// found again. From 1, so that a new node's stamp 0 never holds.
std::atomic<uint64_t> reshapings{1};
} // namespace

void SObject::treeReshaped() {
    reshapings.fetch_add(1, std::memory_order_relaxed);
}

int32_t SObject::nestingDepth() const {
    const uint64_t now = reshapings.load(std::memory_order_relaxed);
    // Up to the first node whose level holds, or to the top.
    const SObject* known = this;
    int32_t steps = 0;
    while (known->nestingStamp_ != now && known->parent) {
        known = known->parent;
        ++steps;
    }
    const int32_t top = known->nestingStamp_ == now ? known->nestingLevel_ : 0;
    // The nodes walked over learn their levels.
    int32_t level = top + steps;
    for (const SObject* n = this;; n = n->parent, --level) {
        n->nestingLevel_ = level;
        n->nestingStamp_ = now;
        if (n == known) break;
    }
    return top + steps;
}

bool SObject::nestsTooDeepUnder(const SObject* under) const {
    const int32_t room = kMaxNestingDepth - (under ? under->nestingDepth() + 1 : 0);
    if (room < 0) return true;
    // The subtree's height, walked without recursion, stopping once it
    // passes the room left.
    int32_t level = 0;
    const SObject* at = this;
    for (;;) {
        if (at->firstChild) {
            if (++level > room) return true;
            at = at->firstChild;
            continue;
        }
        while (at != this && !at->nextSibling) {
            at = at->parent;
            --level;
        }
        if (at == this) return false;
        at = at->nextSibling;
    }
}

void SObject::insertChild(SObject* child) {
    SObject* previous = nullptr;
    SObject* at = firstChild;
    while (at && at->depth < child->depth) {
        previous = at;
        at = at->nextSibling;
    }
    HXgc::GC* gc = collector();
    treeReshaped();
    gc->barrierStore(child, &child->nextSibling, at);
    gc->barrierStore(child, &child->parent, this);
    if (previous)
        gc->barrierStore(previous, &previous->nextSibling, child);
    else
        gc->barrierStore(this, &firstChild, child);
    child->flags &= ~uint32_t(kNoParent);
    markChildArrayStale();
}

void SObject::commandListCleared() {
    invalidate(kNodeChanged);
    freeContent();
    if (usesOwnSurface()) auxRead()->surfaceState->surfaceFlags |= kRedrawWholeSurfaceFlag;
}

void SObject::bindDisplayList(DisplayList* list) {
    for (SObject* child = firstChild; child; child = child->nextSibling) child->bindDisplayList(list);
    bool changed = false;
    const SObjectAuxiliaryData* record = auxRead();
    if (record && record->surfaceState && record->surfaceState->displayList != list) {
        record->surfaceState->displayList = list;
        changed = true;
    }
    if (timeline) {
        DisplayList* previous = timeline->bindDisplayList(list);
        if (changed || previous != list) freeContent();
    }
}

void SObject::createTextEngine() {
    if (!host_) return;
    if (RichEdit* engine = host_->createRichEdit(this)) {
        setRichEdit(engine);
        // The field shows its variable's value or its initial text.
        engine->bindTextVariable();
    }
}

DisplayTimeline* SObject::actionTimeline() const {
    if (contentVersion() < contentversion::kOwnActionTimeline)
        return timeline ? timeline->actionTarget() : nullptr;
    for (const SObject* n = this; n; n = n->parent) {
        if (n->kind == kButtonChar || n->kind == kEditTextChar || !n->timeline) continue;
        if (DisplayTimeline* target = n->timeline->actionTarget()) return target;
    }
    return nullptr;
}

bool SObject::isAncestorOrSelf(const SObject* node) const {
    for (const SObject* n = node; n; n = n->parent)
        if (n == this) return true;
    return false;
}

void SObject::destroyChildren(std::vector<SObject*>* processed) {
    std::vector<SObject*> local;
    std::vector<SObject*>& done = processed ? *processed : local;
    destroyChildrenAfter(done, done.size());
}

void SObject::destroyChildrenAfter(std::vector<SObject*>& done, size_t given) {
    SObject* child = firstChild;
    firstChild = nullptr;
    // A child that script still holds outlives this as a top node: each
    // node the walk takes forgets its level (the levels of the rest of the
    // tree stay). Nodes a caller gave may be left linked below nodes that
    // go, so their levels are all found again.
    if (child && given) treeReshaped();
    while (child) {
        SObject* next = child->nextSibling;
        // The caller's nodes are looked for always; a node this walk has
        // done has no parent any more, so only such a node is looked for
        // among the walk's (a deep chain made that a search of the whole
        // chain for every node).
        const auto walked = done.begin() + std::ptrdiff_t(given);
        const bool skip = std::find(done.begin(), walked, child) != walked ||
                          (child->parent != this && std::find(walked, done.end(), child) != done.end());
        if (!skip) {
            child->destroyChildrenAfter(done, given);
            child->nestingStamp_ = 0;
            child->parent = nullptr;
            child->nextSibling = nullptr;
            child->flags |= kNoParent;
            if (DisplayList* list = displayList()) list->forgetNode(child);
            done.push_back(child);
            // The collector frees the node; its release steps run here once,
            // and its finalizer then finds an empty node.
            child->destroy();
        }
        child = next;
    }
    markChildArrayStale();
}

void SObject::markChildArrayStale() {
    flags |= kChildArrayStale;
    childCount = 0;
    // Every reader rebuilds a stale array first: what it held (removed
    // children among them) is not kept alive meanwhile.
    if (childArray) childArray->clear();
}

SObject* SObject::currentLastChild() const {
    if ((flags & kChildArrayStale) || !childArray || childArray->length() == 0) return nullptr;
    SObject* last = childArray->at(childArray->length() - 1);
    return last->parent == this && !last->nextSibling ? last : nullptr;
}

void SObject::lastChildLinked(SObject* node) {
    const bool current =
        !(flags & kChildArrayStale) && childArray &&
        (childArray->length() == 0 ? firstChild == node
                                   : childArray->at(childArray->length() - 1)->nextSibling == node);
    if (!current || node->nextSibling) {
        rebuildChildArray();
        return;
    }
    childArray->append(node);
    childCount = childArray->length();
}

void SObject::rebuildChildArray() {
    if (!childArray) {
        ChildArray* created = ChildArray::create(collector());
        if (!created) return;
        collector()->barrierStore(this, &childArray, created);
    }
    childArray->clear();
    const bool hideVideo = contentVersion() > kVideoHiddenAbove;
    for (SObject* child = firstChild; child; child = child->nextSibling) {
        // A stage-text host child joins only while its view is shown;
        // otherwise it is skipped and the walk goes on.
        if (host_ && host_->isStageTextHost(child) && !host_->stageTextShown(child)) continue;
        if (hideVideo && child->kind == kVideoChar && child->character &&
            (child->character->flags & kVideoHiddenFlag))
            continue;
        childArray->append(child);
    }
    childCount = childArray->length();
    flags &= ~uint32_t(kChildArrayStale);
}

} // namespace player
