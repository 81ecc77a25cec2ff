#include "api/media/MicrophoneProvider.h"

#include <string>

#include "api/media/MicrophoneObject.h"
#include "api/media/PlayerCaptureService.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerSecurity.h"
#include "player/legacy/ScriptObject.h"
#include "player/media/CoreMicrophone.h"
#include "player/media/MicrophoneInstance.h"
#include "player/media/MicrophoneList.h"
#include "player/media/legacy/LegacyMicrophone.h"
#include "player/security/SecurityContextScope.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

player::CorePlayer* providerPlayerOf(Toplevel* toplevel) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(toplevel->core());
    return core ? core->player() : nullptr;
}

} // namespace

MicrophoneObject* MicrophoneProvider::getMicrophone(int32_t index) {
    Toplevel* toplevel = owner_->toplevel();
    player::CorePlayer* player = providerPlayerOf(toplevel);
    player::PlayerCaptureService* service = player::PlayerCaptureService::of(player);
    player::MicrophoneList* list = service ? service->microphoneList() : nullptr;
    if (!list) return nullptr;
    player::SecurityContext* caller = player::currentSecurityContext(toplevel);
    player::SecurityContextScope scope(player::securityOf(player), caller);
    player::ScriptAtom atom = player::ScriptAtom::undefined();
    player::legacyMicrophoneGet(player::legacyOf(*player), *list, index, &atom);
    player::ScriptObject* legacy = atom.isObject() ? atom.asObject() : nullptr;
    if (!legacy) {
        player::ScriptAtom::release(&atom);
        return nullptr;
    }
    auto* object = static_cast<MicrophoneObject*>(owner_->constructNoArgs());
    object->holdLegacyMicrophone(legacy);
    // The device's core microphone hears the newest object and runs its
    // capture as that one needs.
    if (player::MicrophoneInstance* instance =
            player::findMicrophoneForObject(player::legacyOf(*player), *list, atom)) {
        service->setMicrophoneObject(*instance, object, caller);
        instance->device()->updateCapture(false);
    }
    player::ScriptAtom::release(&atom);
    return object;
}

ArrayObject* MicrophoneProvider::names() {
    Toplevel* toplevel = owner_->toplevel();
    player::CorePlayer* player = providerPlayerOf(toplevel);
    player::PlayerCaptureService* service = player::PlayerCaptureService::of(player);
    player::MicrophoneList* list = service ? service->microphoneList() : nullptr;
    if (!list) return nullptr;
    player::SecurityContextScope scope(player::securityOf(player), player::currentSecurityContext(toplevel));
    player::ScriptAtom names = player::ScriptAtom::undefined();
    player::legacyMicrophoneNames(player::legacyOf(*player), *list, &names);
    player::ScriptObject* legacy = names.isObject() ? names.asObject() : nullptr;
    if (!legacy) {
        player::ScriptAtom::release(&names);
        return nullptr;
    }
    ArrayObject* out = static_cast<ArrayClass*>(toplevel->arrayClass())->newArray();
    for (int32_t i = 0;; ++i) {
        // Borrowed: the legacy array keeps its elements.
        player::ScriptAtom element = player::ScriptAtom::undefined();
        legacy->getElement(i, &element);
        if (!element.asString()) break;
        const std::string text = player::ScriptAtom::stringUtf8Copy(element);
        const Atom value = toplevel->core()->internFromUTF8(text.data(), int32_t(text.size()))->atom();
        out->push(&value, 1);
    }
    player::ScriptAtom::release(&names);
    return out;
}

} // namespace qvmplus
