// Late-bound property access by multiname: the name is looked up in the
// fixed bindings of the receiver's type first, and the operation dispatches
// on the binding's kind; names without a fixed binding go to the dynamic
// properties of the object or, for primitives, of their prototype chain.
#include <string>

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

// A multiname with a name and a namespace, neither given at run time.
bool isFullyGiven(const Multiname& m) {
    if (m.isAttribute() || m.isRuntimeNamespace() || m.isRuntimeName()) return false;
    if (!m.getName()) return false;
    return m.isNsset() ? m.getNsset() != nullptr : m.singleNamespace() != nullptr;
}

// Not an attribute or run-time name, with a name and a namespace.
bool isPlain(const Multiname& m) {
    if (m.isAttribute() || m.isRuntimeName() || !m.getName()) return false;
    return m.isNsset() ? m.getNsset() != nullptr : m.singleNamespace() != nullptr;
}

bool isPublic(const Multiname& m) {
    if (m.isNsset()) return m.getNsset() && m.getNsset()->containsAnyPublicNamespace();
    return m.singleNamespace() && m.singleNamespace()->isPublicNamespace();
}

bool isXmlObject(Atom a) {
    if (!atomIsObject(a)) return false;
    const uint32_t code = static_cast<ScriptObject*>(atomPtr(a))->builtinTypeCode();
    return code == BUILTIN_xml || code == BUILTIN_xmlList;
}

} // namespace

// ---- Bindings

uint32_t Toplevel::getBindingAndDeclarer(Traits* traits, const Multiname& m, Traits** declarer) {
    *declarer = nullptr;
    if (!traits || !isFullyGiven(m)) return 0;
    const uint32_t b = traits->getBindings()->findWithDeclarer(m, declarer);
    if (b == binding::kAmbiguous) raiseTypeError1(kAmbiguousBindingError, core_->multinameDisplayName(&m));
    return b;
}

uint32_t Toplevel::lookupBinding(Traits* traits, const Multiname& m) {
    if (!traits || !isFullyGiven(m)) return 0;
    TraitsBindings* b = traits->getBindings();
    const uint32_t r = m.isNsset() ? b->lookupNsSetThroughBases(m.getName(), m.getNsset())
                                   : b->lookupThroughBases(m.getName(), m.singleNamespace());
    if (r == binding::kAmbiguous) raiseTypeError1(kAmbiguousBindingError, core_->multinameDisplayName(&m));
    return r;
}

// ---- Calls

Atom Toplevel::invokeEnv(MethodEnv* env, int32_t argc, Atom* argv) {
    MethodInfo* method = env->method();
    MethodInfo::Invoker f = method->invoker();
    // A method's first call resolves its signature, which installs its
    // invoker.
    if (!f && !method->has(MethodInfo::kResolved)) {
        method->ensureResolved(this);
        f = method->invoker();
    }
    // A method without code cannot run (it was refused when verified).
    if (!f) raiseVerifyError(kCorruptQbcError);
    return f(env, argc, argv);
}

Atom Toplevel::invokeMethodEnv(VTable* vtable, uint32_t id, int32_t argc, Atom* argv) {
    MethodEnv* env = id < vtable->methodCount() ? vtable->methodAt(id) : nullptr;
    if (!env) raiseVerifyError(kCorruptQbcError);
    return invokeEnv(env, argc, argv);
}

Atom Toplevel::callPropertyByBinding(Atom receiver, const Multiname& m, int32_t argc, Atom* argv,
                                     VTable* vtable, uint32_t b) {
    Atom f = undefinedAtom;
    switch (binding::kindOf(b)) {
    case binding::kMethod:
        argv[0] = receiver;
        return invokeMethodEnv(vtable, binding::idOf(b), argc, argv);
    case binding::kVarSlot:
    case binding::kConstSlot:
        if (ScriptObject* o = QvmCore::atomToScriptObject(receiver)) f = o->readSlotAtom(binding::idOf(b));
        break;
    case binding::kGetter:
    case binding::kGetSet: {
        Atom only[1] = {receiver};
        f = invokeMethodEnv(vtable, binding::idOf(b), 0, only);
        break;
    }
    case binding::kSetter:
        raiseReferenceErrorOnType(kReadWriteOnlyPropertyError, &m, vtable->traits());
    default:
        // No fixed binding: an object answers for itself; a primitive's
        // property comes from its class's prototype.
        if (ScriptObject* o = QvmCore::atomToScriptObject(receiver))
            return o->callPropertyByMultiname(m, argc, argv);
        if (ScriptObject* p = prototypeOfAtom(receiver)) f = p->getPropertyByMultiname(m);
        break;
    }
    ScriptObject* fo = QvmCore::atomToScriptObject(f);
    if (!fo) raiseNotAFunction();
    argv[0] = receiver;
    return fo->call(argc, argv);
}

