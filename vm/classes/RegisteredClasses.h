// The class objects of a Toplevel that native code must find again without
// a script reference: the object encoding makes values of them, and the
// workers' channel items make handles of them in the receiving Toplevel,
// and the three XML class objects find each other through it.
// A class object registers itself when it is made; the registration is
// weak, so it lasts as long as the class object does.
#pragma once

#include <cstdint>

namespace qvmplus {

class ClassClosure;
class Toplevel;

enum class RegisteredClass : uint8_t {
    kByteArray,
    kDate,
    kXML,
    kDictionary,
    kObjectEncoding,
    kObjectInput,
    kObjectOutput,
    kDynamicPropertyOutput,
    kMutex,
    kCondition,
    kXMLList,
    kQName,
    kCount
};

// Registers c in its own Toplevel unless a live class is registered there
// already for the same role.
void registerClassObject(ClassClosure* c, RegisteredClass role);
// The class registered for a role in a Toplevel, or null; the object
// encoding's view classes are made from the builtin block when they have
// not been yet.
ClassClosure* registeredClassObject(Toplevel* toplevel, RegisteredClass role);

} // namespace qvmplus
