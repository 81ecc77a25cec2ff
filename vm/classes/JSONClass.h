// The class object of JSON. The script half checks arguments, walks the
// reviver, builds the property list and the gap; the two natives here do the
// text work: a strict parser into plain Objects and Arrays, and a writer with
// toJSON, the replacer function or property list, indentation and cycle
// detection, whose output is built outside the collected heap.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ArrayObject;
class Namespace;
class String;

class JSONClass : public ClassClosure {
public:
    explicit JSONClass(VTable* cvtable);
    ~JSONClass() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The text as a value; SyntaxError 1132 for anything but one JSON value
    // (surrounded by white space). A null text is refused the same way.
    Atom parseCore(String* text);
    // The value as JSON text, or null when the top value writes nothing.
    // At most one of propertyList and replacer is given; gap is the
    // indentation unit (empty or null: compact). A value that contains
    // itself raises TypeError 1129; an error of a toJSON method or of the
    // replacer reaches the caller after the output is released.
    String* stringifySpecializedToString(Atom value, ArrayObject* propertyList, ScriptObject* replacer,
                                         String* gap);

    // The QL3 namespace, in which toJSON is looked up first: the one set
    // here, else the one the script half's class initializer stores in the
    // class's first slot.
    Namespace* ql3ns();

private:
    HXgc::GCRCMember<Namespace> ql3ns_;
};

} // namespace qvmplus
