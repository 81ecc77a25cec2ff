#include "player/legacy/DisplayScriptObject.h"

#include <new>

#include "gc/GC.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/VariableIterator.h"

namespace player {

DisplayScriptObject* DisplayScriptObject::create(ScriptThread* timeline, LegacyPlayer* player) {
    return new (allocate(player->collector(), sizeof(DisplayScriptObject)))
        DisplayScriptObject(timeline, player);
}

DisplayScriptObject::DisplayScriptObject(ScriptThread* timeline, LegacyPlayer* player)
    : ScriptObject(player, kMinimumCapacity), timeline_(timeline) {}

DisplayScriptObject::~DisplayScriptObject() {
    if (LegacyPlayer* owner = player(); owner && timeline_) owner->timelineObjectGone(timeline_, this);
    timeline_ = nullptr;
}

void applyInitObject(DisplayScriptObject* target, ScriptObject* initObject) {
    LegacyPlayer* player = target->player();
    if (!player || !initObject) return;
    VariableIterator it(initObject);
    while (ScriptVariable* slot = it.next()) {
        if (slot->flags() & kVarHidden) continue;
        const ScriptAtom name = ScriptObject::nameAtomOf(slot);
        const ScriptAtom value = slot->value.unboxed();
        const int32_t property = player->displayPropertyIndex(name);
        if (property >= 0)
            player->setDisplayPropertyByIndex(target->displayTimeline(), property, value);
        else
            target->setVariable(name, value, 0);
    }
}

} // namespace player
