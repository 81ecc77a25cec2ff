#include "player/core/DirectEventConstruction.h"

#include "player/core/DynamicTypeCast.h"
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
    const MethodSignature* signature = directSignature(init, count);
    if (!signature) return found;
    found.cls = cls;
    found.env = init;
    found.signature = signature;
    return found;
}

const MethodSignature* directSignature(MethodEnv* init, int32_t count) {
    MethodInfo* method = init ? init->method() : nullptr;
    if (!method || !method->has(MethodInfo::kHasCompiledCode) ||
        method->has(MethodInfo::kNeedRest | MethodInfo::kNeedArguments))
        return nullptr;
    MethodSignature* signature = method->getMethodSignature();
    return signature && signature->paramCount() == uint32_t(count) ? signature : nullptr;
}

bool ArgConverter::fits(uint32_t param, Form form) const {
    Traits* t = signature_->paramType(param);
    const uint8_t code = t ? uint8_t(t->builtinType) : uint8_t(BUILTIN_any);
    switch (form) {
    case Form::String:
        return code == BUILTIN_string;
    case Form::Boolean:
        return code == BUILTIN_boolean;
    case Form::Int:
        return code == BUILTIN_int;
    case Form::Uint:
        return code == BUILTIN_uint;
    case Form::Number:
        return code == BUILTIN_number;
    case Form::Object:
        return passedAsObject(code);
    case Form::Any:
        return passedAsAtom(code);
    }
    return false;
}

String* ArgConverter::intern(const char* text) const {
    return core_->internStaticLatin1(text);
}

ScriptObject* ArgConverter::coerceObject(ScriptObject* a, uint32_t param) const {
    return reinterpret_cast<ScriptObject*>(
        uintptr_t(BaseExecMgr::coerceArgument(core_, init_, a->atom(), signature_->paramType(param))));
}

Atom ArgConverter::coerceAny(Atom a, uint32_t param) const {
    return Atom(BaseExecMgr::coerceArgument(core_, init_, a, signature_->paramType(param)));
}

ScriptObject* createInstance(const Initializer& init, const void** entry) {
    ScriptObject* made = init.cls->ivtable()->createInstanceProc()(init.cls);
    *entry = aotMethodEntry(init.env, made);
    return made;
}

EventObject* builtEvent(ScriptObject* made) {
    auto* event = castByDynamicType<EventObject>(made);
    if (event) noteTypedEventBuilt();
    return event;
}

} // namespace qvmplus::directevent
