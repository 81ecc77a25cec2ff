// The names of types as the object model's messages and conversions show
// them, as VM Strings: the bare class name ("Sprite" for a class and its
// instances) and the display form of a value for coercion errors.
#pragma once

#include "vm/core/Atom.h"

namespace qvmplus {

class QvmCore;
class String;
class Traits;

// The type's name without namespace and without a class type's "$";
// "null" when the type has none.
String* traitsBareName(QvmCore* core, const Traits* t);
// A value as coercion errors name it: an object by its description (type
// and address; no script code runs), anything else by its String value.
String* atomDisplayText(QvmCore* core, Atom a);
// A type as messages name it: "class " and the instance type for a class
// type, URI "." name in a non-empty namespace, "(null)" without a name.
// The core's typeDisplayName answers with it (t not null).
String* traitsDisplayName(QvmCore* core, const Traits* t);

} // namespace qvmplus
