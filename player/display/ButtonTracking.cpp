// The display list's pointer entry and its buttons: the hit test with its
// one-entry cache and the touch-target preference, the button state
// machine with its two trackers, what a button shows in each state, and
// what a transition triggers (clip events or state labels, the button's
// condition actions, handler events and sounds).
#include <cstdint>
#include <functional>

#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "player/display/ActionList.h"
#include "player/display/ButtonRecords.h"
#include "player/display/DisplayList.h"
#include "player/display/FilterList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/TouchTargetSearch.h"
#include "player/geometry/TagReader.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

namespace {

constexpr uint16_t kExtendedButtonTag = 34;
constexpr uint8_t kStateHasFilters = 0x10;
constexpr uint8_t kStateHasBlend = 0x20;
constexpr int32_t kRecordExtrasFrom = 8;
constexpr int32_t kHandlerEventsFrom = 6;
constexpr int32_t kMouseTrackerAbove = 8;
constexpr int32_t kCoordinatedFrom = 9;
constexpr int32_t kDrawOrderAbove = 16;
// The touch contact, in pixels, and the preference rule of a nearby small
// target over the node under the finger.
constexpr uint32_t kContactPixels = 40;
constexpr double kBackgroundAreaRatio = 20.0;
constexpr int32_t kNearbyDistance = 20;

struct TransitionRow {
    int32_t newState;
    uint32_t eventBit;
    int32_t soundSlot;
};

// By transition number: the state it leads to, its clip-event bit and the
// slot of its sound (-1 for none).
constexpr TransitionRow kTransitions[] = {
    {kButtonOver, 0x2000, 1}, {kButtonIdle, 0x4000, 0},      {kButtonDown, 0x400, 2},
    {kButtonOver, 0x800, 3},  {kButtonOutDown, 0x10000, -1}, {kButtonDown, 0x8000, -1},
    {kButtonIdle, 0x1000, 0}, {kButtonDown, 0x8000, 1},      {kButtonIdle, 0x10000, 0},
};

bool validTransition(int32_t t) {
    return t >= 0 && t < int32_t(sizeof kTransitions / sizeof kTransitions[0]);
}

// The record bit a state shows.
uint8_t buttonStateRecordBit(int32_t state) {
    switch (state) {
    case kButtonNeverShown:
        return 0;
    case kButtonIdle:
        return 0x1;
    case kButtonOver:
        return 0x2;
    case kButtonDown:
        return 0x4;
    default:
        return 0x2;
    }
}

int32_t bitIndex(uint32_t bit) {
    int32_t i = 0;
    while (bit > 1) {
        bit >>= 1;
        ++i;
    }
    return i;
}

// The frame label a sprite in button mode goes to for a clip event.
const char* buttonStateLabel(int32_t eventIndex, bool menuForm) {
    switch (eventIndex) {
    case 10:
    case 15:
        return "_down";
    case 11:
    case 13:
        return "_over";
    case 12:
    case 14:
        return "_up";
    case 16:
        return menuForm ? "_up" : "_over";
    default:
        return nullptr;
    }
}

bool buttonNodeUsesQl3(const SObject* node) {
    // A button script made has no timeline of its own; its SimpleButton
    // says what it is.
    void* object = node->getScriptObject();
    if (object && node->host() && node->host()->isSimpleButton(object)) return true;
    if (node->timeline) {
        if (DisplayTimeline* file = node->timeline->ownerFile()) return file->runsQvmScripts();
        return node->timeline->runsQvmScripts();
    }
    if (node->character && node->character->content) return node->character->content->usesQl3();
    return (node->flags & kQvmTimeline) != 0;
}

bool buttonEnabled(SObject* node) {
    DisplayHost* host = node->host();
    return !host || host->legacyFlag(node, "enabled", true);
}

bool stageHolds(const SRECT& r, SPOINT p) {
    return !r.isEmpty() && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

uint32_t hitBoundsArea(const SRECT& r) {
    if (r.isEmpty()) return 0;
    return uint32_t(r.xmax - r.xmin) * uint32_t(r.ymax - r.ymin);
}

// False when candidate is drawn below result: at their nearest common
// ancestor the branch to the candidate comes first. A candidate inside the
// result's subtree is drawn above the result's own content and may take
// its place; an ancestor of the result never replaces it.
bool drawnAtOrAbove(const SObject* candidate, const SObject* result) {
    if (candidate->isAncestorOrSelf(result)) return false;
    if (result->isAncestorOrSelf(candidate)) return true;
    for (const SObject* a = candidate; a && a->parent; a = a->parent) {
        const SObject* common = a->parent;
        if (!common->isAncestorOrSelf(result)) continue;
        const SObject* b = result;
        while (b->parent != common) b = b->parent;
        for (const SObject* s = common->firstChild; s; s = s->nextSibling) {
            if (s == b) return true;
            if (s == a) return false;
        }
        return true;
    }
    return true;
}

// One record of a button's list.
struct ButtonRecord {
    uint8_t bits = 0;
    uint16_t id = 0;
    uint16_t depth = 0;
    MATRIX matrix;
    ColorTransform colorTransform;
    bool hasColorTransform = false;
    uint8_t blend = 1;
};

// Reads the next record; false at the end of the list. A record cut short
// sets the reader's overflow flag.
bool readButtonRecord(TagReader& reader, const CharacterRecord& button, int32_t version,
                      const DisplayHost* host, ButtonRecord& out, FilterList* filters) {
    out = ButtonRecord{};
    out.bits = reader.readU8();
    if (!out.bits || reader.overflow()) return false;
    out.id = reader.readU16();
    out.depth = reader.readU16();
    reader.readMatrix(out.matrix);
    if (button.definitionCode == kExtendedButtonTag) {
        reader.readColorTransform(out.colorTransform, true);
        out.hasColorTransform = true;
    }
    if (version >= kRecordExtrasFrom) {
        if (out.bits & kStateHasFilters) {
            const FilterReaders* readers = host ? host->filterReaders() : nullptr;
            FilterList scratch;
            FilterList* into = filters ? filters : &scratch;
            if (!readers || !into->parse(reader, *readers)) {
                reader.setOverflow();
                return false;
            }
        }
        if (out.bits & kStateHasBlend) out.blend = reader.readU8();
    }
    return !reader.overflow();
}

void attachButtonRecords(TagReader& reader, const CharacterRecord& button) {
    reader.attach(static_cast<const uint8_t*>(button.data), 0, button.dataLength);
    if (button.definitionCode == kExtendedButtonTag) reader.readU16();
}

// The colour transforms a tag-23 body gives the records of a first-form
// button, one per record in record order; nothing attached without them.
void attachButtonColorTransforms(TagReader& cx, const CharacterRecord& button) {
    if (button.buttonColorTransform && button.buttonColorTransformLength > 0)
        cx.attach(button.buttonColorTransform, 0, button.buttonColorTransformLength);
}

// The placement a record asks for under the button's node: its character
// (from the button's content; false for none or the button itself), at the
// node's depth plus the record's, with the record's matrix, colour
// transform (else the next of cx, read for every record, else none),
// filters and blend mode.
bool buttonPlacement(const SObject& button, const ButtonRecord& record, const FilterList& filters,
                     int32_t version, TagReader& cx, PlacementRecord& placement) {
    // Every record takes its colour transform, also one that places nothing.
    if (record.hasColorTransform)
        placement.colorTransform = record.colorTransform;
    else if (cx.buffer())
        cx.readColorTransform(placement.colorTransform, false);
    const CharacterRecord* character = button.character;
    CharacterRecord* shown = character->content ? character->content->findCharacter(record.id) : nullptr;
    if (!shown || shown == character) return false;
    placement.flags =
        PlacementRecord::kHasCharacter | PlacementRecord::kHasMatrix | PlacementRecord::kHasColorTransform;
    placement.character = shown;
    placement.depth = button.depth + record.depth;
    placement.matrix = record.matrix;
    if (filters.count) {
        placement.flags |= PlacementRecord::kHasFilters;
        placement.filters = &filters;
    }
    if (version >= kRecordExtrasFrom && (record.bits & kStateHasBlend)) {
        placement.flags |= PlacementRecord::kHasBlendMode;
        placement.blendMode = record.blend;
    }
    placement.thread = button.timeline;
    return true;
}

bool hasButtonData(const CharacterRecord* c) {
    return c && c->data && c->dataLength > 0 && c->dataLength != CharacterRecord::kNoLength;
}

} // namespace

bool visitButtonRecords(SObject* button, const std::function<void(uint8_t, const PlacementRecord&)>& visit) {
    const CharacterRecord* character = button ? button->character : nullptr;
    if (!character || character->kind != kButtonChar || !hasButtonData(character)) return true;
    const int32_t version = button->contentVersion();
    TagReader reader, cx;
    attachButtonRecords(reader, *character);
    attachButtonColorTransforms(cx, *character);
    for (;;) {
        FilterList filters;
        ButtonRecord record;
        if (!readButtonRecord(reader, *character, version, button->host(), record, &filters)) break;
        PlacementRecord placement;
        if (buttonPlacement(*button, record, filters, version, cx, placement))
            visit(uint8_t(record.bits & 0x0F), placement);
    }
    return !reader.overflow();
}

// ---- the hit-test entry

void DisplayList::calcForHitTest() {
    if (!root_ || !needsCalc || rendering || (player && player->actionsHook())) return;
    root_->calcSurfaceBounds(rootState.matrix, nullptr, nullptr);
    root_->calcTree(rootState, 0);
    needsCalc = 0;
}

SObject* DisplayList::hitTest(SPOINT point, int32_t kind) {
    if ((view && view->suppressesHitTest()) || !root_ || !raster) return nullptr;
    calcForHitTest();
    raster->scalePoint(point);
    const SRECT& stage = stageRecord->surfaceRect;
    if (!stageHolds(stage, point)) return nullptr;
    if (hitCache.valid && hitCache.kind == uint8_t(kind) && hitCache.x == point.x && hitCache.y == point.y)
        return hitCache.node;
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    hitCache.kind = uint8_t(kind);
    hitCache.x = point.x;
    hitCache.y = point.y;
    hitCache.node = nullptr;
    hitCache.valid = needsCalc ? 0 : 1;

    const uint32_t contact = kContactPixels * uint32_t(raster->aaFactor);
    TouchTargetSearch search;
    search.reset();
    search.init(point, contact, contact, stage);
    SObject* result = nullptr;
    root_->hitTestTree(result, rootState, nullptr, point, point, &search, 0, kind != 0);

    SObject* candidate = search.owner;
    if (result && candidate && candidate != result && search.bestDistance < kNearbyDistance) {
        const SRECT resultBounds = result->boundsInSpace(true, false, false);
        const SRECT candidateBounds = candidate->boundsInSpace(true, false, false);
        const uint32_t resultArea = hitBoundsArea(resultBounds),
                       candidateArea = hitBoundsArea(candidateBounds);
        const bool larger =
            candidateArea > 0 && double(resultArea) / double(candidateArea) > kBackgroundAreaRatio;
        const bool within = !candidateBounds.isEmpty() && candidateBounds.xmin >= resultBounds.xmin &&
                            candidateBounds.xmax <= resultBounds.xmax &&
                            candidateBounds.ymin >= resultBounds.ymin &&
                            candidateBounds.ymax <= resultBounds.ymax;
        const bool order =
            !player || player->rootContentVersion() <= kDrawOrderAbove || drawnAtOrAbove(candidate, result);
        if (larger && within && order) result = candidate;
    }
    gc->barrierStore(this, &hitCache.node, result);
    return hitCache.node;
}

SObject* DisplayList::hitTestExact(SPOINT point) {
    if (!root_ || !raster) return nullptr;
    raster->scalePoint(point);
    SObject* result = nullptr;
    root_->hitTestSubtree(result, rootState, nullptr, point, point, nullptr, false, 0);
    return result;
}

// ---- the button state machine

ButtonTracker& DisplayList::trackerFor(int32_t selector) {
    const int32_t version = player ? player->rootContentVersion() : 0;
    return selector == 1 && version > kMouseTrackerAbove ? mouseTracker : focusTracker;
}

bool DisplayList::trackButton(SObject* node, bool down, int32_t selector, SObject** tracked) {
    ButtonTracker& tracker = trackerFor(selector);
    const bool mouse = &tracker == &mouseTracker;
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    bool changed = false;
    // The node under the pointer may go while transitions run.
    HXgc::GCWeakRef* underRef = node ? HXgc::GC::weakRefFor(node) : nullptr;
    for (int32_t pass = 0; pass < 2; ++pass) {
        if (node && buttonNodeUsesQl3(node) && !(root_ && root_->isAncestorOrSelf(node))) break;
        SObject* current = tracker.node();
        if (!current) {
            gc->barrierStore(this, &tracker.nodeRef, nullptr);
            tracker.state = kButtonIdle;
            tracker.parentMarker = ButtonTracker::kNoParent;
            tracker.character = nullptr;
            tracker.depth = 0;
            tracker.ratio = 0;
        }
        const bool same = node && node == current;
        int32_t transition = -1;
        SObject* target = nullptr;
        switch (tracker.state) {
        case kButtonIdle:
            if (node && (!down || node->trackAsMenu())) {
                transition = down ? idleToOverDown : idleToOverUp;
                target = node;
            }
            break;
        case kButtonOver:
            if (same && !down) break;
            transition = same ? overUpToOverDown : overUpToIdle;
            target = current;
            break;
        case kButtonDown:
            if (same) {
                if (!down) transition = overDownToOverUp;
            } else {
                transition = current && current->trackAsMenu() ? overDownToIdle : overDownToOutDown;
            }
            target = current;
            break;
        default:
            if (same) {
                transition = outDownToOverDown;
            } else if (!down) {
                transition = outDownToIdle;
            }
            target = current;
            break;
        }
        if (transition < 0 || !target) break;
        setTrackerState(target, transition, mouse);
        changed = true;
        // Leaving one button and entering another happen in one call.
        SObject* under = underRef ? static_cast<SObject*>(underRef->referent()) : nullptr;
        if (tracker.node() || !under || under != node || !buttonEnabled(under) || under == target) break;
    }
    if (tracked) *tracked = tracker.node();
    return changed;
}

void DisplayList::setTrackerState(SObject* node, int32_t transition, bool useMouseTracker) {
    if (!node || !validTransition(transition) || !view) return;
    const bool enabled = buttonEnabled(node);
    ButtonTracker& tracker = useMouseTracker ? mouseTracker : focusTracker;
    ButtonTracker& other = useMouseTracker ? focusTracker : mouseTracker;
    const TransitionRow& row = kTransitions[transition];
    tracker.state = row.newState;
    if (enabled) {
        bool show = true;
        int32_t shownState = row.newState, shownTransition = transition;
        if (node->contentVersion() >= kCoordinatedFrom && other.node() == node) {
            const bool otherDown = other.state == kButtonDown;
            switch (transition) {
            case overUpToOverDown:
            case overDownToOverUp:
            case overDownToOutDown:
            case outDownToOverDown:
            case idleToOverDown:
                show = !otherDown;
                break;
            case overDownToIdle:
                show = !otherDown;
                shownTransition = overDownToOverUp;
                shownState = kButtonOver;
                break;
            default:
                show = false;
                break;
            }
        }
        if (show) {
            node->setButtonState(shownState, false);
            runButtonTransition(node, shownTransition);
        }
    } else {
        tracker.state = kButtonIdle;
        node->setButtonState(kButtonIdle, true);
    }
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    if (tracker.state == kButtonIdle) {
        gc->barrierStore(this, &tracker.nodeRef, nullptr);
        tracker.parentMarker = ButtonTracker::kNoParent;
        tracker.character = nullptr;
        tracker.depth = 0;
        tracker.ratio = 0;
    } else {
        setTrackerNode(tracker, node);
        tracker.parentMarker = ButtonTracker::parentMarkerFor(node->parent);
        tracker.character = node->character;
        tracker.depth = uint16_t(node->depth);
        const SObjectAuxiliaryData* record = node->auxRead();
        tracker.ratio = record ? record->ratio : 0;
    }
}

// ---- what a button shows

void SObject::setButtonState(int32_t state, bool force) {
    if (actsAsButton() || !character || character->kind != kButtonChar) return;
    if (state == buttonState() && !force) return;
    if (buttonNodeUsesQl3(this)) {
        void* object = getScriptObject();
        if (!object) return;
        if (flags & kChildArrayStale) rebuildChildArray();
        if (host_) host_->showSimpleButtonState(object, state);
    } else if (!(host_ && host_->actionsHook()) && hasButtonData(character)) {
        DisplayList* list = displayList();
        const uint8_t oldBit = buttonStateRecordBit(buttonState()), newBit = buttonStateRecordBit(state);
        const int32_t version = contentVersion();
        for (int32_t pass = 0; pass < 2 && list; ++pass) {
            TagReader reader;
            attachButtonRecords(reader, *character);
            for (;;) {
                FilterList filters;
                ButtonRecord record;
                if (!readButtonRecord(reader, *character, version, host_, record, pass ? &filters : nullptr))
                    break;
                const int32_t childDepth = depth + record.depth;
                const bool wasShown = record.bits & oldBit, isShown = record.bits & newBit;
                if (pass == 0) {
                    if (wasShown && !isShown) list->removeAtDepth(this, childDepth, nullptr);
                    continue;
                }
                if (!isShown || wasShown || !character->content) continue;
                PlacementRecord placement;
                TagReader cx;
                attachButtonColorTransforms(cx, *character);
                if (!buttonPlacement(*this, record, filters, version, cx, placement)) continue;
                list->placeObject(this, placement);
                if (host_ && host_->contentError()) return;
            }
            if (reader.overflow()) {
                // Truncated records: the state change stops.
                if (host_) host_->setContentError(true);
                return;
            }
        }
    }
    flags = (flags & ~uint32_t(kButtonStateBits)) | (uint32_t(state & 7) << 13);
}

// ---- what a transition does

void DisplayList::runButtonTransition(SObject* node, int32_t transition) {
    if (!node || !validTransition(transition)) return;
    const TransitionRow& row = kTransitions[transition];
    const bool ql3 = buttonNodeUsesQl3(node);
    const bool menuForm = transition == idleToOverDown || transition == overDownToIdle;

    if (node->kind == kSpriteChar || node->kind == kMovieRootChar) {
        if (!row.eventBit || !node->timeline) return;
        if (!ql3) {
            node->timeline->fireClipEvent(row.eventBit, menuForm);
        } else if (node->actsAsButton()) {
            if (const char* label = buttonStateLabel(bitIndex(row.eventBit), menuForm))
                node->timeline->gotoLabel(label);
        }
        return;
    }
    if (node->kind != kButtonChar) return;
    CharacterRecord* button = node->character;
    DisplayTimeline* target = node->parent ? node->parent->timeline : nullptr;
    SecurityContext* context = target ? target->rootSecurityContext() : nullptr;

    // The button's actions (a SimpleButton's script listens for events
    // instead; its sounds play all the same).
    if (!ql3 && hasButtonData(button) && actionList && target) {
        const uint8_t* data = static_cast<const uint8_t*>(button->data);
        const int32_t length = button->dataLength;
        auto queue = [&](int32_t at) {
            actionList->queueAction(player, data + at, button->dataOffset + at, target,
                                    QueuedAction::kPlainBlock, context, nullptr, length - at);
        };
        if (button->definitionCode == kExtendedButtonTag) {
            TagReader reader;
            reader.attach(data, 0, length);
            const uint16_t first = reader.readU16();
            int32_t at = first ? int32_t(first) : 0;
            const uint32_t conditionBit = 1u << transition;
            while (at > 0 && at + 4 <= length) {
                reader.setPosition(at);
                const uint16_t next = reader.readU16();
                const uint16_t conditions = reader.readU16();
                if (reader.overflow()) break;
                if (conditions & conditionBit) queue(at + 4);
                // Offsets only go forwards, so the walk ends.
                at = next ? at + int32_t(next) : 0;
            }
        } else if (transition == overDownToOverUp) {
            TagReader reader;
            reader.attach(data, 0, length);
            for (;;) {
                const uint8_t bits = reader.readU8();
                if (!bits || reader.overflow()) break;
                reader.readU16();
                reader.readU16();
                MATRIX m;
                reader.readMatrix(m);
            }
            if (!reader.overflow() && reader.bytesLeftInTag() > 0) queue(reader.position());
        }
    }

    // Handler events of the button's own legacy object.
    if (!ql3 && actionList && node->timeline && node->timeline->contentVersion() >= kHandlerEventsFrom &&
        (node->timeline->legacyEventMask() & row.eventBit))
        actionList->queueAction(player, nullptr, 0, node->timeline, bitIndex(row.eventBit),
                                node->timeline->rootSecurityContext());

    // The transition's sound.
    if (row.soundSlot < 0 || !button || !button->buttonSounds || button->buttonSoundsLength <= 0 || !player)
        return;
    TagReader reader;
    reader.attach(button->buttonSounds, 0, button->buttonSoundsLength);
    for (int32_t slot = 0; slot < row.soundSlot; ++slot)
        if (reader.readU16()) reader.readSoundInfo(nullptr);
    const uint16_t soundId = reader.readU16();
    if (!soundId || reader.overflow()) return;
    SoundPlayInfo info;
    reader.readSoundInfo(&info);
    if (reader.overflow() || !button->content) return;
    CharacterRecord* sound = button->content->findCharacter(soundId);
    if (!sound || sound->kind != kSoundChar) return;
    const int32_t version = node->timeline ? node->timeline->contentVersion() : node->contentVersion();
    SecurityContext* fileContext = node->timeline ? node->timeline->rootSecurityContext() : context;
    player->startButtonSound(this, sound, info, fileContext, version);
}

} // namespace player
