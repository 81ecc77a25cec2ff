// The legacy movie clip's natives (class id 900): attaching and duplicating
// clips, depths, removal, hit tests, the audio source, the timeline's play and goto, drags,
// attached bitmaps, the lock-root bit and the clip's cached-surface state
// (cache as bitmap, opaque background, scroll rectangle, filters) and its
// blend mode, on the timeline and display node behind "this". Script depth
// d is kept as d + 16384; depths from 0x7EFFFFFD up are reserved.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/MouseInput.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"
#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeSupport.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/natives/LegacyGeometryValues.h"
#include "player/legacy/natives/LegacyNativeArgs.h"
#include "player/legacy/natives/LegacyNodeGeometry.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"

namespace player {

namespace legacyclip {

constexpr uint32_t kMovieClipClass = 900;
constexpr int32_t kDepthBase = 0x4000;
constexpr int32_t kHighestDepth = 0x7EFFFFFC;
constexpr uint16_t kEmptySpriteId = 0xFFFA;
constexpr uint8_t kImportPlaceholderKind = 96;
constexpr uint8_t kEmptySpriteTags[] = {0x40, 0x00, 0x00, 0x00};

LegacyClipAudioHandler clipAudioHandler = nullptr;

struct Clip {
    ScriptThread* timeline = nullptr;
    SObject* node = nullptr;
};

Clip clipOf(CorePlayer& player, ScriptAtom value) {
    SObject* node = ScriptAtom::toDisplayNode(value, &player.legacy());
    LegacyDisplayView* view = player.legacy().displayView();
    ScriptThread* timeline = node && view ? view->timelineOf(node) : nullptr;
    if (!timeline || timeline->node() != node) return {};
    return {timeline, node};
}

// The clip a target path names from the call's scope, for a caller that may
// script it.
Clip targetClip(CorePlayer& player, LegacyNativeCall& call, ScriptAtom value) {
    if (ScriptAtom::toDisplayNode(value, &player.legacy())) return clipOf(player, value);
    const std::string path = player.legacy().atomToText(value);
    ScriptThread* timeline = player.legacy().resolveTargetChecked(call.caller, path.c_str(), 0,
                                                                  player.legacy().currentSecurityContext());
    LegacyDisplayView* view = player.legacy().displayView();
    SObject* node = timeline && view ? view->nodeOf(timeline) : nullptr;
    return node ? Clip{timeline, node} : Clip{};
}

bool isNumber(ScriptAtom value) {
    const ScriptAtom plain = value.unboxed();
    return plain.kind() == ScriptAtom::kInteger || plain.kind() == ScriptAtom::kNumber;
}

// The version of the code that calls, when it runs in a timeline.
int32_t callerVersion(LegacyNativeCall& call) {
    return call.caller ? call.caller->contentVersion() : 0;
}

// The handle of a new clip for code that may see it.
void answerClip(CorePlayer& player, LegacyNativeCall& call, SObject* made) {
    if (!made || (call.caller && callerVersion(call) <= 5)) return;
    ScriptAtom::assign(&call.result, ScriptAtom::fromDisplayObject(made, &player.legacy()));
}

// The surface record of a node, made on first use.
RenderStateRecord* surfaceRecord(SObject* node, bool create) {
    const SObjectAuxiliaryData* aux = node->auxRead();
    RenderStateRecord* state = aux ? aux->surfaceState : nullptr;
    if (state || !create) return state;
    state = new (std::nothrow) RenderStateRecord();
    if (!state) return nullptr;
    state->displayList = node->displayList();
    state->addRef();
    const bool stored = node->setAuxRecord(state);
    state->release();
    return stored ? state : nullptr;
}

// A changed node is drawn again; newer content marks it for redraw.
void changed(CorePlayer& player, SObject* node, bool surfaces) {
    node->invalidate(kNodeChanged, nullptr);
    if (RenderStateRecord* state = surfaces ? surfaceRecord(node, false) : nullptr)
        state->needsFullRedraw = 1;
    if (player.rootContentVersion() >= contentversion::kScriptTouchedFlag) node->flags |= kScriptTouched;
}

// A new node at depth under parent showing character, what was there gone.
SObject* placeClip(CorePlayer& player, SObject* parent, ScriptThread* owner, CharacterRecord* character,
                   int32_t depth, ScriptAtom name, ScriptObject* initObject) {
    DisplayList* list = parent->displayList();
    if (!list) return nullptr;
    list->removeAtDepth(parent, depth, nullptr);
    PlacementRecord record;
    record.flags = PlacementRecord::kHasCharacter | PlacementRecord::kHasMatrix |
                   PlacementRecord::kHasColorTransform | PlacementRecord::kMadeByScript;
    record.depth = depth;
    record.character = character;
    record.matrix = MATRIX::identity(player.displayHost().usesFloatMatrices());
    record.colorTransform = ColorTransform();
    record.thread = owner;
    record.name = name.word();
    record.initObject = initObject;
    // The parent's ratio travels with the new place.
    if (const SObjectAuxiliaryData* aux = parent->auxRead(); aux && aux->ratio) {
        record.ratio = aux->ratio;
        record.flags |= PlacementRecord::kHasClipDepth;
    }
    SObject* made = list->placeObject(parent, record);
    if (made) made->flags |= kPlacedByScript;
    return made;
}

// The file's empty one-frame sprite that script-made clips show.
CharacterRecord* emptySprite(ScriptPlayer* file) {
    if (!file) return nullptr;
    if (CharacterRecord* found = file->findCharacter(kEmptySpriteId)) return found;
    CharacterRecord* made = file->newCharacter(kEmptySpriteId);
    if (!made) return nullptr;
    made->kind = kSpriteChar;
    made->data = kEmptySpriteTags;
    made->tagStreamLength = int32_t(sizeof kEmptySpriteTags);
    made->frameCount = 1;
    made->initDone = 1;
    made->shapeBounds.setEmpty();
    made->edgeBounds.setEmpty();
    return made;
}

} // namespace legacyclip

SObject* placeLegacyClip(CorePlayer& player, SObject* parent, const std::string& exportName, int32_t depth,
                         ScriptAtom name) {
    using namespace legacyclip;
    ScriptPlayer* file = parent && parent->character ? parent->character->owner : nullptr;
    if (!file) return nullptr;
    CharacterRecord* character = nullptr;
    if (exportName.empty()) {
        character = emptySprite(file);
    } else {
        character = file->findExport(exportName.c_str());
        if (character && character->kind == kPlaceholderChar)
            character = character->owner ? character->owner->findCharacter(character->id) : nullptr;
        if (character && character->kind != kButtonChar && character->kind != kSpriteChar &&
            character->kind != kMovieRootChar)
            character = nullptr;
    }
    auto* owner = dynamic_cast<ScriptThread*>(parent->timeline);
    return character ? placeClip(player, parent, owner, character, depth, name, nullptr) : nullptr;
}

void attachOrCreateClip(CorePlayer& player, LegacyNativeCall& call, ScriptThread* timeline, bool attach) {
    using namespace legacyclip;
    if (!timeline || call.argumentCount < (attach ? 3 : 2)) return;
    SObject* parent = timeline->node();
    if (!parent) return;
    const int32_t first = attach ? 1 : 0;
    const ScriptAtom name = player.legacy().atomToStringAtom(call.argument(first));
    const double requested = double(player.legacy().atomToInt32(call.argument(first + 1))) + kDepthBase;
    if (requested > kHighestDepth) return;
    const auto depth = int32_t(requested);
    if (attach && depth < 0 && !(call.caller && callerVersion(call) <= 5)) return;
    ScriptObject* initObject = attach ? call.argument(3).unboxed().asObject() : nullptr;
    CharacterRecord* character = nullptr;
    if (attach) {
        const std::string id = player.legacy().atomToText(call.argument(0));
        ScriptPlayer* file = timeline->owner();
        character = file ? file->findExport(id.c_str()) : nullptr;
        if (!character && timeline->enclosingPlayer)
            character = timeline->enclosingPlayer->findExport(id.c_str());
        // An import still waiting for its library has nothing to attach.
        if (!character || character->kind == kImportPlaceholderKind) return;
        if (character->kind != kSpriteChar && character->kind != kMovieRootChar) return;
    } else {
        character = emptySprite(timeline->owner());
        if (!character) return;
    }
    answerClip(player, call, placeClip(player, parent, timeline, character, depth, name, initObject));
}

namespace legacyclip {

// Index 1: with another clip by path, or with a depth of the same parent.
void swapDepths(CorePlayer& player, LegacyNativeCall& call, SObject* node) {
    SObject* parent = node->parent;
    if (!parent || call.argumentCount < 1) return;
    int32_t other = 0;
    if (isNumber(call.argument(0))) {
        other = player.legacy().atomToInt32(call.argument(0)) + kDepthBase;
    } else {
        const Clip target = targetClip(player, call, call.argument(0));
        if (!target.node || target.node->parent != parent) return;
        other = target.node->depth;
    }
    if (node->depth > kHighestDepth || other > kHighestDepth) return;
    SObject::swapDepths(parent, node->depth, parent, other);
}

// A node's bounds on the stage (twips), through the view's point mapping.
SRECT stageBounds(CorePlayer& player, SObject* node) {
    SRECT local = node->boundsInSpace(false, false, false);
    SRECT out;
    out.setEmpty();
    if (local.isEmpty()) return out;
    LegacyDisplayView* view = player.legacy().displayView();
    // boundsInSpace is in the parent's space: map from the parent.
    SObject* from = node->parent ? node->parent : node;
    for (int corner = 0; corner < 4; ++corner) {
        const SPOINT p = local.corner(corner);
        int32_t x = p.x, y = p.y;
        view->mapNodePoint(from, x, y, true);
        out.unionPoint(SPOINT{x, y});
    }
    return out;
}

// Index 4: a point (x, y, shape) or another clip's bounds.
void hitTest(CorePlayer& player, LegacyNativeCall& call, SObject* node) {
    ScriptAtom::setBool(&call.result, false);
    LegacyDisplayView* view = player.legacy().displayView();
    ScriptThread* root = view ? view->rootTimeline() : nullptr;
    SObject* rootNode = root ? view->nodeOf(root) : nullptr;
    if (call.argumentCount >= 2) {
        if (!rootNode) return;
        const double x = player.legacy().atomToNumber(call.argument(0), false) * 20,
                     y = player.legacy().atomToNumber(call.argument(1), false) * 20;
        int32_t px = x == x ? int32_t(std::clamp(x, -2e9, 2e9)) : 0;
        int32_t py = y == y ? int32_t(std::clamp(y, -2e9, 2e9)) : 0;
        view->mapNodePoint(rootNode, px, py, true);
        const bool shape = call.argumentCount >= 3 && player.legacy().atomToBoolean(call.argument(2));
        if (shape) {
            ScriptAtom::setBool(&call.result, node->hitTestShapes(SPOINT{px, py}, nullptr) != nullptr);
            return;
        }
        const SRECT b = stageBounds(player, node);
        ScriptAtom::setBool(&call.result,
                            !b.isEmpty() && b.xmin <= px && px <= b.xmax && b.ymin <= py && py <= b.ymax);
        return;
    }
    if (call.argumentCount != 1) return;
    const Clip other = targetClip(player, call, call.argument(0));
    if (!other.node) return;
    const SRECT a = stageBounds(player, node), b = stageBounds(player, other.node);
    ScriptAtom::setBool(&call.result, !a.isEmpty() && !b.isEmpty() && a.xmin <= b.xmax && b.xmin <= a.xmax &&
                                          a.ymin <= b.ymax && b.ymin <= a.ymax);
}

// Index 18: a copy of the clip at depth under the same parent: its
// character, matrix, colour transform and clip actions, the new name and
// init object.
SObject* duplicateClip(CorePlayer& player, const Clip& clip, ScriptAtom name, int32_t depth,
                       ScriptObject* initObject) {
    SObject* node = clip.node;
    SObject* parent = node->parent;
    DisplayList* list = node->displayList();
    if (!parent || !list || !node->character || depth == node->depth) return nullptr;
    PlacementRecord record;
    record.flags = PlacementRecord::kHasCharacter | PlacementRecord::kHasMatrix |
                   PlacementRecord::kHasColorTransform | PlacementRecord::kMadeByScript;
    record.depth = depth;
    record.character = node->character;
    record.matrix = node->matrix;
    if (const SObjectAuxiliaryData* aux = node->auxRead()) record.colorTransform = aux->colorTransform;
    record.thread = parent->timeline;
    record.name = name.word();
    record.initObject = initObject;
    if (const ClipActionSource* actions = clip.timeline->clipActions.head()) {
        record.clipActions = actions->tagData;
        record.clipActionsLength = int32_t(actions->start - actions->tagData) + actions->length;
        record.clipActionsOffset = actions->fileOffset;
        record.clipActionsVersion = clip.timeline->clipActions.contentVersion();
    }
    list->removeAtDepth(parent, depth, nullptr);
    SObject* made = list->placeObject(parent, record);
    if (made) made->flags |= kPlacedByScript;
    (void)player;
    return made;
}

// Index 25: a run-time bitmap character at a depth, fill bound to the node.
void attachBitmap(CorePlayer& player, LegacyNativeCall& call, const Clip& clip) {
    if (call.argumentCount < 2) return;
    BitmapDataCore* bitmap = legacyBitmapArg(player.legacy(), call, call.argument(0), false);
    if (!bitmap || !bitmap->surface()) return;
    const double requested = double(player.legacy().atomToInt32(call.argument(1))) + kDepthBase;
    if (requested < 0 || requested > kHighestDepth || !call.caller) return;
    ScriptPlayer* file = call.caller->owner();
    if (!file) return;
    auto* character = new CharacterRecord();
    character->init(file, 0xFFFF, kScriptBitmapChar, 0);
    character->flags |= CharacterRecord::kPrivateRecord;
    const int32_t w = bitmap->width() * 20, h = bitmap->height() * 20;
    character->shapeBounds = SRECT{std::min(0, w), std::max(0, w), std::min(0, h), std::max(0, h)};
    character->edgeBounds = character->shapeBounds;
    SObject* made = placeClip(player, clip.node, clip.timeline, character, int32_t(requested),
                              ScriptAtom::undefined(), nullptr);
    if (!made) {
        delete character;
        return;
    }
    auto* ref = new BitmapFillRef();
    BitmapFillRef::init(*ref, bitmap, made->bitmapObserver());
    ref->pixelSnapping = 2;
    if (call.argumentCount >= 3) {
        const std::string snapping = player.legacy().atomToText(call.argument(2));
        ref->pixelSnapping = equalsIgnoringAsciiCase(snapping, "always")  ? 1
                             : equalsIgnoringAsciiCase(snapping, "never") ? 0
                                                                          : 2;
    }
    ref->smoothing = call.argumentCount >= 4 && player.legacy().atomToBoolean(call.argument(3));
    character->bitmap = ref;
    made->invalidate(kNodeChanged, nullptr);
    player.displayHost().setSurfacesPresent();
}

// Index 301: the bit at which the root walks stop; the cached buffers of
// the timelines at and below the clip go.
void setLockRoot(CorePlayer& player, const Clip& clip, bool on) {
    if (on)
        clip.timeline->flags |= ScriptThread::kLockRoot;
    else
        clip.timeline->flags &= ~ScriptThread::kLockRoot;
    LegacyDisplayView* view = player.legacy().displayView();
    if (!view) return;
    std::vector<SObject*> walk{clip.node};
    while (!walk.empty()) {
        SObject* node = walk.back();
        walk.pop_back();
        if (ScriptThread* timeline = view->timelineOf(node); timeline && timeline->node() == node)
            view->dropCachedPaths(timeline);
        for (SObject* child = node->firstChild; child; child = child->nextSibling) walk.push_back(child);
    }
}

void legacyMovieClipNatives(LegacyPlayer& base, LegacyNativeCall& call) {
    auto* player = PlayerLegacy::playerOf(&base);
    if (!player) return;
    const Clip clip = clipOf(*player, call.thisAtom);
    ScriptThread* t = clip.timeline;
    SObject* n = clip.node;
    if (!t) return;
    const uintptr_t index = call.nativeData;
    const int32_t argc = call.argumentCount;
    switch (index) {
    case 0:
        attachOrCreateClip(*player, call, t, true);
        return;
    case 1:
        swapDepths(*player, call, n);
        return;
    case 2:
    case 3:
        convertPointSpace(call, player->legacy(), index == 3);
        return;
    case 4:
        hitTest(*player, call, n);
        return;
    case 5:
    case 26:
        legacyBoundsObject(call, player->legacy(), index == 26 ? 1 : 0);
        return;
    case 6:
    case 7: {
        ScriptPlayer* file = t->owner();
        if (!file) return;
        int32_t value = 0;
        if (!file->isLoadComplete())
            value = index == 6 ? file->bytesPushed() : file->bytesTotal();
        else
            value =
                t->isRootOfOwner() ? file->bytesTotal() : (n->character ? n->character->tagStreamLength : 0);
        ScriptAtom::assign(&call.result,
                           ScriptAtom::fromInt(std::max(value, 0), player->legacy().collector()));
        return;
    }
    case 8:
        if (clipAudioHandler) clipAudioHandler(*player, call, *t);
        return;
    case 10:
        ScriptAtom::assign(&call.result,
                           ScriptAtom::fromInt(n->depth - kDepthBase, player->legacy().collector()));
        return;
    case 11: {
        if (argc < 1) return;
        const ScriptAtom v = call.argument(0).unboxed();
        if (v.isNull() || v.isUndefined()) {
            n->setMask(nullptr);
            ScriptAtom::setBool(&call.result, true);
            return;
        }
        const std::string path = player->legacy().atomToText(v);
        ScriptThread* mask = player->legacy().resolveTargetPath(nullptr, path.c_str(),
                                                                player->legacy().currentSecurityContext());
        SObject* maskNode = mask ? player->legacy().displayView()->nodeOf(mask) : nullptr;
        ScriptAtom::setBool(&call.result, maskNode && n->setMask(maskNode) != 0);
        return;
    }
    case 12:
        t->play(true);
        return;
    case 13:
        t->stopPlaying();
        return;
    case 14:
    case 15:
        t->gotoFrame(t->currentFrame + (index == 14 ? 1 : -1));
        return;
    case 16:
    case 17: {
        if (argc < 1) return;
        const std::string text = player->legacy().atomToText(call.argument(0));
        int32_t frame = -1;
        ScriptThread* target = player->legacy().parseFrameTarget(text.c_str(), t, &frame);
        if (!target || frame < 0) return;
        target->gotoFrame(frame);
        if (index == 16) target->play(true);
        return;
    }
    case 18: {
        if (argc < 1 || !n->parent || t->isRootOfOwner()) return;
        const double depth =
            double(argc >= 2 ? player->legacy().atomToInt32(call.argument(1)) : 0) + kDepthBase;
        if (depth < 0 || depth > kHighestDepth) return;
        answerClip(*player, call,
                   duplicateClip(*player, clip, player->legacy().atomToStringAtom(call.argument(0)),
                                 int32_t(depth), call.argument(2).unboxed().asObject()));
        return;
    }
    case 19: {
        const int32_t limit =
            player->rootContentVersion() < contentversion::kLargeDepthRange ? 0x104000 : 0x7EFFFFF0;
        DisplayList* list = n->displayList();
        if (n->depth >= kDepthBase && n->depth < limit && list && n->parent)
            list->removeAtDepth(n->parent, n->depth, nullptr);
        return;
    }
    case 20: {
        const bool lockCenter = argc >= 1 && player->legacy().atomToBoolean(call.argument(0));
        const bool constrained = argc >= 2 && !call.argument(1).unboxed().isUndefined();
        auto side = [&](int32_t i) {
            return argc > i ? player->legacy().atomToInt32(call.argument(i)) * 20 : 0;
        };
        player->mouseInput().startDrag(n, lockCenter, constrained, constrained ? side(1) : 0, side(2),
                                       side(3), side(4));
        return;
    }
    case 21:
        player->mouseInput().stopDrag();
        return;
    case 22: {
        int32_t highest = -1;
        for (SObject* child = n->firstChild; child; child = child->nextSibling)
            if (child->depth <= kHighestDepth) highest = std::max(highest, child->depth - kDepthBase);
        ScriptAtom::assign(&call.result,
                           ScriptAtom::fromInt(std::max(highest + 1, 0), player->legacy().collector()));
        return;
    }
    case 23: {
        if (argc < 1) return;
        const double depth = double(player->legacy().atomToInt32(call.argument(0))) + kDepthBase;
        if (depth > kHighestDepth) return;
        for (SObject* child = n->firstChild; child; child = child->nextSibling) {
            if (child->depth != int32_t(depth)) continue;
            const ScriptAtom found = ScriptAtom::fromDisplayObject(child, &player->legacy());
            ScriptObject* object = player->legacy().atomToObject(found);
            if (object && player->legacy().canScriptAccess(object)) ScriptAtom::assign(&call.result, found);
            return;
        }
        return;
    }
    case 24: {
        ScriptPlayer* file = t->owner();
        const int32_t version = file && file->headerParsed() ? file->contentVersion() : -1;
        ScriptAtom::assign(&call.result, ScriptAtom::fromInt(version, player->legacy().collector()));
        return;
    }
    case 25:
        attachBitmap(*player, call, clip);
        return;
    case 200: {
        const SObjectAuxiliaryData* aux = n->auxRead();
        if (aux && aux->tabIndex != -1)
            ScriptAtom::assign(&call.result,
                               ScriptAtom::fromInt(aux->tabIndex, player->legacy().collector()));
        return;
    }
    case 201: {
        if (argc < 1) return;
        const ScriptAtom v = call.argument(0).unboxed();
        n->setTabIndex(v.isNull() || v.isUndefined() ? -1 : player->legacy().atomToInt32(v));
        return;
    }
    case 300:
        ScriptAtom::setBool(&call.result, (t->flags & ScriptThread::kLockRoot) != 0);
        return;
    case 301:
        if (argc >= 1) setLockRoot(*player, clip, player->legacy().atomToBoolean(call.argument(0)));
        return;
    case 401:
        ScriptAtom::setBool(&call.result, n->legacyCacheAsBitmap());
        return;
    case 402:
        if (argc >= 1) n->setLegacyCacheAsBitmap(player->legacy().atomToBoolean(call.argument(0)));
        return;
    case 403: {
        const RenderStateRecord* state = surfaceRecord(n, false);
        if (state && (state->features & RenderStateRecord::kOpaqueBackground))
            ScriptAtom::assign(&call.result, ScriptAtom::fromNumber(double(state->backgroundColor & 0xFFFFFF),
                                                                    player->legacy().collector()));
        return;
    }
    case 404: {
        if (argc < 1) return;
        RenderStateRecord* state = surfaceRecord(n, true);
        if (!state) return;
        if (isNumber(call.argument(0))) {
            state->features |= RenderStateRecord::kOpaqueBackground;
            state->backgroundColor =
                (uint32_t(player->legacy().atomToInt32(call.argument(0))) & 0xFFFFFF) | 0xFF000000u;
            player->displayHost().setSurfacesPresent();
        } else {
            state->features &= ~RenderStateRecord::kOpaqueBackground;
        }
        changed(*player, n, true);
        return;
    }
    case 405: {
        const RenderStateRecord* state = surfaceRecord(n, false);
        if (!state || !(state->features & RenderStateRecord::kScrollRect)) return;
        const SRECT& r = state->scrollRect;
        newLegacyRectangle(call, player->legacy(), r.xmin / 20.0, r.ymin / 20.0, (r.xmax - r.xmin) / 20.0,
                           (r.ymax - r.ymin) / 20.0);
        return;
    }
    case 406: {
        if (argc < 1) return;
        SRECT pixels;
        const bool isObject = call.argument(0).unboxed().asObject() != nullptr;
        if (isObject && !objectToRect(player->legacy(), call.argument(0), &pixels)) return;
        RenderStateRecord* state = surfaceRecord(n, isObject);
        if (!state) return;
        if (isObject) {
            state->features |= RenderStateRecord::kScrollRect;
            state->scrollRect = SRECT{pixels.xmin * 20, pixels.xmax * 20, pixels.ymin * 20, pixels.ymax * 20};
            player->displayHost().setSurfacesPresent();
        } else {
            state->features &= ~RenderStateRecord::kScrollRect;
        }
        changed(*player, n, true);
        return;
    }
    case 417:
        n->legacyFilters(player->legacy(), call.caller, &call.result);
        return;
    case 418:
        if (argc >= 1) n->setLegacyFilters(player->legacy(), call.argument(0));
        return;
    case 419: {
        ScriptObject* object = player->legacy().displayView()->objectOf(t);
        if (!object) return;
        const ScriptAtom self = ScriptAtom::fromHandle(object->handle(&player->legacy()));
        constructClassWithValues(call, player->legacy(), "vantel.geom.Transform", &self, 1);
        return;
    }
    case 420: {
        ScriptObject* given = argc >= 1 ? call.argument(0).unboxed().asObject() : nullptr;
        auto* handle = given && given->kind() == kLegacyTransformKind
                           ? reinterpret_cast<ScriptObjectHandle*>(given->nativeData())
                           : nullptr;
        ScriptObject* source = handle ? handle->resolve(&player->legacy()) : nullptr;
        ScriptThread* sourceTimeline = source ? source->displayTimeline() : nullptr;
        SObject* from = sourceTimeline ? player->legacy().displayView()->nodeOf(sourceTimeline) : nullptr;
        if (!from) return;
        const SObjectAuxiliaryData* aux = from->auxRead();
        const MATRIX matrix = from->matrix;
        n->setMatrix(matrix);
        n->setColorTransform(aux ? aux->colorTransform : ColorTransform());
        changed(*player, n, false);
        return;
    }
    case 500: {
        const SObjectAuxiliaryData* aux = n->auxRead();
        const uint8_t mode = aux ? aux->blendMode : 1;
        if (mode >= 1 && mode <= 14) {
            ScriptAtom::assign(&call.result, ScriptAtom::fromCString(blendModeName(mode), &player->legacy(),
                                                                     player->rootContentVersion()));
        } else if (mode == 15 && player->rootContentVersion() >= contentversion::kEmptyShaderBlendName) {
            ScriptAtom::assign(&call.result,
                               ScriptAtom::fromCString("", &player->legacy(), player->rootContentVersion()));
        }
        return;
    }
    case 501: {
        if (argc < 1) return;
        uint8_t mode = 1;
        if (!parseBlendModeArg(player->legacy(), call.argument(0), &mode)) return;
        const SObjectAuxiliaryData* aux = n->auxRead();
        if (!aux || aux->blendMode != mode) {
            n->setBlendMode(mode);
            n->invalidate(kNodeChanged, nullptr);
            if (n->usesOwnSurface()) n->flags |= kRestackedOrRecomposed;
        }
        if (player->rootContentVersion() >= contentversion::kScriptTouchedFlag) n->flags |= kScriptTouched;
        return;
    }
    case 503:
        if (argc >= 1) n->setSmoothChildBitmaps(player->legacy().atomToBoolean(call.argument(0)));
        return;
    default:
        return;
    }
}

} // namespace legacyclip

bool setLegacyClipAudioHandler(LegacyClipAudioHandler handler) {
    legacyclip::clipAudioHandler = handler;
    return handler != nullptr;
}

bool legacyMovieClipNativesRegistered() {
    return registerLegacyNativeHandler(legacyclip::kMovieClipClass, legacyclip::legacyMovieClipNatives);
}

} // namespace player
