#include "api/display/StageObject.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"

namespace qvmplus {

ScriptObject* StageObject::createFor(ClassClosure* cls) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    if (!core || !core->nodeForConstruction()) cls->raiseCannotInstantiate();
    // The player constructs the stage outside any content's code.
    StageObject* stage = makeDisplayObject<StageObject>(cls, true);
    core->noteStageConstructed(stage);
    if (player::SObject* root = stage->node()) stage->attachDisplayList(root->displayList());
    return stage;
}

StageObject::~StageObject() {
    // The list is not read: it holds its stage (counted and traced) while
    // it lives, so a stage dies before it only in the sweep that takes both,
    // and the player that frees the list makes the stage forget it first.
    list_ = nullptr;
}

bool StageObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ContainerObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        list_.trace(gc);
    }
    return more;
}

void StageObject::forgetDisplayNode() {
    list_ = nullptr;
    ContainerObject::forgetDisplayNode();
}

void StageObject::attachDisplayList(player::DisplayList* list) {
    list_ = list;
    if (list) list->setStageObject(this);
}

InteractiveObject* StageObject::get_focus() {
    player::DisplayList* list = list_.get();
    DisplayObject* object = list ? displayObjectOfNode(list->keyFocus) : nullptr;
    if (!object || (object->flags() & kInternalOverlay)) return nullptr;
    return dynamic_cast<InteractiveObject*>(object);
}

void StageObject::set_focus(InteractiveObject* value) {
    // Script moves the focus for this reason.
    constexpr int32_t kScriptFocusReason = 3;
    if (player::DisplayList* list = list_.get())
        list->setTabFocus(value ? value->node() : nullptr, kScriptFocusReason);
}

StageObject* StageObject::ofPlayerOf(ScriptObject* object) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(object->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    player::DisplayList* list = player ? player->stageDisplayList() : nullptr;
    return list && list->stageObject
               ? dynamic_cast<StageObject*>(static_cast<ScriptObject*>(list->stageObject))
               : nullptr;
}

} // namespace qvmplus
