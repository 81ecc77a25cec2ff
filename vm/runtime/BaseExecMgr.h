// The execution manager of this system: no interpreter and no just-in-time
// compiler; a method runs as compiled code or not at all. An environment
// starts with a first-call stub that, on its first typed call, takes the
// method's typed entry (its compiled code), stores it into the environment
// and calls it; later calls go straight to the stored entry. A method
// without code raises VerifyError 1107.
//
// A managed, finalized object made by its core (ExecMgr::of) and
// kept alive by it.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "vm/runtime/ExecMgr.h"
#include "vm/runtime/MethodEnvProcHolder.h"

namespace qvmplus {

class MethodInfo;
class QvmCore;

class BaseExecMgr : public ExecMgr {
public:
    static constexpr uint32_t kAllocFlags = HXgc::GC::kZero | HXgc::GC::kFinalize;

    static BaseExecMgr* create(QvmCore* core);

    void initMethodEnv(MethodEnv* env) override;
    void notifyVTableResolved(VTable* vtable) override;

    QvmCore* core() const { return core_; }

    // The first-call stub of every environment.
    static uintptr_t envFirstCallStub(MethodEnv* env, int32_t argc, uint64_t* args);
    // The typed entry of a method: its compiled code's invoker, or null
    // without.
    static MethodEnvProcHolder::CallProc typedEntryOf(const MethodInfo* method);

protected:
    explicit BaseExecMgr(QvmCore* core) : core_(core) {}

private:
    QvmCore* core_;
};

} // namespace qvmplus
