#include "vm/classes/RegisteredClasses.h"

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {
// One aligned key word per role: the Toplevel's table of objects by id is
// keyed by native addresses.
alignas(8) const uint64_t kRoleKeys[size_t(RegisteredClass::kCount)] = {};
} // namespace

void registerClassObject(ClassClosure* c, RegisteredClass role) {
    c->toplevel()->registerObjectById(&kRoleKeys[size_t(role)], c);
}

ClassClosure* registeredClassObject(Toplevel* toplevel, RegisteredClass role) {
    ScriptObject* o = toplevel->lookupObjectById(&kRoleKeys[size_t(role)]);
    return o ? o->asClassClosure() : nullptr;
}

} // namespace qvmplus
