#include "vm/runtime/ScriptFunctionCalls.h"

#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

// A catch scope's traits are made by the reader with this position kind.
constexpr uint8_t kCatchScopeKind = 3;

CodeContext* codeContextOf(MethodEnv* env) {
    if (!env) return nullptr;
    QbcEnv* blockEnv = env->scope()->abcEnv();
    return blockEnv ? blockEnv->codeContext() : nullptr;
}

} // namespace

bool isScriptFunction(ScriptObject* o) {
    if (!o) return false;
    QvmCore* core = o->core();
    Traits* function = core->builtinTraits(kTraitsFunction);
    return function && core->isAtomOfType(o->atom(), function);
}

Atom callScriptFunction(ScriptObject* o, int32_t argc, Atom* argv) {
    return o->call(argc, argv);
}

Atom callScriptFunctionWithoutArguments(ScriptObject* o) {
    Atom argv[1] = {nullObjectAtom};
    return o->call(0, argv);
}

Atom callAtomAsFunction(Toplevel* toplevel, Atom f, int32_t argc, Atom* argv) {
    if (!atomIsObject(f)) toplevel->raiseNotAFunction();
    return static_cast<ScriptObject*>(atomPtr(f))->call(argc, argv);
}

CodeContext* functionCodeContext(ScriptObject* o) {
    if (!isScriptFunction(o)) return nullptr;
    return codeContextOf(o->functionCallEnv());
}

CodeContext* objectClassCodeContext(ScriptObject* o) {
    if (!o || isScriptFunction(o)) return nullptr;
    const uint8_t kind = o->vtable()->traits()->positionKind();
    if (kind == kCatchScopeKind || kind == Traits::kActivation) return nullptr;
    return codeContextOf(o->vtable()->init());
}

} // namespace qvmplus
