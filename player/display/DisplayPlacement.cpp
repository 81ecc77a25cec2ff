// Placement of nodes by depth from placement records, moves of placed
// nodes, removal by depth and what happens to a node that leaves its
// container while script or unload handlers may still need it.
#include <climits>

#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "player/display/ActionList.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/FilterList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/ContentVersions.h"

namespace player {

namespace {
constexpr int32_t kFirstRefusingVersion = 6;
constexpr uint8_t kPrivateCharacterBit = 0x1;
constexpr uint8_t kSpriteSurfaceFlags = 0x1E;
constexpr uint32_t kFeatureCacheAsBitmap = 0x2;
constexpr uint32_t kFeatureOpaqueBackground = 0x4;
constexpr int32_t kVisibleProperty = 7;
constexpr int32_t kSurfaceRulesAbove = 10;
constexpr int32_t kDetachHookAbove = 9;

int32_t characterVersion(const CharacterRecord* character) {
    return character && character->content ? character->content->contentVersion() : 0;
}

bool characterUsesQl3(const CharacterRecord* character) {
    return character && character->content && character->content->usesQl3();
}

bool nodeUsesQl3(const SObject* node) {
    if (node->character && node->character->content) return node->character->content->usesQl3();
    return (node->flags & kQvmTimeline) != 0;
}

// The cache-as-bitmap and opaque-background features of a record, for
// placements and moves alike.
void applySurfaceFeatures(SObject* node, const PlacementRecord& record, int32_t rootVersion) {
    if (record.flags & PlacementRecord::kHasCacheAsBitmap) {
        if (RenderStateRecord* state = DisplayList::ensureSurfaceRecord(node)) {
            if (record.cacheAsBitmap)
                state->features |= kFeatureCacheAsBitmap;
            else
                state->features &= ~kFeatureCacheAsBitmap;
        }
    }
    if ((record.flags & PlacementRecord::kHasBackground) && rootVersion > kSurfaceRulesAbove) {
        if (RenderStateRecord* state = DisplayList::ensureSurfaceRecord(node)) {
            if (record.backgroundColor >> 24) {
                state->features |= kFeatureOpaqueBackground;
                state->backgroundColor = record.backgroundColor | 0xFF000000u;
            } else {
                state->features &= ~kFeatureOpaqueBackground;
            }
        }
    }
}

// Filters of a placement (combining with other features above combineAbove)
// or of a move, which also takes filters away.
void applyFilters(SObject* node, const PlacementRecord& record, int32_t rootVersion, int32_t combineAbove,
                  bool move) {
    if (!(record.flags & PlacementRecord::kHasFilters)) return;
    if (!record.filters && !move) return;
    RenderStateRecord* state = DisplayList::ensureSurfaceRecord(node);
    if (!state) return;
    state->features = rootVersion > combineAbove ? state->features | RenderStateRecord::kFilters
                                                 : RenderStateRecord::kFilters;
    if (!record.filters) {
        if (!state->filterList.count) return;
        state->filterList.deleteAll();
    } else {
        if (move && FilterList::equals(state->filterList, *record.filters)) return;
        state->filterList.assign(*record.filters);
    }
    state->surfaceFlags |= RenderStateRecord::kFiltersChanged;
}

void applyVisible(SObject* node, const PlacementRecord& record, int32_t rootVersion) {
    if (!(record.flags & PlacementRecord::kHasVisible) || rootVersion <= kSurfaceRulesAbove) return;
    if (DisplayHost* host = node->host())
        host->setDisplayProperty(node, kVisibleProperty, record.visible ? 1.0 : 0.0);
    node->flags |= kVisibilityPlaced;
}

bool needsInstanceName(const SObject* node) {
    const int32_t kind = node->kind;
    if (characterUsesQl3(node->character)) return true;
    if (kind == kButtonChar || kind == kSpriteChar || kind == kMovieRootChar) return true;
    return kind == kEditTextChar && characterVersion(node->character) >= kFirstRefusingVersion;
}

// The content file a new timeline searches for names: for a character of
// a file of version 6 or more loaded into a display-list loader, the file
// owning the nearest ancestor's timeline that was not itself loaded so.
DisplayTimeline* searchLinkFor(const SObject* parent, const CharacterRecord* character) {
    if (!parent || !character->content || !character->content->loadedIntoLoader() ||
        characterVersion(character) < kFirstRefusingVersion)
        return nullptr;
    for (const SObject* n = parent; n; n = n->parent) {
        DisplayTimeline* file = n->timeline ? n->timeline->ownerFile() : nullptr;
        if (!file) return nullptr;
        if (!file->loadedIntoLoader()) return file;
    }
    return nullptr;
}

void storeName(SObject* node, uintptr_t atom) {
    HXgc::GC::collectorOf(node)->barrierStoreAtom(node, &node->name, atom);
}
} // namespace

RenderStateRecord* DisplayList::ensureSurfaceRecord(SObject* node) {
    if (DisplayHost* host = node->host()) host->setSurfacesPresent();
    const SObjectAuxiliaryData* record = node->auxRead();
    if (record && record->surfaceState) return record->surfaceState;
    auto* state = new (std::nothrow) RenderStateRecord(node->host(), node->displayList());
    if (!state) return nullptr;
    state->addRef();
    node->setAuxRecord(state);
    state->release();
    record = node->auxRead();
    return record && record->surfaceState == state ? state : nullptr;
}

SObject* DisplayList::placeObject(SObject* parent, const PlacementRecord& record) {
    DisplayHost* host = player;
    // The child the new node goes in front of.
    SObject* previous = nullptr;
    SObject* following = nullptr;
    // Past the last child's depth the new node goes at the end: found
    // without a walk while the child array is current.
    SObject* last = parent ? parent->currentLastChild() : nullptr;
    if (last && last->depth < record.depth) {
        previous = last;
    } else if (parent) {
        int32_t previousDepth = INT32_MIN;
        for (SObject* child = parent->firstChild; child; previous = child, child = child->nextSibling) {
            if (child->depth >= 1 && child->depth < previousDepth) return nullptr;
            if (child->depth >= record.depth) {
                if (child->depth == record.depth &&
                    characterVersion(child->character) >= kFirstRefusingVersion)
                    return nullptr;
                following = child;
                break;
            }
            previousDepth = child->depth;
        }
    }
    if (!record.character) {
        if (host) host->setContentError(true);
        return nullptr;
    }
    // Sprites nested in a file as deep as the tree's walks can go place
    // nothing deeper.
    if (parent && parent->nestingDepth() >= SObject::kMaxNestingDepth) return nullptr;
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    SObject* node = SObject::construct(gc, host);
    if (!node) return nullptr;
    if (record.metadata) node->setMetadata(record.metadata);

    // Every insertion links the node in front of the following child, also
    // when that child is the parent's remembered first child.
    if (parent) {
        gc->barrierStore(node, &node->nextSibling, following);
        if (previous)
            gc->barrierStore(previous, &previous->nextSibling, node);
        else
            gc->barrierStore(parent, &parent->firstChild, node);
        gc->barrierStore(node, &node->parent, parent);
        // A clip script adds at the end keeps the array current, so the
        // next one is found at once; the other placements let it go stale.
        if (!following && (record.flags & PlacementRecord::kMadeByScript) &&
            record.character->kind != kVideoChar)
            parent->lastChildLinked(node);
        else
            parent->markChildArrayStale();
        node->setRenderState(parent->surfaceTarget());
    }

    CharacterRecord* character = record.character;
    node->boundsCache.setEmpty();
    node->setCharacter(character);
    node->matrix = record.matrix;
    node->depth = record.depth;
    node->setRatio(record.ratio);
    node->flags = (record.flags & PlacementRecord::kMadeByScript) ? kPlacedByScript : 0;
    if (!parent) node->flags |= kNoParent;
    if (record.scriptObject) node->setScriptObject(record.scriptObject);
    if (record.scriptTouched) node->flags |= kScriptTouched;
    if (record.clipStandIn) node->flags |= kClipStandIn;
    node->flags |= kNodeVisible;
    if (character->flags & kPrivateCharacterBit) node->flags |= kPrivateCharacter;
    if (character->kind == kMovieRootChar) node->flags |= kMovieRoot;
    node->xScale = 100.0;
    node->yScale = 100.0;
    if (character->scale9Data) {
        SRECT grid;
        character->scale9Rect(grid);
        if (!grid.isEmpty()) node->setScale9Grid(grid);
    }
    node->setFocusRect(-1);
    node->setBlendMode(record.blendMode);

    const int32_t rootVersion = host ? host->rootContentVersion() : 0;
    applySurfaceFeatures(node, record, rootVersion);
    applyFilters(node, record, rootVersion, kSurfaceRulesAbove, false);
    applyVisible(node, record, rootVersion);
    node->setColorTransform(record.colorTransform);
    DisplayTimeline* searchLink = searchLinkFor(parent, character);

    if (record.name != kUndefinedAtom) {
        storeName(node, host ? host->atomToStringAtom(record.name) : record.name);
    } else if (host && needsInstanceName(node)) {
        storeName(node, host->instanceNameAtom(host->nextInstanceNumber()));
        node->flags |= kGeneratedName;
    }

    node->setTimeline(parent ? parent->timeline : nullptr);
    node->setClipDepth((record.flags & PlacementRecord::kHasClipDepth) ? record.clipDepth : 0);
    node->childCount = 0;
    node->flags &= ~uint32_t(kChildArrayStale);
    node->invalidate(kNodeChanged);

    const bool ql3 = characterUsesQl3(character);
    const int32_t version = characterVersion(character);
    // A new timeline for the node, made by the content floor.
    auto newTimeline = [&]() -> DisplayTimeline* {
        TimelineFactory* factory = host ? host->timelineFactory() : nullptr;
        DisplayTimeline* line = factory ? factory->createTimeline(node, record, searchLink) : nullptr;
        if (!line) return nullptr;
        node->setTimeline(line);
        line->setRootNode(node);
        line->setDepth(node->depth);
        line->bindDisplayList(node->displayList());
        node->updateCachedTransformProperties();
        return line;
    };
    // While a rebuild is open the merge constructs the nodes it keeps.
    // True when the node was constructed now.
    auto construct = [&]() {
        if (!host || node->pendingParent()) return false;
        host->constructNodeObject(node);
        return true;
    };

    switch (character->kind) {
    case kShapeChar:
    case kStaticTextChar:
    case kMorphShapeChar:
    case kScriptBitmapChar:
        if (ql3) construct();
        break;
    case kButtonChar: {
        // A button placed where a tracked one was (same parent, depth,
        // character and ratio) takes over its tracker and its state.
        int32_t state = kButtonIdle;
        for (ButtonTracker* tracker : {&focusTracker, &mouseTracker}) {
            const SObjectAuxiliaryData* aux = node->auxRead();
            const uint16_t ratio = aux ? aux->ratio : 0;
            if (tracker->depth == uint16_t(node->depth) &&
                tracker->parentMarker == ButtonTracker::parentMarkerFor(parent) &&
                tracker->character == character && tracker->ratio == ratio) {
                setTrackerNode(*tracker, node);
                state = tracker->state;
                break;
            }
        }
        if (!ql3) {
            const bool failedBefore = host && host->contentError();
            node->setButtonState(state, false);
            if (host && host->contentError() && !failedBefore) return nullptr;
        }
        if (version < contentversion::kButtonTimelines && !ql3) break;
        newTimeline();
        construct();
        break;
    }
    case kSpriteChar: {
        if (character->flags & kSpriteSurfaceFlags) DisplayList::ensureSurfaceRecord(node);
        DisplayTimeline* line = newTimeline();
        const bool constructed = construct();
        if (line) {
            // The new timeline took the placed transform's properties; its
            // construction may have changed the matrix since.
            if (constructed) node->updateCachedTransformProperties();
            line->seekFirstFrame();
        }
        break;
    }
    case kEditTextChar:
        if (parent && parent == rebuildTop(0)) noteTextPlaced(0);
        node->createTextEngine();
        if (version < kFirstRefusingVersion && !ql3) break;
        newTimeline();
        construct();
        break;
    case kVideoChar:
        newTimeline();
        construct();
        break;
    case kMovieRootChar: {
        DisplayTimeline* line = newTimeline();
        if (!line) break;
        construct();
        node->updateCachedTransformProperties();
        if (!line->seekFirstFrame()) return nullptr;
        break;
    }
    default:
        break;
    }
    return node;
}

SObject* DisplayList::moveObject(SObject* parent, const PlacementRecord& record) {
    if (!parent) return nullptr;
    SObject* node = parent->firstChild;
    while (node && node->depth < record.depth) node = node->nextSibling;
    if (!node || node->depth != record.depth || (node->flags & kScriptTouched)) return nullptr;
    node->invalidate(kNodeChanged);
    if ((record.flags & PlacementRecord::kHasCharacter) && record.character) {
        auto keepsCharacter = [](int32_t kind) {
            return kind == kSpriteChar || kind == kButtonChar || kind == kEditTextChar ||
                   kind == kTextLineChar;
        };
        const int32_t oldKind = node->kind, newKind = record.character->kind;
        if (oldKind == newKind || (!keepsCharacter(oldKind) && !keepsCharacter(newKind))) {
            if (node->flags & kPrivateCharacter) {
                node->character->releaseContent();
                delete node->character;
            }
            node->setCharacter(record.character);
            if (record.character->flags & kPrivateCharacterBit)
                node->flags |= kPrivateCharacter;
            else
                node->flags &= ~uint32_t(kPrivateCharacter);
            node->freeContent();
        }
    }
    if (record.flags & PlacementRecord::kHasMatrix) {
        node->matrix = record.matrix;
        node->updateCachedTransformProperties();
    }
    if (record.flags & PlacementRecord::kHasColorTransform) node->setColorTransform(record.colorTransform);
    if (record.flags & PlacementRecord::kHasRatio) node->setRatio(record.ratio);
    if (record.flags & PlacementRecord::kHasBlendMode) node->setBlendMode(record.blendMode);
    const int32_t rootVersion = player ? player->rootContentVersion() : 0;
    applySurfaceFeatures(node, record, rootVersion);
    applyFilters(node, record, rootVersion, kSurfaceRulesAbove + 1, true);
    applyVisible(node, record, rootVersion);
    return node;
}

SObject* DisplayList::removeAtDepth(SObject* parent, int32_t depth, DisplayTimeline* line) {
    if (!parent) return nullptr;
    if (!line)
        if (SObject* last = parent->currentLastChild(); last && last->depth < depth) return nullptr;
    SObject** link = &parent->firstChild;
    while (*link && (line ? (*link)->timeline != line : (*link)->depth < depth)) link = &(*link)->nextSibling;
    SObject* node = *link;
    if (!node || node->depth != depth || (node->flags & kNodeBusy)) return nullptr;
    node->flags |= kNodeBusy;
    void* object = characterUsesQl3(node->character) ? node->getScriptObject() : nullptr;
    if (removeNode(link) == 1) return node;
    if (object && player) player->detachScriptObject(object);
    node->flags &= ~uint32_t(kNodeBusy);
    return nullptr;
}

int32_t DisplayList::removeNode(SObject** link) {
    SObject* node = *link;
    if (!node) return 0;
    DisplayHost* host = node->host();
    SObject* parent = node->parent;
    const bool ql3 = nodeUsesQl3(node);
    SObject* previous = nullptr;
    const bool isChild = parent && parent->findPreviousChild(node, previous);
    auto unlink = [&]() {
        if (isChild) {
            parent->unlinkChildAfter(previous, node);
        } else {
            *link = node->nextSibling;
            node->nextSibling = nullptr;
        }
        if (parent) parent->markChildArrayStale();
    };

    if ((node->kind == kSpriteChar || node->kind == kMovieRootChar) && node->timeline && !suppressUnload_) {
        DisplayTimeline* line = node->timeline;
        if (line->isUnloading()) return 0;
        if (!ql3) {
            bool pending = node->removeChildrenForUnload();
            pending = line->fireUnloadEvent() || pending;
            line->markUnloading();
            for (ActionList* list : {actionList, deferredActionList})
                if (list) list->forgetTimeline(line, pending ? 1 : 0);
            if (pending || line->holdsForUnload()) {
                unlink();
                node->reinsertForUnload();
                if (host) host->setUnloadPending();
                unloadWaiting_.push_back(node);
                return 0;
            }
        }
    }

    if (RenderStateRecord* record = node->treeRecord()) {
        if (node->flags & kDrawn) record->addDirtyRect(node->drawnArea(), true);
        record->needsFullRedraw = 1;
    }
    setNeedsCalc();
    node->propagateChange();
    forgetNode(node);
    unlink();

    if (!ql3) {
        node->destroyChildren();
        node->destroy();
        return 1;
    }
    node->invalidateSubtreeArea();
    if (void* object = node->getScriptObject(); object && host) {
        host->dispatchDisplayEvent(object, "removed", true);
        if (host->isOnStage(object)) host->broadcastDisplayEvent(object, "removedFromStage", node);
        if (host->rootContentVersion() > kDetachHookAbove) {
            host->detachScriptObject(object);
            node->parent = nullptr;
            SObject::treeReshaped();
        }
        node->flags |= kNoParent;
    }
    // While a rebuild merges the list, the queues do not hold its nodes back.
    if ((host && host->frameScriptsQueued() && !rebuildRunning_) || !node->canUnloadNow()) {
        if (!node->getScriptObject() && !rebuildRunning_ && !(node->flags & kKeepNode)) {
            node->parent = nullptr;
            SObject::treeReshaped();
            node->flags |= kNoParent;
        }
        return 0;
    }
    if (host) host->clearFromFrameScripts(node);
    node->destroyChildren();
    node->destroy();
    return 1;
}

void DisplayList::destroyUnloadedClips() {
    std::vector<SObject*> waiting;
    waiting.swap(unloadWaiting_);
    for (SObject* node : waiting) {
        SObject* parent = node->parent;
        if (!parent) continue;
        SObject* previous = nullptr;
        // A clip its container dropped meanwhile went with it.
        if (!parent->findPreviousChild(node, previous)) continue;
        node->invalidateSubtreeArea();
        if (node->renderState) node->renderState->needsFullRedraw = 1;
        setNeedsCalc();
        node->propagateChange();
        forgetNode(node);
        parent->unlinkChildAfter(previous, node);
        parent->markChildArrayStale();
        node->destroyChildren();
        node->destroy();
    }
}

} // namespace player
