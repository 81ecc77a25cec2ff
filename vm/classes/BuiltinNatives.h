// The C++ halves of the builtin block's natives as its generated thunks call
// them: the class headers its native metadata names, and forwarders for the
// natives whose receivers are types of the lower floors (class objects,
// functions, namespaces) or whose names the script side fixes differently.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/BooleanClass.h"
#include "vm/classes/ByteArrayClass.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/DateClass.h"
#include "vm/classes/DateObject.h"
#include "vm/classes/DictionaryClass.h"
#include "vm/classes/ErrorClassClosure.h"
#include "vm/classes/ErrorObject.h"
#include "vm/classes/FunctionClass.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/MathClass.h"
#include "vm/classes/MethodClosure.h"
#include "vm/classes/MethodClosureClass.h"
#include "vm/classes/NamespaceClass.h"
#include "vm/classes/NumberClass.h"
#include "vm/classes/ObjectClass.h"
#include "vm/classes/QNameClass.h"
#include "vm/classes/QNameObject.h"
#include "vm/classes/RegExpClass.h"
#include "vm/classes/RegExpObject.h"
#include "vm/classes/StringClass.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/classes/XMLClass.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/Atom.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

struct BuiltinNatives {
    // Class: the prototype of the class's instances.
    static Atom classPrototype(ClassClosure* c) { return c->prototypeAtom(); }

    // Function: prototype, length, and the QL3 call and apply.
    static Atom functionPrototype(FunctionObject* f) { return f->prototypeAtom(); }
    static Atom setFunctionPrototype(FunctionObject* f, Atom p) {
        f->setPrototypeFromAtom(p);
        return undefinedAtom;
    }
    static int32_t functionLength(FunctionObject* f) { return f->getFunctionLength(); }
    static Atom functionCall(FunctionObject* f, Atom thisArg, Atom* argv, uint32_t argc, ScriptObject*) {
        return f->callNative(thisArg, int32_t(argc), argv);
    }
    // Date.UTC: two fields, five more with their defaults filled in, and any
    // further arguments.
    static double dateUTC(DateClass* c, Atom year, Atom month, Atom date, Atom hours, Atom minutes,
                          Atom seconds, Atom ms, Atom* rest, uint32_t restCount, ScriptObject*) {
        std::vector<Atom> args{year, month, date, hours, minutes, seconds, ms};
        args.insert(args.end(), rest, rest + restCount);
        return c->UTC(int32_t(args.size()), args.data());
    }
    static Atom functionApply(FunctionObject* f, Atom thisArg, Atom argArray) {
        return f->applyNative(thisArg, argArray);
    }

    // Namespace: its prefix (undefined when it has none) and URI.
    static Atom namespacePrefix(Namespace* ns) { return ns->prefix(); }
    static String* namespaceUri(Namespace* ns) { return ns->uri(); }
};

} // namespace qvmplus
