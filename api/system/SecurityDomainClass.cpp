#include "api/system/SecurityDomainClass.h"

#include "api/system/PlayerToplevel.h"
#include "player/content/PlayerCodeContext.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ScriptObject* SecurityDomainObject::createFor(ClassClosure* cls) {
    auto* toplevel = dynamic_cast<player::PlayerToplevel*>(cls->toplevel());
    // Content code gets one only from currentDomain, once per domain; the
    // player may make it while no content runs.
    const bool contentRuns =
        dynamic_cast<player::PlayerCodeContext*>(cls->core()->currentCodeContext()) != nullptr;
    if (!toplevel || (contentRuns && !toplevel->securityDomainMayBeMade())) {
        Traits* t = cls->itraits();
        cls->toplevel()->raiseArgumentError1(kCannotInstantiateClassError,
                                             t && t->name ? t->name.get() : nullptr);
    }
    toplevel->setSecurityDomainMayBeMade(false);
    VTable* ivt = cls->ivtable();
    auto* object = new (ScriptObject::allocate(ivt, sizeof(SecurityDomainObject)))
        SecurityDomainObject(ivt, cls->prototype());
    if (!toplevel->securityDomainObject()) toplevel->setSecurityDomainObject(object);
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
