#include "player/legacy/LegacyGlobalClasses.h"

#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/VariableIterator.h"

namespace player {

ScriptVariable* defineNativeFunction(LegacyPlayer& player, ScriptObject* object, const char* name,
                                     NativeBlock::NativeFunction handler, uintptr_t data) {
    if (!object) return nullptr;
    ScriptObject* function = player.createScriptObject(ScriptObject::kMinimumCapacity);
    if (!function) return nullptr;
    RCScriptAtom held(ScriptAtom::fromObjectPointer(function));
    function->setNativeFunction(handler);
    function->setNativeData(data);
    return object->setVariable(player.nameToAtom(name), held.get(), 0);
}

bool makeNativeClass(LegacyPlayer& player, ScriptObject* object, const char* name,
                     NativeBlock::NativeFunction handler, uintptr_t data, ScriptObject** klassOut,
                     ScriptObject** prototypeOut) {
    if (!object) return false;
    ScriptObject* klass = player.createScriptObject(ScriptObject::kMinimumCapacity);
    if (!klass) return false;
    RCScriptAtom heldClass(ScriptAtom::fromObjectPointer(klass));
    ScriptObject* prototype = player.createScriptObject(ScriptObject::kMinimumCapacity);
    if (!prototype) return false;
    RCScriptAtom heldPrototype(ScriptAtom::fromObjectPointer(prototype));
    player.setClassPrototype(prototype, "Object", false);
    prototype->setVariable(player.constructorAtom(), heldClass.get(), kVarHidden | kVarPermanent);
    klass->setVariable(player.prototypeAtom(), heldPrototype.get(), kVarHidden | kVarPermanent);
    klass->setNativeFunction(handler);
    klass->setNativeData(data);
    player.setClassPrototype(klass, "Function", true);
    object->setVariable(player.nameToAtom(name), heldClass.get(), 0);
    if (klassOut) *klassOut = klass;
    if (prototypeOut) *prototypeOut = prototype;
    return true;
}

void hideAllVariables(ScriptObject* object) {
    if (!object) return;
    VariableIterator it(object);
    while (ScriptVariable* slot = it.next()) slot->setFlags(kVarHidden);
}

} // namespace player
