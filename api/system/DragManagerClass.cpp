#include "api/system/DragManagerClass.h"

#include <string>

#include "api/system/ClipboardObject.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/PlayerDragManager.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerStageInterface.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"

namespace qvmplus {

DragManagerClass::DragManagerClass(VTable* cvtable) : ClassClosure(cvtable, createPlainInstance) {
    makePlainPrototype();
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    dragManager_ = player ? stageInterfaceOf(*player).dragManager() : nullptr;
    if (dragManager_) dragManager_->setManagerClass(this);
}

bool DragManagerClass::get_isSupported() {
    return dragManager_ && dragManager_->isSupported();
}

String* DragManagerClass::get_dropAction() {
    const std::string action =
        dragManager_ ? dragManager_->dropAction() : player::PlayerDragManager::kNoAction;
    return core()->internFromUTF8(action.data(), int32_t(action.size()));
}

void DragManagerClass::set_dropAction(String* action) {
    if (dragManager_) dragManager_->setDropAction(action ? std::string(UTF8StringCopy(action).c_str()) : "");
}

void DragManagerClass::acceptDragDrop(ScriptObject* target) {
    player::checkNullArgumentForClass(this, target, "target");
    if (dragManager_) dragManager_->acceptDragDrop(target);
}

bool DragManagerClass::get_isDragging() {
    return dragManager_ && dragManager_->isDragging();
}

ScriptObject* DragManagerClass::get_dragInitiator() {
    return dragManager_ ? dragManager_->dragInitiator() : nullptr;
}

void DragManagerClass::doDrag(ScriptObject* initiator, ScriptObject* clipboard, ScriptObject* dragImage,
                              ScriptObject* offset, ScriptObject* allowedActions) {
    player::checkNullArgumentForClass(this, clipboard, "clipboard");
    if (!dragManager_) return;
    if (auto* carried = dynamic_cast<ClipboardObject*>(clipboard))
        if (player::PlatformEClipboard* platform = carried->platformClipboard())
            dragManager_->carryClipboard(platform->flags());
    dragManager_->doDrag(initiator, clipboard, dragImage, offset, allowedActions);
}

} // namespace qvmplus
