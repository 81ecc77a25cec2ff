// The native half of vantel.desktop:NativeDragManager, a class of static
// members only, forwarding to the player's drag manager. The class object
// takes the drag manager when it is made (none when the player has none)
// and registers itself with it; without one every answer is the neutral
// one of a platform without drag and drop.
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace player {
class PlayerDragManager;
}

namespace qvmplus {

class String;

class DragManagerClass : public ClassClosure {
public:
    explicit DragManagerClass(VTable* cvtable);

    bool get_isSupported();
    String* get_dropAction();
    void set_dropAction(String* action);
    // TypeError 2007 naming "target" for null.
    void acceptDragDrop(ScriptObject* target);
    bool get_isDragging();
    ScriptObject* get_dragInitiator();
    // TypeError 2007 naming "clipboard" for a null clipboard; a null
    // initiator passes.
    void doDrag(ScriptObject* initiator, ScriptObject* clipboard, ScriptObject* dragImage,
                ScriptObject* offset, ScriptObject* allowedActions);

    player::PlayerDragManager* dragManager() const { return dragManager_; }

private:
    player::PlayerDragManager* dragManager_ = nullptr;
};

} // namespace qvmplus
