// The script object as the VM core's value operations see it: a counted
// object that can give its primitive value and answer its builtin type and
// its subtype relation. The object model gives these their real bodies
// (through the object's virtual table and traits); tests supply their own.
#pragma once

#include <cstdint>

#include "gc/RCObject.h"
#include "vm/core/Atom.h"

namespace qvmplus {

class PrintWriter;
class String;
class Traits;

class ScriptObject : public HXgc::RCObject {
public:
    // The default value with number hint (valueOf, then toString); a
    // primitive atom. May run script code and throw.
    virtual Atom toPrimitiveNumberHint() = 0;
    // The default value with string hint (toString, then valueOf) as a
    // String; never null. May run script code and throw.
    virtual String* toPrimitiveStringHint() = 0;
    // The builtin-type code of the object's type (0 for none).
    virtual uint32_t builtinTypeCode() const = 0;
    // Whether the object's type is t or a subtype of it.
    virtual bool isSubtypeOf(const Traits* t) const = 0;
    // The XML node an XML object wraps (null for anything else); two XML
    // objects are strictly equal when they wrap the same node.
    virtual const void* xmlNode() const { return nullptr; }
    // Writes a description of the object (its type's name and its address)
    // for diagnostics and the display of atoms; returns the writer.
    virtual PrintWriter& describe(PrintWriter& writer) const = 0;

    Atom atom() const { return pointerAtom(this, kObjectType); }
};

} // namespace qvmplus
