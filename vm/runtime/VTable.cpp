#include "vm/runtime/VTable.h"

#include <new>

#include "gc/GC-inline.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/QvmCore.h"
#include "vm/core/TraceFields.h"
#include "vm/core/VMSettings.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ExecMgr.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

PrintWriter& writeTraits(PrintWriter& w, const Traits* t) {
    if (!t) return w.writeCString("*");
    return w.writeCString(t->displayName().c_str());
}

PrintWriter& writeMethod(PrintWriter& w, QvmCore* core, const MethodInfo* m) {
    if (String* name = core->methodName(m)) return w.writeString(name);
    return w.writeCString("MethodInfo-").writeInt(m->index());
}

} // namespace

VTable* VTable::create(QvmCore* core, Traits* traits, VTable* base, Toplevel* toplevel) {
    return create(core, traits, base, toplevel, traits->getBindings()->methodCount);
}

VTable* VTable::create(QvmCore* core, Traits* traits, VTable* base, Toplevel* toplevel, uint32_t count) {
    uint64_t extra = uint64_t(count > 1 ? count - 1 : 0) * sizeof(HXgc::GCMember<MethodEnv>);
    if (extra > 0xFFFFFFFFu) HXgc::GC::abortObjectTooLarge();
    void* memory = core->gc()->allocateExtra(sizeof(VTable), uint32_t(extra), VTable::kAllocFlags);
    return new (memory) VTable(traits, base, toplevel, count);
}

VTable::VTable(Traits* traits, VTable* base, Toplevel* toplevel, uint32_t methodCount)
    : toplevel_(toplevel), base_(base), traits_(traits),
      createInstanceProc_(base ? base->createInstanceProc_ : ClassClosure::refuseGenericCreation),
      builtinType_(traits->builtinType), methodCount_(methodCount),
      interfaceLookup_(traits->interfaceLookup) {
    static_assert(offsetof(VTable, methods_) == offsetof(VTable, interfaceLookup_) + sizeof(uintptr_t),
                  "compiled code reads the lookup function and the method table as one array");
}

void VTable::resolveWithScope(ScopeChain* scope) {
    if (resolved_) return;
    if (!traits_->isResolved()) {
        traits_->resolveWithSupertypes(toplevel_);
        traits_->declaringScope = scope->scopeTraits();
    }
    if (traits_->init && !init_) init_ = bindMethodEnv(traits_->init, scope);

    TraitsBindings* b = traits_->getBindings();
    TraitsBindings* b0 = b->base.get();
    QvmCore* core = toplevel_->core();
    uint32_t count = b->methodCount < methodCount_ ? b->methodCount : methodCount_;
    for (uint32_t d = 0; d < count; d++) {
        MethodInfo* m = d < b->methods.size() ? b->methods[d] : nullptr;
        if (b0 && base_ && d < b0->methodCount && d < b0->methods.size() && m == b0->methods[d] &&
            d < base_->methodCount_) {
            methods_[d] = base_->methods_[d].get();
        } else if (m) {
            methods_[d] = bindMethodEnv(m, scope);
        } else if (core->isVerboseFor(VMSettings::kVerboseTraits)) {
            core->console.writeCString("WARNING: empty disp_id ").writeUint(d).writeCString(" on ");
            writeTraits(core->console, traits_).writeCString("\n");
        }
    }

    // Subclasses of a class whose dynamic table is held through a pointer
    // keep their table the same way.
    if (base_ && base_->traits_ && (base_->traits_->flags & ScriptObject::kHeldTableFlag))
        traits_->flags |= ScriptObject::kHeldTableFlag;

    ExecMgr::of(core)->notifyVTableResolved(this);
    resolved_ = 1;
}

MethodEnv* VTable::bindMethodEnv(MethodInfo* method, ScopeChain* scope) {
    MethodEnv* env = MethodEnv::create(HXgc::GC::collectorOf(this), method, scope);
    if (method->index() < 0) return env;
    QbcEnv* blockEnv = scope->abcEnv();
    uint32_t i = uint32_t(method->index());
    if (!blockEnv || i >= blockEnv->methodSlotCount()) return env;
    if (!blockEnv->methodAt(i)) {
        blockEnv->setMethodAt(i, env);
    } else {
        QvmCore* core = blockEnv->core();
        if (core->isVerboseFor(VMSettings::kVerboseTraits, method)) {
            core->console.writeCString("WARNING: tried to re-register global MethodEnv for ");
            writeMethod(core->console, core, method).writeCString("\n");
        }
    }
    return env;
}

