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
    dragged_ = nullptr;
}

bool StageObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ContainerObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        list_.trace(gc);
        dragged_.trace(gc);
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

void StageObject::startDrag(player::SObject* target, bool lockCenter, const player::SRECT& limits) {
    dragged_ = target;
    drag_.active = true;
    drag_.lockCenter = lockCenter;
    drag_.limits = limits;
    target->invalidate(player::kNodeChanged);
}

void StageObject::stopDrag() {
    dragged_ = nullptr;
    drag_ = Drag{};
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
