// What a debugger knows of one bytecode block: its source files and the
// debugger records of its methods. This runtime keeps what the block's
// debug pass makes and answers every query with nothing.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"
#include "gc/RCObject.h"
#include "vm/core/GCList.h"
#include "vm/core/TraceFields.h"

namespace qvmplus {

class DebuggerMethodInfo;
class HeapHashtable;
class QvmCore;
class SourceFile;
class SourceInfo;
class String;

// The debugger's view of a block.
class QbcInfo : public HXgc::GCFinalizedObject {
public:
    virtual int32_t sourceCount() const = 0;
    virtual SourceInfo* sourceAt(int32_t index) const = 0;
    virtual uint64_t byteSize() const = 0;
};

class QbcFile : public QbcInfo {
public:
    static constexpr uint32_t kAllocFlags =
        HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;

    // tag: the creator's number for the block (0 from the block's debug
    // pass); methodCount: the block's methods, each without a record yet.
    static QbcFile* create(QvmCore* core, int32_t tag, uint32_t methodCount = 0);
    ~QbcFile() override;

    int32_t sourceCount() const override { return 0; }
    SourceInfo* sourceAt(int32_t) const override { return nullptr; }
    uint64_t byteSize() const override { return 0; }

    // Source files are not indexed: nothing is ever found, and adding does
    // nothing.
    SourceFile* findSource(String* name) const {
        (void)name;
        return nullptr;
    }
    void addSource(SourceFile* file) { (void)file; }

    QvmCore* core() const { return core_; }
    int32_t tag() const { return tag_; }
    const GCList<SourceFile>& sources() const { return sources_; }
    // The debugger record of method i of the block (null: none).
    DebuggerMethodInfo* methodInfo(uint32_t i) const {
        return i < methodInfos_.length() ? methodInfos_.get(i) : nullptr;
    }
    void setMethodInfo(uint32_t i, DebuggerMethodInfo* info) {
        if (i < methodInfos_.length()) methodInfos_.set(i, info);
    }
    uint32_t methodCount() const { return methodInfos_.length(); }

private:
    QbcFile(QvmCore* core, int32_t tag, uint32_t methodCount);

    QvmCore* core_;
    HXgc::GCRCMember<HXgc::RCObject> counted_;
    HXgc::GCMember<HeapHashtable> sourcesByName_;
    GCList<SourceFile> sources_;
    int32_t tag_;
    GCList<DebuggerMethodInfo> methodInfos_;

public:
    QVM_TRACE_FIELDS(QbcInfo, counted_, sources_, sourcesByName_, methodInfos_)
};

} // namespace qvmplus
