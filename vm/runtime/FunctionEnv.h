// The environment of a function closure: a method environment that also
// points back at the function object it belongs to (set when the closure is
// made), which `arguments.callee` names.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/GCMember.h"
#include "vm/core/TraceFields.h"
#include "vm/runtime/MethodEnv.h"

namespace qvmplus {

class ScriptObject;

class FunctionEnv : public MethodEnv {
public:
    // Finalized as well: the function object is a counted reference.
    static constexpr uint32_t kAllocFlags = MethodEnv::kAllocFlags | HXgc::GC::kFinalize;

    static FunctionEnv* create(HXgc::GC* gc, MethodInfo* method, ScopeChain* scope);
    ~FunctionEnv() override;

    ScriptObject* closure() const { return closure_; }
    void setClosure(ScriptObject* f) { closure_ = f; }

    QVM_TRACE_FIELDS(MethodEnv, closure_)

private:
    FunctionEnv(MethodInfo* method, ScopeChain* scope) : MethodEnv(method, scope) {}

    HXgc::GCRCMember<ScriptObject> closure_;
};

} // namespace qvmplus
