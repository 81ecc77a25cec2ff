#include "api/display/SimpleButtonObject.h"

#include <algorithm>
#include <vector>

#include "api/display/ContainerObject.h"
#include "api/display/SpriteObject.h"
#include "api/system/SymbolLookup.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/ButtonRecords.h"
#include "player/display/CharacterRecord.h"
#include "player/display/ChildArray.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "vm/core/RCList.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kButtonAddSelfError = 2024;
constexpr int32_t kButtonAddAncestorError = 2150;

} // namespace

ScriptObject* SimpleButtonObject::createFor(ClassClosure* cls) {
    SimpleButtonObject* button = makeDisplayObject<SimpleButtonObject>(cls);
    if (player::SObject* n = button->node()) {
        if (n->kind != player::kButtonChar) {
            n->kind = player::kButtonChar;
            if (n->character) n->character->kind = player::kButtonChar;
            raiseInvalidContent(button);
        }
    } else {
        // A class linked to a button symbol shows the symbol; any other
        // button gets an empty button node.
        player::CharacterRecord* symbol =
            player::findSymbolForClass(button->toplevel(), button->traits(), player::kButtonChar);
        if (!symbol || !button->placeScriptNode(symbol))
            button->createOwnNode(player::kButtonChar, kEmptyButtonCharacter);
    }
    button->buildStates();
    return button;
}

DisplayObject* SimpleButtonObject::stateObject(const std::vector<DisplayObject*>& objects) {
    if (objects.size() == 1) return objects[0];
    // None, or several: a new Sprite holding them in order.
    auto* core = static_cast<player::PlayerQvmCore*>(this->core());
    ClassClosure* cls = core->playerClass(toplevel(), "vantel.display:Sprite");
    if (!cls)
        toplevel()->raiseOfClassIndex(Toplevel::kClassReferenceError, kVariableNotDefinedError,
                                      core->internStaticLatin1("Sprite"));
    Atom argv[1] = {nullObjectAtom};
    auto* sprite = dynamic_cast<ContainerObject*>(QvmCore::atomToScriptObject(cls->construct(0, argv)));
    if (!sprite) return nullptr;
    for (DisplayObject* object : objects) sprite->addChild(object);
    return sprite;
}

void SimpleButtonObject::buildStates() {
    player::SObject* n = node();
    player::CorePlayer* player = corePlayer();
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    player::DisplayList* list = n->displayList() ? n->displayList()
                                : player         ? player->stageDisplayList()
                                                 : nullptr;
    const player::CharacterRecord* c = n->character;
    if (!list || !core || !c || !c->data || c->dataLength <= 0 ||
        c->dataLength == player::CharacterRecord::kNoLength)
        return;
    fillStates(n, c, list, core);
    showState(kUp, false);
}

void SimpleButtonObject::fillStates(player::SObject* n, const player::CharacterRecord* c,
                                    player::DisplayList* list, player::PlayerQvmCore* core) {
    // A button script made is on no timeline yet: its state objects are
    // made as content of the file that holds its character.
    struct BorrowedTimeline {
        player::SObject* node;
        bool borrowed;
        ~BorrowedTimeline() {
            if (borrowed) node->setTimeline(nullptr);
        }
    } borrowed{n, false};
    if (!n->timeline && !n->parent && c->owner) {
        n->setTimeline(c->owner->rootTimeline());
        borrowed.borrowed = true;
    }
    // Each state's objects, by the depth of their nodes (equal depths in
    // record order).
    struct Entry {
        DisplayObject* object;
        int32_t depth;
    };
    std::vector<Entry> states[4];
    HeldObjects<ScriptObject> keep(core->gc(), 4);
    const bool whole =
        player::visitButtonRecords(n, [&](uint8_t bits, const player::PlacementRecord& placement) {
            for (int32_t state = 0; state < 4; ++state) {
                if (!(bits & (1u << state))) continue;
                player::SObject* placed = list->placeObject(n, placement);
                if (!placed) continue;
                core->createDisplayObjectForNode(placed, false);
                DisplayObject* object = displayObjectOfNode(placed);
                if (!object) continue;
                keep.add(object);
                std::vector<Entry>& entries = states[state];
                auto at = std::find_if(entries.begin(), entries.end(),
                                       [&](const Entry& e) { return e.depth > placed->depth; });
                entries.insert(at, Entry{object, placed->depth});
                removeLastChild(false);
                // Off the button, the object lives as long as its script
                // object: it keeps no timeline of its placer's, which may go first.
                if (placed->timeline && placed->timeline->rootNode() != placed) placed->setTimeline(nullptr);
            }
        });
    if (!whole) toplevel()->raiseVerifyError(kCorruptQbcError);
    DisplayObject* made[4];
    for (int32_t state = 0; state < 4; ++state) {
        std::vector<DisplayObject*> objects;
        for (const Entry& e : states[state]) objects.push_back(e.object);
        made[state] = stateObject(objects);
        keep.add(made[state]);
    }
    up_ = made[0];
    over_ = made[1];
    down_ = made[2];
    hitTest_ = made[3];
}

