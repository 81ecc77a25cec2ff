// What a debugger knows of one source file of a block: its name, the methods
// compiled from it and two line sets. This runtime records no lines and
// answers every query with nothing; the object exists so that a debugging
// core holds the same structure as one with a full debugger.
#pragma once

#include <cstdint>

#include "gc/BitSet.h"
#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"
#include "vm/core/GCList.h"
#include "vm/core/TraceFields.h"

namespace qvmplus {

class MethodInfo;
class String;

// The debugger's view of a source file.
class SourceInfo : public HXgc::GCFinalizedObject {
public:
    virtual int32_t functionCount() const = 0;
    virtual MethodInfo* functionAt(int32_t index) const = 0;
    virtual int32_t lineCount() const = 0;
    virtual bool isValidLine(int32_t line) const = 0;
    virtual bool setBreakpoint(int32_t line) = 0;
    virtual bool clearBreakpoint(int32_t line) = 0;
};

class SourceFile : public SourceInfo {
public:
    static constexpr uint32_t kAllocFlags =
        HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;

    static SourceFile* create(HXgc::GC* gc, String* name);
    ~SourceFile() override;

    int32_t functionCount() const override { return 0; }
    MethodInfo* functionAt(int32_t) const override { return nullptr; }
    int32_t lineCount() const override { return 0; }
    bool isValidLine(int32_t) const override { return false; }
    bool setBreakpoint(int32_t) override { return false; }
    bool clearBreakpoint(int32_t) override { return false; }

    // Lines are not recorded.
    void addLine(int32_t line, MethodInfo* method) {
        (void)line;
        (void)method;
    }
    String* name() const { return name_.get(); }
    const GCList<MethodInfo>& functions() const { return functions_; }

private:
    SourceFile(HXgc::GC* gc, String* name);

    HXgc::GCRCMember<String> name_;
    uintptr_t reserved_ = 0;
    GCList<MethodInfo> functions_;
    // Destroyed second first (members go in reverse order), each back to its
    // four inline words.
    HXgc::BitSet sourceLines_;
    HXgc::BitSet breakpoints_;

public:
    QVM_TRACE_FIELDS(SourceInfo, functions_, name_)
};

} // namespace qvmplus
