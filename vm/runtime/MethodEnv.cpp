#include "vm/runtime/MethodEnv.h"

#include <new>

#include "gc/GC-inline.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Debugger.h"
#include "vm/core/QvmCore.h"
#include "vm/core/TraceFields.h"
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

void MethodEnv::raiseNullReceiverError(Atom receiver) {
    toplevel()->raiseTypeError(receiver == undefinedAtom ? kConvertUndefinedToObjectError
                                                         : kConvertNullToObjectError);
}

namespace {

// The method's invocation counter in its block environment; null when the
// block was made without a debugger attached, or for a method without index.
uint64_t* invocationCounter(const MethodEnv* env) {
    const int32_t index = env->method()->index();
    QbcEnv* blockEnv = env->abcEnv();
    if (index < 0 || !blockEnv || !blockEnv->debuggerArea() || uint32_t(index) >= blockEnv->methodSlotCount())
        return nullptr;
    return blockEnv->debuggerArea() + index;
}

} // namespace

void MethodEnv::debugEnter(CallStackEntry* entry) {
    QvmCore* c = core();
    entry->enterMethod(c, this, method_, nullptr, nullptr, 0);
    if (Debugger* d = c->debugger()) d->methodEntry(this);
    if (uint64_t* counter = invocationCounter(this)) *counter += 1;
}

int32_t MethodEnv::debugEnterCounted() {
    QvmCore* c = core();
    c->takeDueSamples();
    if (Debugger* d = c->debugger()) d->methodEntry(this);
    if (uint64_t* counter = invocationCounter(this)) *counter += 1;
    return method_->index();
}

void MethodEnv::debugExit(CallStackEntry* entry) {
    QvmCore* c = core();
    // Unlinking takes the due samples and makes the predecessor newest.
    if (!entry->exitIfLinked()) c->takeDueSamples();
    if (Debugger* d = c->debugger()) d->methodExit(this);
}

uint64_t MethodEnv::invocationCount() const {
    const uint64_t* counter = invocationCounter(this);
    return counter ? *counter : 0;
}

bool MethodEnv::gcTrace(HXgc::GC* gc, size_t cursor) {
    (void)cursor;
    traceFields(gc, scope_, method_);
    gc->tracePointer(reinterpret_cast<const void*>(activationOrMethodClosures_ & ~uintptr_t(3)));
    return false;
}

} // namespace qvmplus
