#include "api/system/InputDeviceClasses.h"

#include "api/system/shared/ApiRoutines.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"

namespace qvmplus {

namespace {

void showMouseOf(ClassClosure* cls, bool show) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    if (player::CorePlayer* player = core ? core->player() : nullptr) player->showMouse(show);
}

} // namespace

MouseClass::MouseClass(VTable* cvtable) : ClassClosure(cvtable, player::refuseScriptInstance) {
    makePlainPrototype();
}

void MouseClass::hide() {
    showMouseOf(this, false);
}

void MouseClass::show() {
    showMouseOf(this, true);
}

} // namespace qvmplus
