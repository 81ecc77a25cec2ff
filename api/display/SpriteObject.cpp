#include "api/display/SpriteObject.h"

#include <cmath>
#include <limits>

#include "api/display/StageObject.h"
#include "api/geom/RectangleClass.h"
#include "api/system/SymbolLookup.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/content/ScriptThread.h"
#include "player/content/TimelineSound.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerMouseInput.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerTouchInput.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/ScriptAtom.h"
#include "player/security/SecurityContext.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// A drag limit: whole pixels first, then twips.
int32_t dragLimitTwips(double pixels) {
    if (std::isnan(pixels)) return 0;
    const double twips = std::trunc(pixels) * 20.0;
    if (twips >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (twips <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(twips);
}

} // namespace

// A node of the wrong kind for its class: the content is marked failed and
// InvalidQVFError 2136 names the calling content.
void raiseInvalidContent(DisplayObject* object) {
    if (player::CorePlayer* player = object->corePlayer()) legacyOf(*player).setContentError(true);
    Toplevel* t = object->toplevel();
    auto* core = dynamic_cast<player::PlayerQvmCore*>(object->core());
    ClassClosure* cls = core ? core->playerClass(t, "vantel.errors:InvalidQVFError") : nullptr;
    if (!cls) t->raiseOfClassIndex(Toplevel::kClassError, SpriteObject::kInvalidContentError);
    player::SecurityContext* context = player::currentSecurityContext(t);
    String* url = core->internFromUTF8(context ? context->urlText().c_str() : "", -1);
    core->raiseErrorWithArgs(cls, SpriteObject::kInvalidContentError, &url, 1);
}

namespace {

// What SoundTransform calls its five values, in the order of a SoundXform.
constexpr const char* kSoundTransformFields[5] = {"volume", "leftToLeft", "rightToLeft", "leftToRight",
                                                  "rightToRight"};

int32_t soundPercent(double value) {
    const double scaled = value * 100;
    if (std::isnan(scaled)) return 0;
    if (scaled <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (scaled >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return int32_t(std::trunc(scaled));
}

} // namespace

ScriptObject* newSoundTransformOf(Toplevel* toplevel, const player::SoundXform& x) {
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel->core());
    ClassClosure* cls = core->playerClass(toplevel, "vantel.media:SoundTransform");
    if (!cls)
        toplevel->raiseOfClassIndex(Toplevel::kClassReferenceError, kVariableNotDefinedError,
                                    core->internStaticLatin1("vantel.media:SoundTransform"));
    Atom argv[1] = {nullObjectAtom};
    ScriptObject* made = QvmCore::atomToScriptObject(cls->construct(0, argv));
    const int32_t values[5] = {x.volume, x.leftToLeft, x.rightToLeft, x.leftToRight, x.rightToRight};
    for (int i = 0; i < 5; ++i)
        toplevel->setPublicProperty(made->atom(), core->internStaticLatin1(kSoundTransformFields[i]),
                                    core->doubleToAtom(values[i] / 100.0));
    return made;
}

player::SoundXform soundXformOfTransform(Toplevel* toplevel, ScriptObject* transform) {
    QvmCore* core = toplevel->core();
    int32_t values[5];
    for (int i = 0; i < 5; ++i)
        values[i] = soundPercent(core->atomToNumber(toplevel->getPublicProperty(
            transform->atom(), core->internStaticLatin1(kSoundTransformFields[i]))));
    return player::SoundXform{values[0], values[1], values[2], values[3], values[4]};
}

void bindChildName(ScriptObject* object, player::SObject* child, ScriptObject* value) {
    player::StringRep16* text = player::ScriptAtom::fromWord(child->name).asString();
    if (!text) return;
    String* name = object->core()->internFromUTF16(text->chars(), text->length());
    object->toplevel()->setPublicProperty(object->atom(), name, value ? value->atom() : nullObjectAtom);
}

ScriptObject* SpriteObject::createFor(ClassClosure* cls) {
    SpriteObject* sprite = makeDisplayObject<SpriteObject>(cls);
    sprite->finishSpriteConstruction();
    return sprite;
}

void SpriteObject::finishSpriteConstruction() {
    // A class linked to a sprite symbol shows the symbol; any other sprite
    // the running file's shared empty sprite.
    if (!node() && !placeScriptNode(player::findSymbolForClass(toplevel(), traits(), player::kSpriteChar)))
        createOwnNode(player::kSpriteChar, kScriptSpriteCharacter);
    player::SObject* n = node();
    const int32_t kind = n->character ? n->character->kind : -1;
    const bool accepted = kind == player::kSpriteChar || kind == player::kMovieRootChar ||
                          kind == player::kTimelineRootChar || kind == player::kShapeChar;
    if (!accepted) {
        n->kind = player::kSpriteChar;
        if (n->character) n->character->kind = player::kSpriteChar;
        raiseInvalidContent(this);
    }
}

SpriteObject::~SpriteObject() {
    graphics_.clear();
    hitArea_.clear();
}

bool SpriteObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ContainerObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        graphics_.trace(gc);
        hitArea_.trace(gc);
    }
    return more;
}

