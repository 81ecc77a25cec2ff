#include "vm/runtime/MethodEnv.h"

#include <new>
#include <vector>

#include "gc/GC-inline.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/CallStackEntry-inline.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Debugger.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/TraceFields.h"
#include "vm/core/WeakValueHashtable.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/DebugCall-inline.h"
#include "vm/runtime/ExecMgr.h"
#include "vm/runtime/FunctionEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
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
    methodCore_ = method->pool() ? method->pool()->core() : c;
    ExecMgr::of(c)->initMethodEnv(this);
    // A closure has no bound declarer; it runs in its declaring scope's type.
    Traits* declared = method->declaringTraits();
    if (!declared && method->declaringScope.get()) declared = method->declaringScope->traits();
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
    debugEnterInline(this, entry);
}

uint64_t MethodEnv::noCounter_ = 0;

uint64_t* MethodEnv::findCounter() const {
    uint64_t* counter = invocationCounter(this);
    return counter ? counter : &noCounter_;
}

int32_t MethodEnv::debugEnterCounted() {
    QvmCore* c = core();
    c->takeDueSamples();
    if (Debugger* d = c->debugger()) d->methodEntry(this);
    countInvocation();
    return method_->index();
}

void MethodEnv::debugExit(CallStackEntry* entry) {
    debugExitInline(this, entry);
}

ScriptObject* MethodEnv::createArguments(Atom* argv, int32_t argc) {
    RestArrayFactory make = installedRestArrayFactory();
    if (!make) return nullptr;
    Toplevel* t = toplevel();
    ScriptObject* arguments = make(t, argv + 1, uint32_t(argc > 0 ? argc : 0));
    if (!arguments) return nullptr;
    Atom callee;
    if (auto* f = dynamic_cast<FunctionEnv*>(this))
        callee = f->closure() ? f->closure()->atom() : nullObjectAtom;
    else
        callee = t->methodClosure(this, argv[0]);
    const Atom name = core()->internStaticLatin1("callee")->atom();
    arguments->setPropertyByName(name, callee);
    arguments->setEnumerableByName(name, false);
    return arguments;
}

ScriptObject* MethodEnv::createRest(Atom* argv, int32_t argc) {
    RestArrayFactory make = installedRestArrayFactory();
    if (!make) return nullptr;
    method_->ensureResolved(toplevel());
    const int32_t declared = int32_t(method_->getMethodSignature()->paramCount());
    const int32_t extra = argc > declared ? argc - declared : 0;
    return make(toplevel(), argv + declared + 1, uint32_t(extra));
}