// ---- Read

Atom Toplevel::methodClosure(MethodEnv* env, Atom receiver) {
    if (methodClosureMaker_ && methodClosureClass_)
        return methodClosureMaker_(methodClosureClass_, env, receiver);
    // Error 1001 "The method %1 is not implemented.": no MethodClosure class.
    raiseError1(kNotImplementedError, core_->stringFromStaticLatin1("MethodClosure"));
}

Atom Toplevel::getPropertyByMultiname(Atom r, const Multiname& m, VTable* vtable) {
    return getPropertyWithBinding(r, m, vtable, lookupBinding(vtable ? vtable->traits() : nullptr, m));
}

Atom Toplevel::getPropertyWithBinding(Atom r, const Multiname& m, VTable* vtable, uint32_t b) {
    switch (binding::kindOf(b)) {
    case binding::kNone: {
        if (ScriptObject* o = QvmCore::atomToScriptObject(r)) return o->getPropertyByMultiname(m);
        Traits* t = traitsOfAtom(r);
        if (!isPlain(m) || !isPublic(m)) raiseReferenceErrorOnType(kPropertyNotFoundError, &m, t);
        ScriptObject* p = prototypeOfAtom(r);
        if (!p) raiseReferenceErrorOnType(kPropertyNotFoundError, &m, t);
        return p->getPropertyFromDelegates(pointerAtom(m.getName(), kStringType), p, t);
    }
    case binding::kMethod:
        if (isXmlObject(r) && isPublic(m))
            return static_cast<ScriptObject*>(atomPtr(r))->getPropertyByMultiname(m);
        return methodClosure(vtable->methodAt(binding::idOf(b)), r);
    case binding::kVarSlot:
    case binding::kConstSlot:
        // Slots live in objects; a primitive's type declares none.
        if (!atomIsObject(r)) raiseReferenceErrorOnType(kPropertyNotFoundError, &m, vtable->traits());
        return static_cast<ScriptObject*>(atomPtr(r))->readSlotAtom(binding::idOf(b));
    case binding::kGetter:
    case binding::kGetSet: {
        Atom argv[1] = {r};
        return invokeMethodEnv(vtable, binding::idOf(b), 0, argv);
    }
    case binding::kSetter:
        raiseReferenceErrorOnType(kReadWriteOnlyPropertyError, &m, vtable->traits());
    default:
        return undefinedAtom;
    }
}

Atom Toplevel::getPublicProperty(Atom object, String* name) {
    ScriptObject* o = QvmCore::atomToScriptObject(object);
    if (!o)
        raiseTypeError(object == undefinedAtom ? kConvertUndefinedToObjectError : kConvertNullToObjectError);
    Multiname m(name, core_->currentPublicNamespace());
    return o->toplevel()->getPropertyByMultiname(object, m, o->vtable());
}

// ---- Write

void Toplevel::setPropertyByMultiname(Atom r, const Multiname& m, Atom value, VTable* vtable) {
    setPropertyWithBinding(r, m, value, vtable, lookupBinding(vtable ? vtable->traits() : nullptr, m));
}

