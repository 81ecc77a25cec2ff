// The native half of vantel.system:SecurityDomain: the script handle of the
// calling content's security domain. Script code only reads it from
// currentDomain, which makes it once per domain and keeps it; constructing
// it with new raises ArgumentError 2012.
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class String;

class SecurityDomainObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    // While content code runs: ArgumentError 2012 unless currentDomain asked
    // for this construction. The first one made is the domain's.
    static ScriptObject* createFor(ClassClosure* cls);

    void ctor_impl() {}
    String* get_domainID() { return nullptr; }
};

class SecurityDomainClass : public ClassClosure {
public:
    explicit SecurityDomainClass(VTable* cvtable) : ClassClosure(cvtable, SecurityDomainObject::createFor) {
        makePlainPrototype();
    }
    // Null without calling content; the domain's object, made on first use.
    SecurityDomainObject* get_currentDomain();
};

} // namespace qvmplus
