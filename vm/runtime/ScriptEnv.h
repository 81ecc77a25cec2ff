// The environment of a script's initializer, which also owns the script's
// global object: made on the first use of the script (a definition lookup
// that reaches it, or the start of an entry script), once.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/GCMember.h"
#include "vm/core/TraceFields.h"
#include "vm/runtime/MethodEnv.h"

namespace qvmplus {

class ScriptObject;

class ScriptEnv : public MethodEnv {
public:
    // Finalized as well: the global object is a counted reference.
    static constexpr uint32_t kAllocFlags = MethodEnv::kAllocFlags | HXgc::GC::kFinalize;

    static ScriptEnv* create(HXgc::GC* gc, MethodInfo* init, ScopeChain* scope);
    ~ScriptEnv() override;

    // The global object, or null before initGlobal.
    ScriptObject* global() const { return global_; }
    // Resolves the scope's VTable against the scope (once), makes the global
    // object for it with the Object class's prototype as delegate (none
    // while there is no Object class) and keeps it; returns it.
    ScriptObject* initGlobal();
    // The global object, made on first use and the initializer then run
    // with it as receiver (kept before the initializer runs, so lookups the
    // initializer makes find it). A builtin script only defines classes and
    // functions: one cut short (a stack overflow at its start, say) would
    // leave its names without values for the rest of the run, so its global
    // is dropped and the script runs again, on a new global, when next
    // needed; the error propagates.
    ScriptObject* initializedGlobal();
    // Drops global when it is still the script's, so that the next use
    // makes a new one and runs the initializer again.
    void forgetGlobal(ScriptObject* global) {
        if (global_.get() == global) global_.clear();
    }

    QVM_TRACE_FIELDS(MethodEnv, global_)

private:
    ScriptEnv(MethodInfo* init, ScopeChain* scope) : MethodEnv(init, scope) {}

    HXgc::GCRCMember<ScriptObject> global_;
};

} // namespace qvmplus