void Toplevel::setPropertyWithBinding(Atom r, const Multiname& m, Atom value, VTable* vtable, uint32_t b) {
    Traits* t = vtable ? vtable->traits() : nullptr;
    switch (binding::kindOf(b)) {
    case binding::kNone:
        if (ScriptObject* o = QvmCore::atomToScriptObject(r)) return o->setPropertyByMultiname(m, value);
        raiseReferenceErrorOnType(kCannotCreatePropertyError, &m, t);
    case binding::kMethod:
        if (isXmlObject(r) && isPublic(m))
            return static_cast<ScriptObject*>(atomPtr(r))->setPropertyByMultiname(m, value);
        raiseReferenceErrorOnType(kAssignToMethodError, &m, t);
    case binding::kVarSlot:
        if (!atomIsObject(r)) raiseReferenceErrorOnType(kCannotCreatePropertyError, &m, t);
        return static_cast<ScriptObject*>(atomPtr(r))->storeSlotCoerced(binding::idOf(b), value);
    case binding::kConstSlot:
    case binding::kGetter:
        raiseReferenceErrorOnType(kWriteReadOnlyPropertyError, &m, t);
    case binding::kSetter:
    case binding::kGetSet: {
        Atom argv[2] = {r, value};
        invokeMethodEnv(vtable, binding::idOf(b) + 1, 1, argv);
        return;
    }
    default:
        return;
    }
}

void Toplevel::setPublicProperty(Atom object, String* name, Atom value) {
    ScriptObject* o = QvmCore::atomToScriptObject(object);
    if (!o)
        raiseTypeError(object == undefinedAtom ? kConvertUndefinedToObjectError : kConvertNullToObjectError);
    Multiname m(name, core_->currentPublicNamespace());
    o->toplevel()->setPropertyByMultiname(object, m, value, o->vtable());
}

// ---- Test and delete

bool Toplevel::hasPropertyByMultiname(Atom r, const Multiname& m, VTable* vtable) {
    const uint32_t b = lookupBinding(vtable ? vtable->traits() : nullptr, m);
    const uint32_t kind = binding::kindOf(b);
    if (kind == 4) return false;
    if (kind != binding::kNone) return true;
    if (!isPlain(m) || !isPublic(m)) return false;
    ScriptObject* o = QvmCore::atomToScriptObject(r);
    if (!o) o = prototypeOfAtom(r);
    for (; o; o = o->getDelegate())
        if (o->hasPropertyByMultiname(m)) return true;
    return false;
}

bool Toplevel::deletePropertyByMultiname(Atom r, const Multiname& m, VTable* vtable) {
    const uint32_t b = lookupBinding(vtable ? vtable->traits() : nullptr, m);
    switch (binding::kindOf(b)) {
    case binding::kMethod:
        if (isXmlObject(r) && isPublic(m))
            return static_cast<ScriptObject*>(atomPtr(r))->deletePropertyByMultiname(m);
        return false;
    case binding::kNone: {
        ScriptObject* o = QvmCore::atomToScriptObject(r);
        // XML values delete attributes and children by any name, qualified
        // ones too, as they read them.
        if (isXmlObject(r)) return o->deletePropertyByMultiname(m);
        // The object answers for itself: a sealed one refuses, one that
        // intercepts its properties (a proxy) decides.
        if (!o || !isPlain(m) || !isPublic(m)) return false;
        return o->deletePropertyByMultiname(m);
    }
    default:
        return false;
    }
}

// ---- in

Atom Toplevel::hasPropertyIn(Atom n, Atom o) {
    Traits* t = traitsOfAtom(o);
    ScriptObject* object = QvmCore::atomToScriptObject(o);
    bool stringMarked;
    if (atomIsObject(n) && object && (t->flags & ScriptObject::kHeldTableFlag)) {
        stringMarked = false;
    } else if (atomIsIntptr(n) && atomGetInt(n) >= 0) {
        ScriptObject* x = object ? object : prototypeOfAtom(o);
        return booleanAtom(x && x->hasPropertyByIndex(uint32_t(atomGetInt(n))));
    } else {
        String* name = core_->atomToInternedString(n);
        Multiname m(name, core_->currentPublicNamespace());
        if (lookupBinding(t, m)) return trueAtom;
        n = pointerAtom(name, kStringType);
        stringMarked = true;
    }
    for (ScriptObject* x = object ? object : prototypeOfAtom(o); x; x = x->getDelegate()) {
        if (x->hasPropertyByName(n)) return trueAtom;
        if (!stringMarked) {
            n = pointerAtom(core_->atomToInternedString(n), kStringType);
            stringMarked = true;
        }
    }
    return falseAtom;
}

} // namespace qvmplus
