#include "vm/classes/RegisteredClasses.h"

#include "vm/runtime/BuiltinClassIndex.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {
// One aligned key word per role: the Toplevel's table of objects by id is
// keyed by native addresses.
alignas(8) const uint64_t kRoleKeys[size_t(RegisteredClass::kCount)] = {};

// The builtin block's class of each role: the native side makes instances
// of classes that script may not have touched yet (a Date read from bytes
// before any script made one), so a class not made yet is made on request.
int32_t madeOnDemand(RegisteredClass role) {
    switch (role) {
    case RegisteredClass::kByteArray:
        return kClassByteArray;
    case RegisteredClass::kDate:
        return kClassDate;
    case RegisteredClass::kXML:
        return kClassXML;
    case RegisteredClass::kDictionary:
        return kClassDictionary;
    case RegisteredClass::kObjectEncoding:
        return kClassObjectEncoding;
    case RegisteredClass::kObjectInput:
        return kClassObjectInput;
    case RegisteredClass::kObjectOutput:
        return kClassObjectOutput;
    case RegisteredClass::kDynamicPropertyOutput:
        return kClassDynamicPropertyOutput;
    case RegisteredClass::kMutex:
        return kClassMutex;
    case RegisteredClass::kCondition:
        return kClassCondition;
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
    ClassManifestBase* m = index >= 0 ? toplevel->builtinClasses() : nullptr;
    if (!m || uint32_t(index) >= m->classCount() || !m->scriptEnv()) return nullptr;
    m->classAt(uint32_t(index));
    // Only a class that took the role counts (a manifest of another block
    // holds other classes at these indexes).
    o = toplevel->lookupObjectById(&kRoleKeys[size_t(role)]);
    return o ? o->asClassClosure() : nullptr;
}

} // namespace qvmplus