void SpriteObject::set_hitArea(SpriteObject* value) {
    hitArea_ = value;
    if (player::DisplayList* list = node() ? node()->displayList() : nullptr) list->clearHitCache();
}

void SpriteObject::constructSpriteChildren() {
    player::SObject* n = node();
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    if (n && core) {
        for (player::SObject* child = n->firstChild; child; child = child->nextSibling) {
            if (child->getScriptObject()) continue;
            core->createDisplayObjectForNode(child, false);
            if (DisplayObject* made = displayObjectOfNode(child);
                made && !(child->flags & player::kGeneratedName))
                bindChildName(this, child, made);
        }
    }
    setFlags(flags() | kChildrenConstructed);
}

void SpriteObject::set_buttonMode(bool value) {
    if (value == get_buttonMode()) return;
    setFlags(value ? flags() | kButtonMode : flags() & ~uint32_t(kButtonMode));
    if (player::DisplayList* list = node() ? node()->displayList() : nullptr) list->clearHitCache();
}

void SpriteObject::set_useHandCursor(bool value) {
    if (player::CorePlayer* player = corePlayer()) mouseInputOf(*player).resetCursorChoice();
    setFlags(value ? flags() & ~uint32_t(kHandCursorOff) : flags() | kHandCursorOff);
}

ScriptObject* SpriteObject::get_soundTransform() {
    player::SObject* n = node();
    auto* line = n ? dynamic_cast<player::ScriptThread*>(n->timeline) : nullptr;
    player::TimelineSound* record = line ? line->soundInfo() : nullptr;
    return newSoundTransformOf(toplevel(), record ? record->transform : player::SoundXform{});
}

void SpriteObject::set_soundTransform(ScriptObject* value) {
    player::checkNullArgumentForObject(this, value, "soundTransform");
    player::SObject* n = node();
    auto* line = n ? dynamic_cast<player::ScriptThread*>(n->timeline) : nullptr;
    if (player::TimelineSound* record = line ? line->soundInfo() : nullptr)
        record->transform = soundXformOfTransform(toplevel(), value);
}

void SpriteObject::startDrag(bool lockCenter, RectangleObject* bounds) {
    player::SObject* target = node();
    player::CorePlayer* player = corePlayer();
    if (!target || !player) return;
    if (bounds) {
        mouseInputOf(*player).startDrag(
            target, lockCenter, true, dragLimitTwips(bounds->x()), dragLimitTwips(bounds->y()),
            dragLimitTwips(bounds->x() + bounds->width()), dragLimitTwips(bounds->y() + bounds->height()));
    } else {
        mouseInputOf(*player).startDrag(target, lockCenter, false, 0, 0, 0, 0);
    }
    target->invalidate(player::kNodeChanged);
}

void SpriteObject::startTouchDrag(int32_t touchPointID, bool lockCenter, RectangleObject* bounds) {
    player::SObject* target = node();
    player::CorePlayer* player = corePlayer();
    if (!target || !player) return;
    const bool started =
        bounds
            ? touchInputOf(*player).startTouchDrag(touchPointID, target, lockCenter, true,
                                                   dragLimitTwips(bounds->x()), dragLimitTwips(bounds->y()),
                                                   dragLimitTwips(bounds->x() + bounds->width()),
                                                   dragLimitTwips(bounds->y() + bounds->height()))
            : touchInputOf(*player).startTouchDrag(touchPointID, target, lockCenter, false, 0, 0, 0, 0);
    if (started) target->invalidate(player::kNodeChanged);
}

void SpriteObject::stopTouchDrag(int32_t touchPointID) {
    if (player::CorePlayer* player = corePlayer()) touchInputOf(*player).stopTouchDrag(touchPointID);
}

void SpriteObject::stopDrag() {
    // There is one mouse drag: any sprite ends it, whichever sprite it moves.
    if (player::CorePlayer* player = corePlayer()) mouseInputOf(*player).stopDrag();
}

DisplayObject* SpriteObject::get_dropTarget() {
    const player::SObjectAuxiliaryData* record = node() ? node()->auxRead() : nullptr;
    auto* object = record ? static_cast<ScriptObject*>(record->dropTargetObject) : nullptr;
    return object ? dynamic_cast<DisplayObject*>(object) : nullptr;
}

ScriptObject* ShapeObject::createFor(ClassClosure* cls) {
    ShapeObject* shape = makeDisplayObject<ShapeObject>(cls);
    if (!shape->node()) shape->createOwnNode(player::kShapeChar, SpriteObject::kPlaceholderShapeCharacter);
    player::SObject* n = shape->node();
    if (n->kind != player::kShapeChar) {
        n->kind = player::kShapeChar;
        if (n->character) n->character->kind = player::kShapeChar;
        raiseInvalidContent(shape);
    }
    return shape;
}

ShapeObject::~ShapeObject() {
    graphics_.clear();
}

bool ShapeObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = DisplayObject::gcTrace(gc, cursor);
    if (cursor == 0) graphics_.trace(gc);
    return more;
}

ScriptObject* MorphShapeObject::createFor(ClassClosure* cls) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    if (!core || !core->nodeForConstruction()) cls->raiseCannotInstantiate();
    return makeDisplayObject<MorphShapeObject>(cls);
}

} // namespace qvmplus
