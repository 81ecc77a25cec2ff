// The class object of Proxy: it finds the nine hook methods of the
// vantel_proxy namespace in Proxy's instance traits once, so that every
// ProxyObject can reach a subclass's override through its dispatch id.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class Namespace;

class ProxyClass : public ClassClosure {
public:
    // The hooks, in binding order.
    enum Hook : int32_t {
        kGetProperty,
        kSetProperty,
        kHasProperty,
        kDeleteProperty,
        kCallProperty,
        kGetDescendants,
        kNextNameIndex,
        kNextName,
        kNextValue,
        kHookCount
    };
    // The URI of the vantel_proxy namespace the class library declares.
    static constexpr const char* kProxyNamespaceUri = "urn:vantel:proxy";

    explicit ProxyClass(VTable* cvtable);
    ~ProxyClass() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The class object of Proxy in a Toplevel; null before it is made.
    static ProxyClass* of(Toplevel* toplevel);
    // The canonical vantel_proxy namespace of a core.
    static Namespace* proxyNamespace(QvmCore* core);
    static const char* hookName(Hook hook);

    // The binding word of a hook (0 when Proxy's traits lack it).
    uint32_t binding(Hook hook) const { return bindings_[hook]; }
    // The QName class whose objects carry names to the hooks; the class
    // creation that makes Proxy's class object sets it.
    ClassClosure* qnameClass() const { return qnameClass_; }
    void setQNameClass(ClassClosure* c) { qnameClass_ = c; }

private:
    uint32_t bindings_[kHookCount] = {};
    HXgc::GCRCMember<ClassClosure> qnameClass_;
};

} // namespace qvmplus
