#include "vm/bytecode/QbcEnv.h"

#include <new>

#include "gc/GC-inline.h"
#include "gc/GCHeap.h"
#include "gc/GCWeakRef.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/bytecode/AotBlockSlots.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/core/CodeContext.h"
#include "vm/core/QvmCore.h"
#include "vm/core/TraceFields.h"

namespace qvmplus {

QbcEnv* QbcEnv::create(QvmCore* core, PoolObject* pool, CodeContext* codeContext) {
    uint32_t count = uint32_t(pool->methods.size());
    uint64_t extra = uint64_t(count > 1 ? count - 1 : 0) * sizeof(HXgc::GCMember<MethodEnv>);
    if (extra > 0xFFFFFFFFu) HXgc::GC::abortObjectTooLarge();
    // The code context is unmanaged, so until the new environment holds it the
    // domain environment may have no other holder: it is read before the
    // allocation, which may collect, and used after it, so that this frame
    // keeps it alive meanwhile.
    DomainEnv* domainEnv = codeContext ? codeContext->domainEnv : nullptr;
    void* memory = core->gc()->allocateExtra(sizeof(QbcEnv), uint32_t(extra), kAllocFlags);
    QbcEnv* env = new (memory) QbcEnv(core, pool, codeContext, count);
    asm volatile("" : : "r"(domainEnv) : "memory");
    return env;
}

QbcEnv::QbcEnv(QvmCore* core, PoolObject* pool, CodeContext* codeContext, uint32_t methodCount)
    : pool_(pool), domainEnv_(codeContext ? codeContext->domainEnv : nullptr), codeContext_(codeContext),
      core_(core), methodCount_(methodCount) {
    if (core->debuggerAttached || core->sampler()) {
        uint64_t bytes = uint64_t(methodCount ? methodCount : 1) * sizeof(uint64_t);
        if (bytes > 0xFFFFFFFFu) HXgc::GC::abortObjectTooLarge();
        debuggerArea_ = static_cast<uint64_t*>(core->gc()->allocate(uint32_t(bytes), HXgc::GC::kZero));
    }
    if (const uint32_t names = pool->definitionNameCount()) {
        // Counted slots: the finalizer releases every one but the first,
        // which the container releases itself.
        auto releaseAll = [](DefinitionCache* c) {
            for (uint32_t i = 1; i < c->count(); ++i) (*c)[i].global.clear();
        };
        definitionCache_ = DefinitionCache::create(core->gc(), releaseAll, names);
    }
    // The first environment of a compiled-in block becomes the block's
    // global environment in this core.
    if (pool->aotInfo) AotBlockSlots::of(core)->claim(pool->aotInfo, this);
}

QbcEnv::~QbcEnv() {
    debuggerArea_ = nullptr;
    definitionCache_ = nullptr;
    closureSlots_ = nullptr;
}

MethodEnv* QbcEnv::closureEnvAt(uint32_t i) const {
    const ClosureSlots* slots = closureSlots_;
    if (i >= slots->count()) return nullptr;
    HXgc::GCWeakRef* ref = (*slots)[i].env;
    return ref ? ref->get<MethodEnv>() : nullptr;
}

void QbcEnv::setClosureEnvAt(uint32_t i, MethodEnv* env) {
    if (i >= methodSlotCount()) return;
    HXgc::GC* gc = core_->gc();
    if (!closureSlots_) closureSlots_ = ClosureSlots::create(gc, nullptr, methodSlotCount());
    (*closureSlots_)[i].env = env ? HXgc::GC::weakRefFor(env) : nullptr;
}

bool QbcEnv::gcTrace(HXgc::GC* gc, size_t cursor) {
    if (cursor == 0) traceFields(gc, domainEnv_, debuggerArea_, definitionCache_, closureSlots_, pool_);
    size_t count = methodSlotCount();
    size_t from = kTraceWindow * cursor;
    if (from >= count) return false;
    size_t to = from + kTraceWindow < count ? from + kTraceWindow : count;
    for (size_t i = from; i < to; i++) methods_[i].trace(gc);
    return to < count;
}

AotBlockSlots* AotBlockSlots::of(QvmCore* core) {
    if (HXgc::GCTraceableBase* mine = core->extension(QvmCore::Extension::kAotBlockSlots))
        return static_cast<AotBlockSlots*>(mine);
    AotBlockSlots* made = create(core->gc());
    core->setExtension(QvmCore::Extension::kAotBlockSlots, made);
    return made;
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
    // and the records through this object's tracer, so the barriers name
    // this object.
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    gc->barrierStore(this, &slot.env, env);
    const std::span<const uint32_t> indices = block->staticMultinameIndices;
    if (indices.empty()) return true;
    // Every record is a name (no empty record 0 here); the container clears
    // record 0 itself. Most of a block's names are never used by a run, so
    // each is decoded when first asked for.
    auto clearAll = [](NameRecords* t) {
        for (uint32_t i = 1; i < t->count(); ++i) static_cast<Multiname&>((*t)[i]) = Multiname();
    };
    NameRecords* names = NameRecords::create(gc, clearAll, uint32_t(indices.size()));
    gc->barrierStore(this, &slot.names, names);
    return true;
}

const Multiname* AotBlockSlots::staticMultiname(const AotBlockInfo* block, uint32_t k) {
    auto it = slots_.find(block);
    if (it == slots_.end() || !it->second.names || k >= it->second.names->count()) return nullptr;
    Slot& slot = it->second;
    Multiname& record = (*slot.names)[k];
    const uint32_t i = block->staticMultinameIndices[k];
    PoolObject* pool = slot.env->pool();
    if (record.flags() == 0 && i > 0 && i < pool->multinameCount()) {
        // Decoded aside (its strings may be made, and a collection run),
        // then stored without barriers: the records may already be marked.
        Multiname decoded;
        pool->decodeMultiname(pool->multinameOffsets[i], decoded);
        record = decoded;
        HXgc::GC::collectorOf(this)->barrierHit(slot.names);
    }
    return &record;
}

const Multiname* AotBlockSlots::staticMultinames(const AotBlockInfo* block) const {
    auto it = slots_.find(block);
    return it == slots_.end() || !it->second.names ? nullptr : it->second.names->records();
}

Traits* AotBlockSlots::vectorType(const AotBlockInfo* block, uint32_t k) const {
    auto it = slots_.find(block);
    if (it == slots_.end() || k >= it->second.vectorTypes.size()) return nullptr;
    return it->second.vectorTypes[k];
}

void AotBlockSlots::recordVectorType(const AotBlockInfo* block, uint32_t k, Traits* itraits) {
    if (!itraits || k >= block->vectorTypes.size()) return;
    Slot& slot = slots_[block];
    if (slot.vectorTypes.empty()) slot.vectorTypes.resize(block->vectorTypes.size());
    Traits*& entry = slot.vectorTypes[k];
    if (entry) return;
    HXgc::GC::collectorOf(this)->barrierStore(this, &entry, itraits);
    slot.filledVectorTypes++;
}

uint32_t AotBlockSlots::unfilledVectorTypes(const AotBlockInfo* block) const {
    auto it = slots_.find(block);
    const uint32_t filled = it == slots_.end() ? 0 : it->second.filledVectorTypes;
    return uint32_t(block->vectorTypes.size()) - filled;
}

bool AotBlockSlots::gcTrace(HXgc::GC* gc, size_t cursor) {
    (void)cursor;
    for (const auto& [block, slot] : slots_) {
        traceFields(gc, slot.env, slot.names);
        for (Traits* t : slot.vectorTypes) traceFields(gc, t);
    }
    return false;
}

} // namespace qvmplus
