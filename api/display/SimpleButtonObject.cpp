#include "api/display/SimpleButtonObject.h"

#include "api/system/shared/ApiRoutines.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/CharacterRecord.h"
#include "player/display/ChildArray.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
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
    if (!button->node()) button->createOwnNode(player::kButtonChar, kEmptyButtonCharacter);
    return button;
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
    try {
        player::DisplayList::removeChild(n->childArray->at(i), notify);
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

void SimpleButtonObject::set_upState(DisplayObject* value) {
    up_ = value;
    if (state_ == kUp) showState(kUp, true);
}

void SimpleButtonObject::set_overState(DisplayObject* value) {
    over_ = value;
    if (state_ == kOver) showState(kOver, true);
    if (state_ == kOverPressed) showState(kOverPressed, true);
}

void SimpleButtonObject::set_downState(DisplayObject* value) {
    down_ = value;
    if (state_ == kDown) showState(kDown, true);
}

} // namespace qvmplus
