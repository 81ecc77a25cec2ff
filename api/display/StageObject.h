// The native half of vantel.display:Stage, as far as construction goes:
// the player constructs one stage per stage display list over the list's
// root node, and the stage records the list (attachDisplayList) so that
// display objects under the root find it.
#pragma once

#include <cstdint>

#include "api/display/ContainerObject.h"
#include "gc/GCMember.h"
#include "player/geometry/SRECT.h"

namespace player {
class DisplayList;
}

namespace qvmplus {

class StageObject : public ContainerObject {
public:
    using ContainerObject::ContainerObject;
    ~StageObject() override;
    // Only the player makes stages: 2012 without the root node waiting.
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    // The list goes with the root node.
    void forgetDisplayNode() override;

    // Records the stage's display list and the stage in it.
    void attachDisplayList(player::DisplayList* list);
    player::DisplayList* displayList() const { return list_.get(); }

    // ---- Natives
    InteractiveObject* get_focus();
    // Gives the keyboard focus to the object's node (null: to nothing).
    void set_focus(InteractiveObject* value);

    // The stage of the player that owns object, or null.
    static StageObject* ofPlayerOf(ScriptObject* object);

private:
    HXgc::GCMember<player::DisplayList> list_;
};

class StageClass : public ClassClosure {
public:
    explicit StageClass(VTable* cvtable) : ClassClosure(cvtable, StageObject::createFor) {}
};

} // namespace qvmplus
