// The rewind of a timeline that seeks backwards: its node's children are set
// aside, the replay places a fresh child list, and the merge keeps the old
// nodes that were placed again compatibly (so their script objects and
// state survive), the children script and legacy code added, and the
// focused text field's text.
#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/FilterList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"

namespace player {

namespace {
constexpr int32_t kRebuildStacks = 2;
constexpr int32_t kLegacyDepthLimit = 16383;
constexpr int32_t kRewindVisibleProperty = 7;
constexpr int32_t kRewindFrontVersion = 9;

uint16_t rewindRatio(const SObject* node) {
    const SObjectAuxiliaryData* aux = node->auxRead();
    return aux ? aux->ratio : 0;
}

uint16_t rewindClipDepth(const SObject* node) {
    const SObjectAuxiliaryData* aux = node->auxRead();
    return aux ? aux->clipDepth : 0;
}

uint8_t rewindBlendMode(const SObject* node) {
    const SObjectAuxiliaryData* aux = node->auxRead();
    return aux ? aux->blendMode : 1;
}

ColorTransform rewindColorTransform(const SObject* node) {
    const SObjectAuxiliaryData* aux = node->auxRead();
    return aux ? aux->colorTransform : ColorTransform();
}

int32_t rewindVersion(const SObject* node) {
    return node->character && node->character->content ? node->character->content->contentVersion() : 0;
}

// The new placement changes what the old node shows: matrix, colour
// transform, or the visibility it gave.
bool placementDiffers(const SObject* oldNode, const SObject* newNode) {
    if (!oldNode->matrix.sameBits(newNode->matrix)) return true;
    if (!(rewindColorTransform(oldNode) == rewindColorTransform(newNode))) return true;
    return (newNode->flags & kVisibilityPlaced) &&
           ((oldNode->flags & kNodeVisible) != (newNode->flags & kNodeVisible));
}

bool isTimelineKind(int32_t kind) {
    return kind == kSpriteChar || kind == kMovieRootChar;
}

// The first rule: the same character placed the same way, or a kind whose
// instance carries state of its own.
bool keepsAsSame(const SObject* oldNode, const SObject* newNode) {
    if (oldNode->character != newNode->character || rewindRatio(oldNode) != rewindRatio(newNode) ||
        (oldNode->flags & kPlacedByScript) != (newNode->flags & kPlacedByScript) ||
        rewindClipDepth(oldNode) != rewindClipDepth(newNode))
        return false;
    if (!placementDiffers(oldNode, newNode)) return true;
    const int32_t kind = oldNode->kind;
    if (kind == kSpriteChar) return true;
    return rewindVersion(oldNode) >= 6 &&
           (kind == kButtonChar || kind == kEditTextChar || kind == kVideoChar);
}

// The second rule: two timelines at the same ratio, whatever they show.
bool keepsAsTimeline(const SObject* oldNode, const SObject* newNode) {
    return isTimelineKind(oldNode->kind) && isTimelineKind(newNode->kind) &&
           rewindRatio(oldNode) == rewindRatio(newNode) &&
           (oldNode->flags & kPlacedByScript) == (newNode->flags & kPlacedByScript);
}
} // namespace

void TextFieldSnapshot::capture(DisplayHost* host) {
    SObject* field = host ? host->focusedTextField() : nullptr;
    const SObjectAuxiliaryData* aux = field ? field->auxRead() : nullptr;
    RichEdit* engine = aux ? aux->richEdit : nullptr;
    if (!engine) {
        clear();
        return;
    }
    valid = true;
    text = engine->text();
    depth = field->depth;
    engine->saveState(state, stateFlag);
}

void TextFieldSnapshot::clear() {
    // Every seek of a list clears it, nearly always when it is clear (only
    // a capture fills it, and marks it valid): the fields are reset in
    // place rather than through a new snapshot.
    if (!valid && text.empty()) return;
    valid = false;
    text.clear();
    depth = 0;
    for (int32_t& value : state) value = 0;
    stateFlag = 0;
}

SObject* SObject::pendingParent() const {
    if (DisplayList* list = displayList()) return list->rebuildTop(0);
    DisplayList* main = host() ? host()->mainDisplayList() : nullptr;
    return main ? main->rebuildTop(1) : nullptr;
}

SObject* DisplayList::rebuildTop(int32_t stack) const {
    if (stack < 0 || stack >= kRebuildStacks || placementStacks_[stack].empty()) return nullptr;
    return placementStacks_[stack].back().node;
}

void DisplayList::noteTextPlaced(int32_t stack) {
    if (stack >= 0 && stack < kRebuildStacks && !placementStacks_[stack].empty())
        placementStacks_[stack].back().textPlaced = 1;
}

void DisplayList::beginRebuild(SObject* node, int32_t stack) {
    if (stack < 0 || stack >= kRebuildStacks) return;
    std::vector<RebuildEntry>& entries = placementStacks_[stack];
    if (entries.capacity() < 128) entries.reserve(128);
    RebuildEntry entry;
    entry.node = node;
    if (node) {
        entry.savedChildren = node->firstChild;
        HXgc::GC::collectorOf(node)->barrierStore(node, &node->firstChild, static_cast<SObject*>(nullptr));
        node->markChildArrayStale();
    }
    entries.push_back(entry);
}

void DisplayList::endRebuild(int32_t stack) {
    if (stack < 0 || stack >= kRebuildStacks || placementStacks_[stack].empty()) return;
    RebuildEntry entry = placementStacks_[stack].back();
    if (entry.node) mergeRebuild(entry);
    placementStacks_[stack].pop_back();
}

void DisplayList::mergeRebuild(RebuildEntry& entry) {
    SObject* top = entry.node;
    HXgc::GC* gc = HXgc::GC::collectorOf(top);
    DisplayHost* host = player;
    rebuildRunning_ = 1;
    // P: the link after linkOwner (top's first-child link when null).
    SObject* linkOwner = nullptr;
    auto atP = [&]() { return linkOwner ? linkOwner->nextSibling : top->firstChild; };
    auto movePast = [&]() {
        SObject* child = atP();
        if (host) host->constructNodeObject(child);
        linkOwner = child;
    };
    auto linkAtP = [&](SObject* node) {
        gc->barrierStore(node, &node->nextSibling, atP());
        if (linkOwner)
            gc->barrierStore(linkOwner, &linkOwner->nextSibling, node);
        else
            gc->barrierStore(top, &top->firstChild, node);
        gc->barrierStore(node, &node->parent, top);
        node->flags &= ~uint32_t(kNoParent);
        top->markChildArrayStale();
    };
    // Takes the head of the old chain off it.
    auto takeOld = [&]() {
        SObject* node = entry.savedChildren;
        entry.savedChildren = node->nextSibling;
        node->nextSibling = nullptr;
        return node;
    };
    auto releaseSurfaces = [](SObject* node) {
        if (node->renderedThroughSurface()) {
            const SObjectAuxiliaryData* aux = node->auxRead();
            if (aux && aux->surfaceState) aux->surfaceState->releaseSurfaces();
        }
    };
    // Removes an old node that left the chain, with its unload handling.
    auto removeOld = [&](SObject* node) {
        releaseSurfaces(node);
        SObject* link = node;
        removeNode(&link);
    };

    bool front = true;
    while (entry.savedChildren) {
        SObject* old = entry.savedChildren;
        SObject* current = atP();
        if (old->depth == kScriptDepth && current) {
            if (!front) movePast();
            linkAtP(takeOld());
            front = false;
            continue;
        }
        if (current && current->depth < old->depth) {
            movePast();
            front = false;
            continue;
        }
        if (current && current->depth == old->depth) {
            const bool sameRule = keepsAsSame(old, current);
            if (sameRule || keepsAsTimeline(old, current)) {
                SObject* fresh = current;
                if (placementDiffers(old, fresh) && !(old->flags & kScriptTouched)) {
                    old->invalidate(kNodeChanged);
                    if ((fresh->flags & kVisibilityPlaced) && host)
                        host->setDisplayProperty(old, kRewindVisibleProperty,
                                                 (fresh->flags & kNodeVisible) ? 1.0 : 0.0);
                    old->matrix = fresh->matrix;
                    old->setColorTransform(rewindColorTransform(fresh));
                    old->updateCachedTransformProperties();
                }
                if (sameRule) {
                    if (focusTracker.node() == fresh)
                        setTrackerNode(focusTracker, old);
                    else if (mouseTracker.node() == fresh)
                        setTrackerNode(mouseTracker, old);
                }
                if (!((old->flags & kScriptTouched) && rewindVersion(old) >= 9)) {
                    if (rewindBlendMode(old) != rewindBlendMode(fresh)) {
                        old->setBlendMode(rewindBlendMode(fresh));
                        old->invalidate(kNodeChanged);
                    }
                    const SObjectAuxiliaryData* oldAux = old->auxRead();
                    const SObjectAuxiliaryData* newAux = fresh->auxRead();
                    RenderStateRecord* oldState = oldAux ? oldAux->surfaceState : nullptr;
                    RenderStateRecord* newState = newAux ? newAux->surfaceState : nullptr;
                    if (oldState || newState) {
                        oldState = ensureSurfaceRecord(old);
                        newState = ensureSurfaceRecord(fresh);
                    }
                    if (oldState && newState) {
                        if (oldState->backgroundColor != newState->backgroundColor ||
                            oldState->features != newState->features ||
                            !(oldState->scrollRect == newState->scrollRect)) {
                            uint32_t features = newState->features;
                            if (oldState->projection3D && !newState->projection3D)
                                features |= RenderStateRecord::kThreeD;
                            oldState->features = features;
                            oldState->scrollRect = newState->scrollRect;
                            oldState->backgroundColor = newState->backgroundColor;
                            old->invalidate(kNodeChanged);
                            oldState->needsFullRedraw = 1;
                        }
                        if (!FilterList::equals(oldState->filterList, newState->filterList)) {
                            oldState->filterList.assign(newState->filterList);
                            old->invalidate(kNodeChanged);
                            oldState->needsFullRedraw = 1;
                            oldState->surfaceFlags |= RenderStateRecord::kFiltersChanged;
                        }
                    }
                }
                // The new node goes; the old one takes its place at P.
                suppressUnload_ = 1;
                SObject** link = linkOwner ? &linkOwner->nextSibling : &top->firstChild;
                removeNode(link);
                suppressUnload_ = 0;
                linkAtP(takeOld());
                front = false;
                continue;
            }
            movePast();
            removeOld(takeOld());
            front = false;
            continue;
        }
        // No child at P, or the old child comes before it.
        SObject* node = takeOld();
        if (uint32_t(node->depth) <= uint32_t(kLegacyDepthLimit)) {
            removeOld(node);
            front = host && host->rootContentVersion() > kRewindFrontVersion;
        } else {
            linkAtP(node);
            front = false;
        }
    }
    while (atP()) movePast();

    // The focused field placed again gets back what it showed.
    if (textSnapshot.valid && entry.textPlaced) {
        for (SObject* child = top->firstChild; child; child = child->nextSibling) {
            if (child->depth != textSnapshot.depth || child->kind != kEditTextChar) continue;
            const SObjectAuxiliaryData* aux = child->auxRead();
            if (aux && aux->richEdit)
                aux->richEdit->restoreState(textSnapshot.text, textSnapshot.state, textSnapshot.stateFlag);
            break;
        }
    }
    rebuildRunning_ = 0;
}

} // namespace player