SimpleButtonObject::~SimpleButtonObject() {
    up_.clear();
    over_.clear();
    down_.clear();
    hitTest_.clear();
}

bool SimpleButtonObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = InteractiveObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        up_.trace(gc);
        over_.trace(gc);
        down_.trace(gc);
        hitTest_.trace(gc);
    }
    return more;
}

DisplayObject* SimpleButtonObject::objectForState(int32_t state) const {
    switch (state) {
    case kOver:
    case kOverPressed:
        return over_.get();
    case kDown:
        return down_.get();
    default:
        return up_.get();
    }
}

void SimpleButtonObject::removeLastChild(bool notify) {
    player::SObject* n = node();
    if (n->flags & player::kChildArrayStale || !n->childArray) n->rebuildChildArray();
    const int32_t i = n->childCount - 1;
    if (i < 0) toplevel()->raiseOfClassIndex(Toplevel::kClassRangeError, errorids::kIndexOutOfBoundsError);
    player::SObject* child = n->childArray->at(i);
    try {
        player::DisplayList::removeChild(child, notify);
        // A state object shown under a button a timeline placed took that
        // timeline; off the button it lives as long as its script object,
        // which the timeline's file may not.
        if (child->timeline && child->timeline->rootNode() != child) child->setTimeline(nullptr);
    } catch (const player::DisplayScriptError& e) {
        toplevel()->raiseOfClassIndex(Toplevel::kClassError, e.errorId);
    }
}

void SimpleButtonObject::addStateChild(DisplayObject* child) {
    player::checkNullArgumentForObject(this, child, "child");
    if (child == this) toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kButtonAddSelfError);
    player::SObject* n = node();
    player::SObject* c = child->node();
    if (!n || !c) return;
    if (c->isAncestorOrSelf(n))
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kButtonAddAncestorError);
    try {
        player::DisplayList::addChild(c, n, 0, true);
    } catch (const player::DisplayScriptError& e) {
        toplevel()->raiseOfClassIndex(Toplevel::kClassError, e.errorId);
    }
}

void SimpleButtonObject::showState(int32_t state, bool forced) {
    player::SObject* n = node();
    if (!n || (!forced && state == state_)) return;
    state_ = state;
    // What the switch raises is the button's uncaught error, not the caller's.
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    TryFrame frame(this->core());
    try {
        while (n->firstChild) removeLastChild(true);
        if (DisplayObject* shown = objectForState(state)) addStateChild(shown);
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        if (core) core->reportUncaughtErrorFor(thrown.exception, this);
    }
}

bool SimpleButtonObject::buttonFlag(int32_t bit) const {
    const uint8_t mask = uint8_t(1u << bit);
    if (buttonFlagsSet_ & mask) return (buttonFlags_ & mask) != 0;
    if (bit != 2) return true;
    player::SObject* n = node();
    return n && n->kind == player::kButtonChar && n->character && (n->character->menuFlags & 1);
}

void SimpleButtonObject::setButtonFlag(int32_t bit, bool value) {
    const uint8_t mask = uint8_t(1u << bit);
    buttonFlagsSet_ |= mask;
    if (value)
        buttonFlags_ |= mask;
    else
        buttonFlags_ &= uint8_t(~mask);
}

void SimpleButtonObject::setButtonFlagAndCursor(int32_t bit, bool value) {
    if (bit == 0)
        if (player::CorePlayer* player = corePlayer()) player->mouseInput().resetCursorChoice();
    setButtonFlag(bit, value);
}

ScriptObject* SimpleButtonObject::get_soundTransform() {
    player::CorePlayer* player = corePlayer();
    return newSoundTransformOf(toplevel(),
                               player ? player->views().buttonSoundTransform : player::SoundXform{});
}

void SimpleButtonObject::set_soundTransform(ScriptObject* value) {
    player::checkNullArgumentForObject(this, value, "sndTransform");
    if (player::CorePlayer* player = corePlayer())
        player->views().buttonSoundTransform = soundXformOfTransform(toplevel(), value);
}

void SimpleButtonObject::setUpState(DisplayObject* value) {
    up_ = value;
    if (state_ == kUp) showState(kUp, true);
}

void SimpleButtonObject::setOverState(DisplayObject* value) {
    over_ = value;
    if (state_ == kOver) showState(kOver, true);
    if (state_ == kOverPressed) showState(kOverPressed, true);
}

void SimpleButtonObject::setDownState(DisplayObject* value) {
    down_ = value;
    if (state_ == kDown) showState(kDown, true);
}

} // namespace qvmplus
