#include "api/display/ContextMenuObject.h"
#include "player/foundation/ContentVersions.h"

#include "api/display/DisplayObject.h"
#include "api/display/StageObject.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/display/SObject.h"
#include "player/security/SecurityContext.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

ContextMenuObject::ContextMenuObject(VTable* ivtable, ScriptObject* delegate)
    : MenuObject(ivtable, delegate) {
    player::SecurityContext* context = player::currentSecurityContext(toplevel());
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    if (!core || !context || context->version < player::contentversion::kClipboardMenuItems) return;
    if (ClassClosure* items = core->playerClass(toplevel(), "vantel.ui:ContextMenuClipboardItems")) {
        Atom argv[1] = {items->atom()};
        clipboardItems_ = QvmCore::atomToScriptObject(items->construct(0, argv));
    }
}

ScriptObject* ContextMenuObject::createFor(ClassClosure* cls) {
    VTable* ivt = cls->ivtable();
    return new (allocate(ivt, sizeof(ContextMenuObject))) ContextMenuObject(ivt, cls->prototype());
}

bool ContextMenuObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = MenuObject::gcTrace(gc, cursor);
    if (cursor == 0) clipboardItems_.trace(gc);
    return more;
}

ScriptObject* ContextMenuItemObject::createFor(ClassClosure* cls) {
    VTable* ivt = cls->ivtable();
    return new (allocate(ivt, sizeof(ContextMenuItemObject))) ContextMenuItemObject(ivt, cls->prototype());
}

bool ContextMenuItemObject::onSelect() {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    if (!player || player->closing() || player->quitting().contentError()) return false;
    StageObject* stage = StageObject::ofPlayerOf(this);
    // The object the request was aimed at, or its nearest interactive
    // ancestor.
    ScriptObject* mouseTarget = nullptr;
    for (player::SObject* n = stage ? stage->contextMenuTarget() : nullptr; n && !mouseTarget; n = n->parent)
        mouseTarget = dynamic_cast<InteractiveObject*>(displayObjectOfNode(n));
    // Cancelable, so that the answer can tell a listener prevented the
    // player's own handling of the choice.
    ContextMenuEventArgs args{.type = core->internStaticLatin1("menuItemSelect"),
                              .cancelable = true,
                              .mouseTarget = mouseTarget,
                              .contextMenuOwner = stage ? stage->contextMenuOwner() : nullptr};
    return dispatchTypedEvent(this, args);
}

} // namespace qvmplus