VTable* VTable::instantiateForTypeArgument(Traits* typeArg, String* fullName) {
    QvmCore* core = toplevel_->core();
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    // The template: the object vector class, whose methods every
    // parameterized copy shares.
    ClassClosure* templateClass = toplevel_->vectorObjectClass();
    VTable* tc = templateClass->vtable();
    VTable* ti = tc->ivtable();
    ScopeChain* classScope = tc->init()->scope();
    ScopeChain* instanceScope = ti->init()->scope();
    QbcEnv* env = classScope->abcEnv();

    String* className = core->internStringObject(core->joinStrings(fullName, core->internStaticLatin1("$")));
    PoolObject* pool = traits_->pool();
    Namespace* ns = traits_->ns;
    Traits* ctype = DomainRegistry::findTypeInPool(pool, className, ns, true);
    Traits* itype = nullptr;
    if (ctype && ctype->positionKind() == Traits::kClass && ctype->itraits) {
        itype = ctype->itraits;
    } else {
        // A copy of the template's class type under the new name: the same
        // trait entries, so the same static methods.
        Traits* tt = tc->traits();
        ctype = Traits::make(tt->pool(), tt->base(), tt->nativeSize(), tt->nativeSlotOffset(), tt->position(),
                             Traits::kClass);
        ctype->name = className;
        ctype->ns = ns;
        ctype->flags = tt->flags & ~Traits::kResolved;
        ctype->builtinType = tt->builtinType;
        ctype->methods = tt->methods;
        ctype->metadataPosition = tt->metadataPosition;
        ctype->traitCountPosition = tt->traitCountPosition;
        ctype->touched();
        ctype->bindingsFor(toplevel_);
        itype = pool->resolveParameterizedType(toplevel_, traits_->itraits, typeArg);
        ctype->itraits = itype;
        DomainRegistry::addNamedType(pool, className, ns, ctype);
    }

    VTable* cvt = VTable::create(core, ctype, toplevel_->classClass()->ivtable(), toplevel_);
    ScopeChain* cvtScope = classScope->withVTable(gc, cvt, env);
    VTable* ivt = VTable::create(core, itype, ti, toplevel_);
    ScopeChain* ivtScope = instanceScope->withVTable(gc, ivt, env);
    cvt->ivtable_ = ivt;
    ivt->init_ = ti->init();
    cvt->resolveWithScope(cvtScope);
    ivt->resolveWithScope(ivtScope);
    return cvt;
}

uint64_t VTable::memorySize() const {
    uint64_t size = sizeof(VTable) + uint64_t(methodCount_ > 1 ? methodCount_ - 1 : 0) * sizeof(uintptr_t);
    if (ivtable_) size += ivtable_->memorySize();
    TraitsBindings* b = traits_->getBindings();
    TraitsBindings* b0 = b->base.get();
    for (uint32_t d = 0; d < b->methods.size(); d++) {
        MethodInfo* m = b->methods[d];
        if (!m) continue;
        if (b0 && d < b0->methods.size() && b0->methods[d] == m) continue;
        size += sizeof(MethodInfo);
    }
    return size;
}

PrintWriter& VTable::printOn(PrintWriter& writer) const {
    return writeTraits(writer, traits_);
}

bool VTable::gcTrace(HXgc::GC* gc, size_t cursor) {
    if (cursor == 0) traceFields(gc, toplevel_, init_, base_, ivtable_, traits_);
    size_t count = methodCount_;
    size_t from = kTraceWindow * cursor;
    if (from >= count) return false;
    size_t to = from + kTraceWindow < count ? from + kTraceWindow : count;
    for (size_t i = from; i < to; i++) methods_[i].trace(gc);
    return to < count;
}

} // namespace qvmplus
