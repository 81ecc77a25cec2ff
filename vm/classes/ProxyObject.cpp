#include "vm/classes/ProxyObject.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/QNameObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ScriptObject* ProxyObject::createInstance(ClassClosure* cls) {
    VTable* ivt = cls->ivtable();
    return new (ScriptObject::allocate(ivt, sizeof(ProxyObject))) ProxyObject(ivt, cls->prototype());
}

Atom ProxyObject::callHook(ProxyClass::Hook hook, int32_t argc, Atom* argv) {
    Toplevel* t = toplevel();
    ProxyClass* pc = ProxyClass::of(t);
    const uint32_t b = pc ? pc->binding(hook) : 0;
    if (binding::kindOf(b) != binding::kMethod)
        t->raiseError1(kNotImplementedError, core()->internStaticLatin1(ProxyClass::hookName(hook)));
    argv[0] = atom();
    return t->invokeMethodEnv(vtable(), binding::idOf(b), argc, argv);
}

Atom ProxyObject::callHook1(ProxyClass::Hook hook, Atom a) {
    Atom argv[2] = {atom(), a};
    return callHook(hook, 1, argv);
}

Atom ProxyObject::callHook2(ProxyClass::Hook hook, Atom a, Atom b) {
    Atom argv[3] = {atom(), a, b};
    return callHook(hook, 2, argv);
}

Atom ProxyObject::qnameOf(const Multiname& m) {
    ProxyClass* pc = ProxyClass::of(toplevel());
    ClassClosure* qc = pc ? pc->qnameClass() : nullptr;
    if (!qc && pc) {
        // First use: the builtin block's QName, kept for the next names.
        if (ClassManifestBase* m = toplevel()->builtinClasses()) {
            qc = m->classAt(Toplevel::kClassQName);
            pc->setQNameClass(qc);
        }
    }
    if (!qc) toplevel()->raiseError1(kNotImplementedError, core()->internStaticLatin1("QName"));
    return QNameObject::create(qc, m)->atom();
}

Atom ProxyObject::indexText(uint32_t index) {
    return core()->internUintText(index)->atom();
}

Atom ProxyObject::getDescendants(const Multiname& m) {
    return callHook1(ProxyClass::kGetDescendants, qnameOf(m));
}

Atom ProxyObject::callPropertyByMultiname(const Multiname& m, int32_t argc, Atom* argv) {
    // receiver, the name, then the call's own arguments
    const uint64_t count = uint64_t(argc) + 2;
    if (count >= (uint64_t(1) << 30)) HXgc::GCHeap::abortObjectTooLarge();
    const size_t bytes = size_t(count) * sizeof(Atom);
    Atom local[4000 / sizeof(Atom)];
    Atom* args = local;
    HXgc::GC::TempStackCookie cookie;
    HXgc::GC* gc = core()->gc();
    if (bytes > sizeof local) args = static_cast<Atom*>(gc->pushTempStack(uint32_t(bytes), cookie));
    struct Release {
        HXgc::GC* gc;
        Atom* args;
        Atom* local;
        char* top;
        ~Release() {
            if (args != local) gc->restoreTempStack(top);
        }
    } release{gc, args, local, cookie.savedTop};
    args[0] = atom();
    args[1] = qnameOf(m);
    for (int32_t i = 1; i <= argc; i++) args[i + 1] = argv[i];
    return callHook(ProxyClass::kCallProperty, argc + 1, args);
}

Atom ProxyObject::getPropertyByName(Atom name) {
    return callHook1(ProxyClass::kGetProperty, name);
}
void ProxyObject::setPropertyByName(Atom name, Atom value) {
    callHook2(ProxyClass::kSetProperty, name, value);
}
bool ProxyObject::deletePropertyByName(Atom name) {
    return notFalse(callHook1(ProxyClass::kDeleteProperty, name));
}
bool ProxyObject::hasPropertyByName(Atom name) {
    return notFalse(callHook1(ProxyClass::kHasProperty, name));
}

Atom ProxyObject::getPropertyByMultiname(const Multiname& m) {
    return callHook1(ProxyClass::kGetProperty, qnameOf(m));
}
void ProxyObject::setPropertyByMultiname(const Multiname& m, Atom value) {
    callHook2(ProxyClass::kSetProperty, qnameOf(m), value);
}
bool ProxyObject::deletePropertyByMultiname(const Multiname& m) {
    return notFalse(callHook1(ProxyClass::kDeleteProperty, qnameOf(m)));
}
bool ProxyObject::hasPropertyByMultiname(const Multiname& m) {
    return notFalse(callHook1(ProxyClass::kHasProperty, qnameOf(m)));
}

Atom ProxyObject::getPropertyByIndex(uint32_t index) {
    return callHook1(ProxyClass::kGetProperty, indexText(index));
}
void ProxyObject::setPropertyByIndex(uint32_t index, Atom value) {
    callHook2(ProxyClass::kSetProperty, indexText(index), value);
}
bool ProxyObject::deletePropertyByIndex(uint32_t index) {
    return notFalse(callHook1(ProxyClass::kDeleteProperty, indexText(index)));
}
bool ProxyObject::hasPropertyByIndex(uint32_t index) {
    return notFalse(callHook1(ProxyClass::kHasProperty, indexText(index)));
}

Atom ProxyObject::enumName(int32_t index) {
    return callHook1(ProxyClass::kNextName, core()->intToAtom(index));
}
Atom ProxyObject::enumValue(int32_t index) {
    return callHook1(ProxyClass::kNextValue, core()->intToAtom(index));
}
int32_t ProxyObject::enumNextIndex(int32_t index) {
    return core()->atomToInt32(callHook1(ProxyClass::kNextNameIndex, core()->intToAtom(index)));
}

bool ProxyObject::isAttribute(Atom name) {
    auto* q = atomIsObject(name) ? dynamic_cast<QNameObject*>(QvmCore::atomToScriptObject(name)) : nullptr;
    return q && q->name().isAttribute();
}

} // namespace qvmplus
