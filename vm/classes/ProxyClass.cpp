#include "vm/classes/ProxyClass.h"

#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/ProxyObject.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// The key under which a Toplevel keeps its Proxy class object.
alignas(8) const char kProxyClassKey = 0;

const char* const kHookNames[ProxyClass::kHookCount] = {
    "getProperty",    "setProperty",   "hasProperty", "deleteProperty", "callProperty",
    "getDescendants", "nextNameIndex", "nextName",    "nextValue",
};

} // namespace

ProxyClass::ProxyClass(VTable* cvtable) : ClassClosure(cvtable, &ProxyObject::createInstance) {
    makePlainPrototype();
    Toplevel* t = toplevel();
    Namespace* ns = proxyNamespace(core());
    for (int32_t h = 0; h < kHookCount; h++) {
        Multiname m(core()->internStaticLatin1(kHookNames[h]), ns, true);
        const uint32_t b = t->lookupBinding(itraits(), m);
        bindings_[h] = b == binding::kAmbiguous ? 0 : b;
    }
    t->registerObjectById(&kProxyClassKey, this);
}

ProxyClass::~ProxyClass() {
    qnameClass_.clear();
    for (uint32_t& b : bindings_) b = 0;
}

bool ProxyClass::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ClassClosure::gcTrace(gc, cursor);
    if (cursor == 0) qnameClass_.trace(gc);
    return more;
}

ProxyClass* ProxyClass::of(Toplevel* toplevel) {
    return static_cast<ProxyClass*>(toplevel->lookupObjectById(&kProxyClassKey));
}

Namespace* ProxyClass::proxyNamespace(QvmCore* core) {
    Namespace* ns =
        core->namespaceFromAtom(core->internStaticLatin1(kProxyNamespaceUri)->atom(), Namespace::kPublic);
    return core->canonicalNamespace(ns);
}

const char* ProxyClass::hookName(Hook hook) {
    return kHookNames[hook];
}

} // namespace qvmplus
