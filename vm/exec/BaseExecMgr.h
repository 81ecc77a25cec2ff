// The execution manager of this system: no interpreter and no just-in-time
// compiler. A method runs as compiled code or not at all. An environment
// starts with a first-call stub that, on its first typed call, fetches the
// method's typed entry (its compiled code), stores it into the environment
// and calls it; a method without code raises VerifyError 1107.
#pragma once

#include <cstdint>

#include "vm/exec/ExecMgr.h"
#include "vm/exec/MethodEnvProcHolder.h"

namespace qvmplus {

class QvmCore;

class BaseExecMgr : public ExecMgr {
public:
    explicit BaseExecMgr(QvmCore* core) : core_(core) {}

    void initMethodEnv(MethodEnv* env) override;
    void notifyVTableResolved(VTable* vtable) override;

    QvmCore* core() const { return core_; }

    // The first-call stub of every environment.
    static uintptr_t envFirstCallStub(MethodEnv* env, int32_t argc, uint32_t* args);

private:
    QvmCore* core_;
};

} // namespace qvmplus
