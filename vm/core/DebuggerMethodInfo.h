// What a debugger knows of one method: its code size, register count, scope
// depth and register names (each "undefined" until the block names it).
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "vm/core/RCList.h"
#include "vm/core/String.h"
#include "vm/core/TraceFields.h"

namespace qvmplus {

class QvmCore;

class DebuggerMethodInfo : public HXgc::GCFinalizedObject {
public:
    static constexpr uint32_t kAllocFlags =
        HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;

    // codeSize -1: unknown (compiled code has no bytecode size to give).
    static DebuggerMethodInfo* create(QvmCore* core, int32_t codeSize, int32_t registerCount,
                                      int32_t scopeDepth);
    ~DebuggerMethodInfo() override;

    int32_t codeSize() const { return codeSize_; }
    int32_t registerCount() const { return int32_t(registerNames_.length()); }
    int32_t scopeDepth() const { return scopeDepth_; }
    String* registerName(int32_t i) const { return registerNames_.get(uint32_t(i)); }
    // Names register i while it still has the placeholder name; a register
    // outside the count is ignored.
    void setRegisterName(int32_t i, String* name);

private:
    DebuggerMethodInfo(QvmCore* core, int32_t codeSize, int32_t registerCount, int32_t scopeDepth);

    QvmCore* core_;
    int32_t codeSize_;
    int32_t scopeDepth_;
    RCList<String> registerNames_;

public:
    QVM_TRACE_FIELDS(HXgc::GCFinalizedObject, registerNames_)
};

} // namespace qvmplus
