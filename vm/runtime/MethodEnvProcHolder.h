// The part of a method environment that calls go through: the typed entry
// procedure, first word after the vtable, so a typed call costs one
// indirect call through the environment.
#pragma once

#include <cstdint>

#include "gc/GCTraceableBase.h"
#include "vm/bytecode/AotBlockInfo.h"

namespace qvmplus {

class MethodEnv;

class MethodEnvProcHolder : public HXgc::GCTraceableBase {
public:
    // (environment, argument count, native argument area of 8-byte slots)
    // → the native result of the method's return type, as one word.
    using CallProc = NativeCallProc;

    CallProc callProc() const { return callProc_; }
    void setCallProc(CallProc p) { callProc_ = p; }

protected:
    CallProc callProc_ = nullptr;
};

} // namespace qvmplus