ScriptObject* MethodEnv::scopeValuesArray() {
    const int32_t n = scope_->size();
    RestArrayFactory make = installedRestArrayFactory();
    if (n == 0 || !make) return nullptr;
    std::vector<Atom> values(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++) values[size_t(i)] = scope_->scopeAt(n - 1 - i);
    // The copy is on the C++ heap while the factory allocates: pin it.
    HXgc::GC::AutoRCRootSegment pin(core()->gc(), values.data(), uint32_t(values.size() * sizeof(Atom)));
    return make(toplevel(), values.data(), uint32_t(n));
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

namespace qvmplus {

// Tags of the activation word.
namespace {
constexpr uintptr_t kTagMask = 3;
constexpr uintptr_t kActivationTag = 0;
constexpr uintptr_t kClosuresTag = 1;
constexpr uintptr_t kBothTag = 2;
} // namespace

// A managed record, scanned conservatively: every word is a pointer.
struct MethodEnv::ActivationAndClosures {
    VTable* activation;
    WeakValueHashtable* closures;
    // The catch handlers' scope tables, in the order they were made: a
    // managed array scanned conservatively, its first word the count.
    uintptr_t* catchScopes;
};

VTable* MethodEnv::buildActivationVTable() {
    Toplevel* t = toplevel();
    QvmCore* c = core();
    // The activation's scope types: the method's, else its activation
    // type's, else made now from the declarer's chain.
    // Its compiled initializer, when the block's descriptor has one.
    Traits::ensureActivationInit(method_);
    ScopeTypeChain* chain = Traits::declareActivationScope(method_);
    if (!chain || !chain->traits()) t->raiseVerifyError(kCorruptQbcError);
    Traits* traits = chain->traits();
    // An activation declares variables only.
    if (traits->getBindings()->methodCount != 0) t->raiseVerifyError(kCorruptQbcError);
    ClassClosure* objectClass = t->objectClass();
    VTable* objectVTable = objectClass ? objectClass->ivtable() : nullptr;
    const uint32_t n = objectVTable ? objectVTable->methodCount() : 0;
    VTable* vt = VTable::create(c, traits, nullptr, t, n);
    vt->resolveWithScope(scope_->withVTable(c->gc(), vt, abcEnv(), chain));
    for (uint32_t i = 0; i < n; i++) vt->setMethodAt(i, objectVTable->methodAt(i));
    return vt;
}

MethodEnv::ActivationAndClosures* MethodEnv::activationRecord() {
    const uintptr_t word = activationOrMethodClosures_;
    const uintptr_t tag = word & kTagMask;
    if (tag == kBothTag) return reinterpret_cast<ActivationAndClosures*>(word & ~kTagMask);
    auto* both = static_cast<ActivationAndClosures*>(
        core()->gc()->allocate(sizeof(ActivationAndClosures), HXgc::GC::kZero | HXgc::GC::kContainsPointers));
    if (word != 0 && tag == kActivationTag)
        HXgc::GC::slotBarrierStore(&both->activation, reinterpret_cast<VTable*>(word));
    if (tag == kClosuresTag)
        HXgc::GC::slotBarrierStore(&both->closures, reinterpret_cast<WeakValueHashtable*>(word & ~kTagMask));
    HXgc::GC::slotBarrierStore(&activationOrMethodClosures_, both);
    activationOrMethodClosures_ |= kBothTag;
    return both;
}

VTable* MethodEnv::activationVTable() {
    if (!(method_->flags() & MethodInfo::kNeedActivation)) return nullptr;
    const uintptr_t word = activationOrMethodClosures_;
    const uintptr_t tag = word & kTagMask;
    if (word != 0 && tag == kActivationTag) return reinterpret_cast<VTable*>(word);
    if (tag == kBothTag) {
        ActivationAndClosures* both = reinterpret_cast<ActivationAndClosures*>(word & ~kTagMask);
        if (both->activation) return both->activation;
    }
    VTable* vt = buildActivationVTable();
    if (word == 0)
        HXgc::GC::slotBarrierStore(&activationOrMethodClosures_, vt);
    else
        HXgc::GC::slotBarrierStore(&activationRecord()->activation, vt);
    return vt;
}

WeakValueHashtable* MethodEnv::methodClosureCache() {
    const uintptr_t word = activationOrMethodClosures_;
    const uintptr_t tag = word & kTagMask;
    if (tag == kClosuresTag) return reinterpret_cast<WeakValueHashtable*>(word & ~kTagMask);
    if (tag == kBothTag) {
        ActivationAndClosures* both = reinterpret_cast<ActivationAndClosures*>(word & ~kTagMask);
        if (both->closures) return both->closures;
    }
    WeakValueHashtable* closures = WeakValueHashtable::create(core()->gc());
    if (word == 0) {
        HXgc::GC::slotBarrierStore(&activationOrMethodClosures_, closures);
        activationOrMethodClosures_ |= kClosuresTag;
    } else {
        HXgc::GC::slotBarrierStore(&activationRecord()->closures, closures);
    }
    return closures;
}

VTable* MethodEnv::catchScopeVTable(uint32_t multinameIndex, uint32_t handlerPosition) {
    ActivationAndClosures* both = activationRecord();
    const uintptr_t count = both->catchScopes ? both->catchScopes[0] : 0;
    for (uintptr_t i = 1; i <= count; i++) {
        VTable* vt = reinterpret_cast<VTable*>(both->catchScopes[i]);
        if (vt->traits()->position() == handlerPosition) return vt;
    }
    // One slot named by the catch variable, in its first namespace.
    Toplevel* t = toplevel();
    QvmCore* c = core();
    PoolObject* pool = method_->pool();
    Multiname m;
    pool->multinameAt(multinameIndex, m, t);
    Traits* traits = Traits::makeCatchTraits(t, pool, handlerPosition, m.getName(),
                                             m.namespaceCount() ? m.namespaceAt(0) : c->publicNamespace());
    VTable* vt = VTable::create(c, traits, nullptr, t);
    vt->resolveWithScope(scope_->withVTable(c->gc(), vt, abcEnv()));
    auto* grown = static_cast<uintptr_t*>(
        c->gc()->allocate((count + 2) * sizeof(uintptr_t), HXgc::GC::kZero | HXgc::GC::kContainsPointers));
    grown[0] = count + 1;
    for (uintptr_t i = 1; i <= count; i++)
        HXgc::GC::slotBarrierStore(&grown[i], reinterpret_cast<void*>(both->catchScopes[i]));
    HXgc::GC::slotBarrierStore(&grown[count + 1], vt);
    HXgc::GC::slotBarrierStore(&both->catchScopes, grown);
    return vt;
}

} // namespace qvmplus
