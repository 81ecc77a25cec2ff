#include "vm/classes/ObjectEncodingTypes.h"

#include "vm/bytecode/Traits.h"
#include "vm/classes/ObjectEncodingClass.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/classes/VectorClass.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/BuiltinClassIndex.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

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
    if (ClassManifestBase* m = toplevel->builtinClasses()) {
        // The vector classes of the builtin block, made now when their
        // script has not run yet.
        auto vectorClass = [m](int32_t index) -> ClassClosure* {
            if (ClassClosure* c = m->peekClass(uint32_t(index))) return c;
            if (uint32_t(index) < m->classCount() && m->scriptEnv()) return m->classAt(uint32_t(index));
            return nullptr;
        };
        t.intVectorClass = dynamic_cast<TypedVectorClassBase*>(vectorClass(kClassVectorInt));
        t.uintVectorClass = dynamic_cast<TypedVectorClassBase*>(vectorClass(kClassVectorUInt));
        t.doubleVectorClass = dynamic_cast<TypedVectorClassBase*>(vectorClass(kClassVectorDouble));
        t.vectorClass = dynamic_cast<VectorClass*>(vectorClass(kClassVector));
    }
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
