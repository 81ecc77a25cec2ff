#include "api/system/KeyboardClass.h"

#include "api/system/shared/ApiRoutines.h"
#include "player/core/PlayerKeyboard.h"
#include "player/core/PlayerQvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

namespace qvmplus {

KeyboardClass::KeyboardClass(VTable* cvtable) : ClassClosure(cvtable, player::refuseScriptInstance) {
    makePlainPrototype();
}

bool KeyboardClass::get_capsLock() {
    return false;
}

bool KeyboardClass::get_numLock() {
    return false;
}

bool KeyboardClass::get_hasVirtualKeyboard() {
    return true;
}

String* KeyboardClass::get_physicalKeyboardType() {
    return core()->internStaticLatin1("none");
}

bool KeyboardClass::isAccessible() {
    player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(core());
    player::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    player::SecurityContext* recorded =
        player ? player::keyboardOf(*player).lastKey().securityContext : nullptr;
    return !recorded || player::SecurityContext::canAccess(caller, recorded, 0);
}

} // namespace qvmplus
