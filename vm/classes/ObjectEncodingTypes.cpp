#include "vm/classes/ObjectEncodingTypes.h"

#include "vm/bytecode/Traits.h"
#include "vm/classes/ObjectEncodingClass.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"

namespace qvmplus {

ObjectEncodingTypes ObjectEncodingTypes::of(Toplevel* toplevel) {
    ObjectEncodingTypes t;
    t.dateClass = registeredClassObject(toplevel, RegisteredClass::kDate);
    t.byteArrayClass = registeredClassObject(toplevel, RegisteredClass::kByteArray);
    t.xmlClass = registeredClassObject(toplevel, RegisteredClass::kXML);
    t.dictionaryClass = registeredClassObject(toplevel, RegisteredClass::kDictionary);
    t.objectInputClass = registeredClassObject(toplevel, RegisteredClass::kObjectInput);
    t.objectOutputClass = registeredClassObject(toplevel, RegisteredClass::kObjectOutput);
    t.dynamicPropertyOutputClass = registeredClassObject(toplevel, RegisteredClass::kDynamicPropertyOutput);
    t.objectEncodingClass =
        dynamic_cast<ObjectEncodingClass*>(registeredClassObject(toplevel, RegisteredClass::kObjectEncoding));
    return t;
}

namespace {

bool isExternalizableInterface(const Traits* i) {
    static const char kName[] = "IExternalizable";
    static const char kPackage[] = "vantel.utils";
    const String* name = i->name.get();
    const Namespace* ns = i->ns.get();
    return name && ns && ns->uri() && name->matchesLatin1(kName, int32_t(sizeof kName - 1)) &&
           ns->uri()->matchesLatin1(kPackage, int32_t(sizeof kPackage - 1));
}

bool implementsExternalizable(const Traits* t, int depth) {
    if (depth > 64) return false;
    for (const Traits* i : t->interfaces)
        if (i && (isExternalizableInterface(i) || implementsExternalizable(i, depth + 1))) return true;
    return false;
}

} // namespace

bool ObjectEncodingTypes::isExternalizable(Traits* t) const {
    if (!t) return false;
    if (externalizable) return t->isSubtypeOf(externalizable);
    for (Traits* c = t; c; c = c->base())
        if (implementsExternalizable(c, 0)) return true;
    return false;
}

} // namespace qvmplus
