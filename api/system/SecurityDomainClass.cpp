#include "api/system/SecurityDomainClass.h"

#include "api/system/PlayerToplevel.h"
#include "player/content/PlayerCodeContext.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ScriptObject* SecurityDomainObject::createFor(ClassClosure* cls) {
    auto* toplevel = dynamic_cast<player::PlayerToplevel*>(cls->toplevel());
    // Only currentDomain may make one, once per domain; with no content
    // running nothing is made either.
    if (!toplevel || !toplevel->securityDomainMayBeMade()) {
        Traits* t = cls->itraits();
        cls->toplevel()->raiseArgumentError1(kCannotInstantiateClassError,
                                             t && t->name ? t->name.get() : nullptr);
    }
    toplevel->setSecurityDomainMayBeMade(false);
    VTable* ivt = cls->ivtable();
    auto* object = new (ScriptObject::allocate(ivt, sizeof(SecurityDomainObject)))
        SecurityDomainObject(ivt, cls->prototype());
    toplevel->setSecurityDomainObject(object);
    return object;
}

SecurityDomainObject* SecurityDomainClass::get_currentDomain() {
    if (!dynamic_cast<player::PlayerCodeContext*>(core()->currentCodeContext())) return nullptr;
    auto* toplevel = dynamic_cast<player::PlayerToplevel*>(this->toplevel());
    if (!toplevel) return nullptr;
    if (ScriptObject* cached = toplevel->securityDomainObject())
        return static_cast<SecurityDomainObject*>(cached);
    toplevel->setSecurityDomainMayBeMade(true);
    struct Clear {
        player::PlayerToplevel* toplevel;
        ~Clear() { toplevel->setSecurityDomainMayBeMade(false); }
    } clear{toplevel};
    Atom argv[1] = {atom()};
    return static_cast<SecurityDomainObject*>(QvmCore::atomToScriptObject(construct(0, argv)));
}

} // namespace qvmplus
