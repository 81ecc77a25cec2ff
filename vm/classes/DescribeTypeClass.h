// The natives of the core library's reflection functions describeTypeJSON,
// getQualifiedClassName and getQualifiedSuperclassName. They are
// package-level functions: the receiver is the calling script's global
// object, whose Toplevel answers. Each asks one TypeDescriptionBuilder.
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace qvmplus {

class ScriptObject;
class String;

class DescribeTypeClass {
public:
    // The description object of the value's type, or null.
    static ScriptObject* describeTypeJSON(ScriptObject* global, Atom value, uint32_t flags);
    // "void", "null", "int", "Number", "String", "pkg::Name"; null when the
    // value has no type.
    static String* getQualifiedClassName(ScriptObject* global, Atom value);
    // The base class's qualified name; null for Object and for a class
    // directly below Class.
    static String* getQualifiedSuperclassName(ScriptObject* global, Atom value);
};

} // namespace qvmplus
