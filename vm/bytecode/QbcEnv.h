// The run-time environment of one loaded block: ties its PoolObject to the
// domain environment and code context its code runs in, and holds one
// MethodEnv slot per method of the block (a direct call to method i is one
// indexed load from here).
//
// The first environment made for a compiled-in block becomes the block's
// global environment: compiled code finds it, and the block's static
// multiname records decoded once, in the core's per-block slots (each VM
// core keeps its own, so several cores can live in one process).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gc/ExactStructContainer.h"
#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"
#include "gc/RCObject.h"

namespace qvmplus {

class CodeContext;
class DomainEnv;
class MethodEnv;
class PoolObject;
class QvmCore;

// One slot of the definition cache: the global object (a script object,
// counted) of the script that defines the slot's name, null until found.
struct DefinitionCacheEntry {
    HXgc::GCRCMember<HXgc::RCObject> global;
    void gcTrace(HXgc::GC* gc) const { global.trace(gc); }
};

// One function method's slot: a weak reference to a closure's environment
// (the reference object is traced, not what it refers to).
struct ClosureSlot {
    HXgc::GCMember<HXgc::GCWeakRef> env;
    void gcTrace(HXgc::GC* gc) const { env.trace(gc); }
};

class QbcEnv : public HXgc::GCFinalizedObject {
public:
    using DefinitionCache = HXgc::ExactStructContainer<DefinitionCacheEntry>;
    using ClosureSlots = HXgc::ExactStructContainer<ClosureSlot>;

    static constexpr uint32_t kAllocFlags =
        HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;
    static constexpr size_t kTraceWindow = 500;

    // A new environment for pool in codeContext, from core's collector,
    // with room for max(method count, 1) method slots.
    static QbcEnv* create(QvmCore* core, PoolObject* pool, CodeContext* codeContext);
    ~QbcEnv() override;

    PoolObject* pool() const { return pool_; }
    DomainEnv* domainEnv() const { return domainEnv_; }
    CodeContext* codeContext() const { return codeContext_; }
    QvmCore* core() const { return core_; }

    // One slot per method index; filled by the execution layer. A method
    // bound to a type holds its environment for the block's life; a function
    // method's slot names the environment of a live closure of it, held
    // weakly (setClosureEnvAt): a strong hold would keep that closure's
    // captured scope, whatever it reaches, as long as the block lives. Once
    // that closure is collected the slot reads empty again, and the next
    // closure made of the method fills it.
    uint32_t methodSlotCount() const { return methodCount_ ? methodCount_ : 1; }
    MethodEnv* methodAt(uint32_t i) const {
        MethodEnv* held = methods_[i];
        return held || !closureSlots_ ? held : closureEnvAt(i);
    }
    void setMethodAt(uint32_t i, MethodEnv* env) { methods_[i] = env; }
    // Registers a closure's environment in slot i, weakly; may allocate.
    void setClosureEnvAt(uint32_t i, MethodEnv* env);

    // The debugger's 8 bytes per method (64-bit invocation counters, at
    // least one), zeroed; null unless a debugger was attached when the
    // environment was made.
    uint64_t* debuggerArea() const { return debuggerArea_; }

    // One slot per entry of the pool's definition-name list (compiled code
    // passes a slot's address to the runtime, which fills it on first use);
    // null when the list is empty.
    DefinitionCache* definitionCache() const { return definitionCache_; }

    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

private:
    QbcEnv(QvmCore* core, PoolObject* pool, CodeContext* codeContext, uint32_t methodCount);
    MethodEnv* closureEnvAt(uint32_t i) const;

    // Fixed at construction; the code context is the embedder's (unmanaged).
    PoolObject* pool_;
    DomainEnv* domainEnv_;
    CodeContext* codeContext_;
    HXgc::GCMember<uint64_t> debuggerArea_;
    HXgc::GCMember<DefinitionCache> definitionCache_;
    // Made with the first closure registered; one record per method slot.
    HXgc::GCMember<ClosureSlots> closureSlots_;
    QvmCore* core_;
    uint32_t methodCount_;
    HXgc::GCMember<MethodEnv> methods_[1];
};

} // namespace qvmplus
