// The debugger of a VM core. The embedder makes one (QvmCore::createDebugger)
// when its debugger setting is on; the core then keeps it in its debugger
// slot and tells it of thrown exceptions, and every block with debug
// information is described to it by a QbcFile. This runtime's debugger keeps
// that structure only: a debugging core behaves like a plain one apart from
// the memory these objects take (and error texts given in full).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"
#include "gc/PointerHashtable.h"
#include "gc/RCObject.h"
#include "vm/core/GCList.h"
#include "vm/core/TraceFields.h"

namespace qvmplus {

class MethodEnv;
class PoolObject;
class QbcFile;
class QvmCore;
class ScriptException;

class Debugger : public HXgc::GCFinalizedObject {
public:
    static constexpr uint32_t kAllocFlags =
        HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;

    ~Debugger() override;

    // Whether the debugger stops for a thrown exception (willBeCaught: a frame
    // of the running code will catch it).
    virtual bool filterException(ScriptException* e, bool willBeCaught) = 0;
    // Gives control to the debugger's front end.
    virtual void enterDebugger() = 0;
    // A block was read into pool from length bytes; tag is the loader's.
    virtual void blockRead(PoolObject* pool, const uint8_t* bytes, size_t length, int32_t tag) {
        (void)pool;
        (void)bytes;
        (void)length;
        (void)tag;
    }

    // Called on entry to and exit from every compiled method while the core
    // has a debugger; they keep no state.
    void methodEntry(MethodEnv* env) { (void)env; }
    void methodExit(MethodEnv* env) { (void)env; }

    // The block pass's registration: pool maps to the file's index (the
    // number of files so far) and the file joins the list.
    void addQbcFile(PoolObject* pool, QbcFile* file);
    // The index of pool's file, or -1.
    int32_t fileIndexOf(const PoolObject* pool) const;
    int32_t fileCount() const { return int32_t(qbcFiles_.length()); }
    QbcFile* fileAt(int32_t index) const { return qbcFiles_.get(uint32_t(index)); }

    // Method tracing: a level for the trace file and one for the listener
    // function (a counted function object; null for none).
    enum TraceTarget { kTraceFile = 0, kTraceListener = 1 };
    int32_t traceLevel(TraceTarget target) const { return traceLevels_[target]; }
    void setTraceLevel(TraceTarget target, int32_t level) { traceLevels_[target] = level; }
    HXgc::RCObject* traceListener() const { return traceListener_; }
    void setTraceListener(HXgc::RCObject* listener) { traceListener_.setIn(this, listener); }

    QvmCore* core() const { return core_; }
    int64_t startTime() const { return startTime_; }
    int32_t level() const { return level_; }

protected:
    // Objects are made in managed memory with kAllocFlags by the subclass's
    // own factory: new (gc->allocate(sizeof(Sub), kAllocFlags)) Sub(...).
    // level: the creator's number (the core's debugger setting).
    Debugger(QvmCore* core, int32_t level);

private:
    QvmCore* core_;
    int64_t startTime_;
    HXgc::GCRCMember<HXgc::RCObject> counted_;
    HXgc::GCRCMember<HXgc::RCObject> traceListener_;
    int32_t traceLevels_[2] = {0, 0};
    GCList<QbcFile> qbcFiles_;
    // Pool address to the index of its file in qbcFiles_ (unmanaged memory).
    HXgc::PointerHashtable poolToFile_;
    // State of a stepping front end; kept at its initial values here.
    int32_t level_;
    int32_t stepDepth_ = 0;
    int32_t stopCount_ = 0;
    uint8_t stepping_ = 0;
    uint8_t stopRequested_ = 0;
    uint8_t inDebugger_ = 0;

public:
    QVM_TRACE_FIELDS(HXgc::GCFinalizedObject, qbcFiles_, counted_, traceListener_)
};

} // namespace qvmplus
