#include "vm/bytecode/QbcEnv.h"

#include <new>

#include "gc/GC-inline.h"
#include "gc/GCHeap.h"
#include "vm/bytecode/AotBlockSlots.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/core/CodeContext.h"
#include "vm/core/QvmCore.h"
#include "vm/exec/MethodEnv.h"

namespace qvmplus {

QbcEnv* QbcEnv::create(QvmCore* core, PoolObject* pool, CodeContext* codeContext) {
    uint32_t count = uint32_t(pool->methods.size());
    uint64_t extra = uint64_t(count > 1 ? count - 1 : 0) * sizeof(HXgc::GCMember<MethodEnv>);
    if (extra > 0xFFFFFFFFu) HXgc::GCHeap::abortObjectTooLarge();
    void* memory = core->gc()->allocateExtra(sizeof(QbcEnv), uint32_t(extra), kAllocFlags);
    return new (memory) QbcEnv(core, pool, codeContext, count);
}

QbcEnv::QbcEnv(QvmCore* core, PoolObject* pool, CodeContext* codeContext, uint32_t methodCount)
    : pool_(pool), domainEnv_(codeContext ? codeContext->domainEnv : nullptr), codeContext_(codeContext),
      core_(core), methodCount_(methodCount) {
    if (core->debuggerAttached) {
        uint64_t bytes = uint64_t(methodCount ? methodCount : 1) * sizeof(uint64_t);
        if (bytes > 0xFFFFFFFFu) HXgc::GCHeap::abortObjectTooLarge();
        debuggerArea_ = static_cast<uint64_t*>(core->gc()->allocate(uint32_t(bytes), HXgc::GC::kZero));
    }
    // The first environment of a compiled-in block becomes the block's
    // global environment in this core.
    if (pool->aotInfo) core->aotBlockSlots()->claim(pool->aotInfo, this);
}

QbcEnv::~QbcEnv() {
    debuggerArea_ = nullptr;
}

bool QbcEnv::gcTrace(HXgc::GC* gc, size_t cursor) {
    if (cursor == 0) debuggerArea_.trace(gc);
    size_t count = methodSlotCount();
    size_t from = kTraceWindow * cursor;
    if (from >= count) return false;
    size_t to = from + kTraceWindow < count ? from + kTraceWindow : count;
    for (size_t i = from; i < to; i++) methods_[i].trace(gc);
    return to < count;
}

AotBlockSlots* QvmCore::aotBlockSlots() {
    if (!aotBlockSlots_) aotBlockSlots_ = AotBlockSlots::create(gc());
    return aotBlockSlots_;
}

AotBlockSlots* AotBlockSlots::create(HXgc::GC* gc) {
    return new (gc->allocate(sizeof(AotBlockSlots), kAllocFlags)) AotBlockSlots();
}

QbcEnv* AotBlockSlots::globalEnv(const AotBlockInfo* block) const {
    auto it = slots_.find(block);
    return it == slots_.end() ? nullptr : it->second.env;
}

bool AotBlockSlots::claim(const AotBlockInfo* block, QbcEnv* env) {
    Slot& slot = slots_[block];
    if (slot.env) return false;
    // The map's storage is unmanaged; the collector sees the environment
    // through this object's tracer, so the barrier names this object.
    HXgc::GC::collectorOf(this)->barrierStore(this, &slot.env, env);
    return true;
}

bool AotBlockSlots::gcTrace(HXgc::GC* gc, size_t cursor) {
    (void)cursor;
    for (const auto& [block, slot] : slots_) gc->tracePointer(slot.env);
    return false;
}

} // namespace qvmplus
