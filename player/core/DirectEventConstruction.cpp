#include "player/core/DirectEventConstruction.h"

#include "player/core/EventObject.h"
#include "player/core/PlayerQvmCore.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/String.h"
#include "vm/runtime/AotDispatch.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/VTable.h"

namespace qvmplus::directevent {

namespace {

// The builtin codes compiled code passes as an atom; every other code but
// the primitives' is a class, passed as an object pointer.
bool passedAsAtom(uint8_t code) {
    return code == BUILTIN_any || code == BUILTIN_object || code == BUILTIN_void || code == BUILTIN_null;
}

bool passedAsObject(uint8_t code) {
    return !passedAsAtom(code) && code != BUILTIN_int && code != BUILTIN_uint && code != BUILTIN_number &&
           code != BUILTIN_boolean && code != BUILTIN_string && code != BUILTIN_namespace;
}

} // namespace

Initializer initializerOf(player::PlayerQvmCore* core, Toplevel* toplevel, const char* className,
                          int32_t count) {
    Initializer found;
    ClassClosure* cls = core ? core->playerClass(toplevel, className) : nullptr;
    if (!cls) return found;
    MethodEnv* init = cls->ivtable()->init();
    MethodInfo* method = init ? init->method() : nullptr;
    if (!method || !method->has(MethodInfo::kHasCompiledCode) ||
        method->has(MethodInfo::kNeedRest | MethodInfo::kNeedArguments))
        return found;
    MethodSignature* signature = method->getMethodSignature();
    if (!signature || signature->paramCount() != uint32_t(count)) return found;
    found.cls = cls;
    found.env = init;
    found.signature = signature;
    return found;
}

uint8_t ArgConverter::builtinOf(uint32_t param, Traits** type) const {
    Traits* t = signature_->paramType(param);
    if (type) *type = t;
    return t ? uint8_t(t->builtinType) : uint8_t(BUILTIN_any);
}

bool ArgConverter::operator()(const EventStringArg& a, uint32_t param, String*& out) const {
    if (builtinOf(param, nullptr) != BUILTIN_string) return false;
    out = a.value ? a.value : a.text ? core_->internStaticLatin1(a.text) : nullptr;
    return true;
}

bool ArgConverter::operator()(bool a, uint32_t param, int32_t& out) const {
    out = a ? 1 : 0;
    return builtinOf(param, nullptr) == BUILTIN_boolean;
}

bool ArgConverter::operator()(int32_t a, uint32_t param, int32_t& out) const {
    out = a;
    return builtinOf(param, nullptr) == BUILTIN_int;
}

bool ArgConverter::operator()(uint32_t a, uint32_t param, uint32_t& out) const {
    out = a;
    return builtinOf(param, nullptr) == BUILTIN_uint;
}

bool ArgConverter::operator()(double a, uint32_t param, double& out) const {
    out = a;
    return builtinOf(param, nullptr) == BUILTIN_number;
}

bool ArgConverter::operator()(ScriptObject* a, uint32_t param, ScriptObject*& out) const {
    Traits* type = nullptr;
    if (!passedAsObject(builtinOf(param, &type))) return false;
    out = a ? reinterpret_cast<ScriptObject*>(
                  uintptr_t(BaseExecMgr::coerceArgument(core_, init_, a->atom(), type)))
            : nullptr;
    return true;
}

bool ArgConverter::operator()(const EventAnyArg& a, uint32_t param, Atom& out) const {
    Traits* type = nullptr;
    if (!passedAsAtom(builtinOf(param, &type))) return false;
    out = Atom(BaseExecMgr::coerceArgument(core_, init_, a.value, type));
    return true;
}

ScriptObject* createInstance(const Initializer& init, const void** entry) {
    ScriptObject* made = init.cls->ivtable()->createInstanceProc()(init.cls);
    *entry = aotMethodEntry(init.env, made);
    return made;
}

EventObject* builtEvent(ScriptObject* made) {
    auto* event = dynamic_cast<EventObject*>(made);
    if (event) noteTypedEventBuilt();
    return event;
}

} // namespace qvmplus::directevent
