#include "vm/classes/RegisteredClasses.h"

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {
// One aligned key word per role: the Toplevel's table of objects by id is
// keyed by native addresses.
alignas(8) const uint64_t kRoleKeys[size_t(RegisteredClass::kCount)] = {};

// The builtin block's class of the roles whose instances the native side
// makes itself (the object encoding's views); -1 for the others, which only
// recognise instances, and no instance exists before its class.
int32_t madeOnDemand(RegisteredClass role) {
    switch (role) {
    case RegisteredClass::kObjectInput:
        return Toplevel::kClassObjectInput;
    case RegisteredClass::kObjectOutput:
        return Toplevel::kClassObjectOutput;
    case RegisteredClass::kDynamicPropertyOutput:
        return Toplevel::kClassDynamicPropertyOutput;
    default:
        return -1;
    }
}
} // namespace

void registerClassObject(ClassClosure* c, RegisteredClass role) {
    c->toplevel()->registerObjectById(&kRoleKeys[size_t(role)], c);
}

ClassClosure* registeredClassObject(Toplevel* toplevel, RegisteredClass role) {
    ScriptObject* o = toplevel->lookupObjectById(&kRoleKeys[size_t(role)]);
    if (o) return o->asClassClosure();
    // A view class whose script has not run yet: making it registers it.
    const int32_t index = madeOnDemand(role);
    if (ClassManifestBase* m = index >= 0 ? toplevel->builtinClasses() : nullptr)
        return m->classAt(uint32_t(index));
    return nullptr;
}

} // namespace qvmplus
