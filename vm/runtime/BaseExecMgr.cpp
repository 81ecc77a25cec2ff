#include "vm/runtime/BaseExecMgr.h"

#include <new>

#include "gc/GC-inline.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

ExecMgr* ExecMgr::of(QvmCore* core) {
    if (HXgc::GCTraceableBase* mine = core->extension(QvmCore::Extension::kExecMgr))
        return static_cast<ExecMgr*>(mine);
    ExecMgr* made = BaseExecMgr::create(core);
    core->setExtension(QvmCore::Extension::kExecMgr, made);
    return made;
}

BaseExecMgr* BaseExecMgr::create(QvmCore* core) {
    return new (core->gc()->allocate(sizeof(BaseExecMgr), kAllocFlags)) BaseExecMgr(core);
}

void BaseExecMgr::initMethodEnv(MethodEnv* env) {
    env->setCallProc(envFirstCallStub);
}

void BaseExecMgr::notifyVTableResolved(VTable* vtable) {
    // Nothing to prepare without an interpreter or a just-in-time compiler.
    (void)vtable;
}

MethodEnvProcHolder::CallProc BaseExecMgr::typedEntryOf(const MethodInfo* method) {
    // Compiled code has its method's own C++ signature; generic calls go
    // through the invoker generated for its shape.
    return method->has(MethodInfo::kHasCompiledCode) ? method->thunk() : nullptr;
}

uintptr_t BaseExecMgr::envFirstCallStub(MethodEnv* env, int32_t argc, uint64_t* args) {
    MethodEnvProcHolder::CallProc entry = typedEntryOf(env->method());
    // A method without code cannot run: "The QBC data is corrupt, attempt
    // to read out of bounds."
    if (!entry) env->toplevel()->raiseVerifyError(kCorruptQbcError);
    env->setCallProc(entry);
    return entry(env, argc, args);
}

} // namespace qvmplus
