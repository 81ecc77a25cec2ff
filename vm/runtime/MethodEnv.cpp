#include "vm/runtime/MethodEnv.h"

#include <new>

#include "gc/GC-inline.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/QvmCore.h"
#include "vm/core/TraceFields.h"
#include "vm/core/WeakValueHashtable.h"
#include "vm/runtime/ExecMgr.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

PrintWriter& writeTraitsName(PrintWriter& w, const Traits* t) {
    if (!t) return w.writeCString("*");
    return w.writeCString(t->displayName().c_str());
}

// Whether a method declared by `declared` may run in a scope of type
// `scopeTraits`: the same type, or a copy of it made for a type argument
// (the same trait entries of the same block), whose tables share the
// template's methods.
bool runsIn(const Traits* declared, const Traits* scopeTraits) {
    if (declared == scopeTraits) return true;
    return declared && scopeTraits && declared->position() != 0 && declared->pool() == scopeTraits->pool() &&
           declared->position() == scopeTraits->position() &&
           declared->positionKind() == scopeTraits->positionKind();
}

// The record an environment points to once it has both an activation
// table and a closure cache (tag 2).
struct ActivationAndClosures {
    VTable* activation;
    WeakValueHashtable* closures;
};

constexpr uintptr_t kTagMask = 3;
constexpr uintptr_t kClosuresTag = 1;
constexpr uintptr_t kRecordTag = 2;

} // namespace

MethodEnv* MethodEnv::create(HXgc::GC* gc, MethodInfo* method, ScopeChain* scope) {
    return new (gc->allocate(sizeof(MethodEnv), kAllocFlags)) MethodEnv(method, scope);
}

MethodEnv::MethodEnv(MethodInfo* method, ScopeChain* scope) : method_(method), scope_(scope) {
    QvmCore* c = core();
    ExecMgr::of(c)->initMethodEnv(this);
    Traits* declared = method->declaringTraits();
    Traits* scopeTraits = scope->vtable()->traits();
    if (!runsIn(declared, scopeTraits)) {
        c->console.writeCString("ERROR ");
        if (String* name = c->methodName(method))
            c->console.writeString(name);
        else
            c->console.writeCString("MethodInfo-").writeInt(method->index());
        c->console.writeCString(" ");
        writeTraitsName(c->console, declared).writeCString(" ");
        writeTraitsName(c->console, scopeTraits).writeCString("\n");
        toplevel()->raiseVerifyError(kCorruptQbcError);
    }
}

VTable* MethodEnv::vtable() const {
    return scope_->vtable();
}

Toplevel* MethodEnv::toplevel() const {
    return scope_->vtable()->toplevel();
}

QbcEnv* MethodEnv::abcEnv() const {
    return scope_->abcEnv();
}

QvmCore* MethodEnv::core() const {
    return toplevel()->core();
}

void MethodEnv::raiseArgumentCountError(int32_t argc) {
    method_->ensureResolved(toplevel());
    const MethodSignature* sig = method_->getMethodSignature();
    QvmCore* c = core();
    toplevel()->raiseArgumentError3(kArgumentCountMismatchError, method_->name(),
                                    c->textOfInt(int32_t(sig->requiredParamCount())), c->textOfInt(argc));
}

WeakValueHashtable* MethodEnv::methodClosureCache() {
    const uintptr_t word = activationOrMethodClosures_;
    const uintptr_t tag = word & kTagMask;
    void* p = reinterpret_cast<void*>(word & ~kTagMask);
    if (tag == kClosuresTag) return static_cast<WeakValueHashtable*>(p);
    if (tag == kRecordTag) {
        auto* record = static_cast<ActivationAndClosures*>(p);
        if (!record->closures) {
            HXgc::GC* gc = HXgc::GC::collectorOf(this);
            gc->barrierStore(record, &record->closures, WeakValueHashtable::create(gc));
        }
        return record->closures;
    }
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    WeakValueHashtable* table = WeakValueHashtable::create(gc);
    void* target = table;
    uintptr_t newTag = kClosuresTag;
    if (p) {
        // An activation table is there already: keep both in a record.
        auto* record = static_cast<ActivationAndClosures*>(
            gc->allocate(sizeof(ActivationAndClosures), HXgc::GC::kZero | HXgc::GC::kContainsPointers));
        gc->barrierStore(record, &record->activation, p);
        gc->barrierStore(record, &record->closures, table);
        target = record;
        newTag = kRecordTag;
    }
    // The barrier sees the untagged pointer; the tag goes on afterwards.
    gc->barrierStore(this, &activationOrMethodClosures_, target);
    activationOrMethodClosures_ |= newTag;
    return table;
}

bool MethodEnv::gcTrace(HXgc::GC* gc, size_t cursor) {
    (void)cursor;
    traceFields(gc, scope_, method_);
    gc->tracePointer(reinterpret_cast<const void*>(activationOrMethodClosures_ & ~uintptr_t(3)));
    return false;
}

} // namespace qvmplus
