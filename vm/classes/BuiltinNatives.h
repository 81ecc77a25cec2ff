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
#include "vm/classes/ConcurrentMemory.h"
#include "vm/classes/ConditionClass.h"
#include "vm/classes/ConditionObject.h"
#include "vm/classes/DateClass.h"
#include "vm/classes/DateObject.h"
#include "vm/classes/DescribeTypeClass.h"
#include "vm/classes/DictionaryClass.h"
#include "vm/classes/DynamicPropertyOutputObject.h"
#include "vm/classes/ErrorClassClosure.h"
#include "vm/classes/ErrorObject.h"
#include "vm/classes/FunctionClass.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/JSONClass.h"
#include "vm/classes/MathClass.h"
#include "vm/classes/MethodClosure.h"
#include "vm/classes/MethodClosureClass.h"
#include "vm/classes/MutexClass.h"
#include "vm/classes/MutexObject.h"
#include "vm/classes/NamespaceClass.h"
#include "vm/classes/NumberClass.h"
#include "vm/classes/ObjectClass.h"
#include "vm/classes/ObjectEncodingClass.h"
#include "vm/classes/ObjectInputObject.h"
#include "vm/classes/ObjectOutputObject.h"
#include "vm/classes/ProxyClass.h"
#include "vm/classes/ProxyObject.h"
#include "vm/classes/QNameClass.h"
#include "vm/classes/QNameObject.h"
#include "vm/classes/RegExpClass.h"
#include "vm/classes/RegExpObject.h"
#include "vm/classes/StringClass.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/classes/XMLClass.h"
#include "vm/classes/XMLListClass.h"
#include "vm/classes/XMLListObject.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/Atom.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/RestValues.h"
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
    static Atom functionCall(FunctionObject* f, Atom thisArg, Atom* argv, uint32_t argc, UnreadRestArray) {
        return f->callNative(thisArg, int32_t(argc), argv);
    }
    // Date.UTC: two fields, five more with their defaults filled in, and any
    // further arguments.
    static double dateUTC(DateClass* c, Atom year, Atom month, Atom date, Atom hours, Atom minutes,
                          Atom seconds, Atom ms, Atom* rest, uint32_t restCount, UnreadRestArray) {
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

    // String: the instance natives take the string value as receiver. A
    // search text given as null is searched for as the text "null".
    static int32_t stringLength(String* s) { return s->length(); }
    static String* textOrNull(String* self, String* s) {
        return s ? s : static_cast<QvmCore*>(String::coreOf(self))->atomToString(nullObjectAtom);
    }
    static int32_t stringIndexOf(String* self, String* search, double start) {
        return StringClass::indexOf(self, textOrNull(self, search), start);
    }
    static int32_t stringPrivateIndexOf(String* self, String* search, int32_t start) {
        return StringClass::_indexOf(self, textOrNull(self, search), start);
    }
    static int32_t stringLastIndexOf(String* self, String* search, double start) {
        return StringClass::lastIndexOf(self, textOrNull(self, search), start);
    }
    static int32_t stringPrivateLastIndexOf(String* self, String* search, int32_t start) {
        return StringClass::_lastIndexOf(self, textOrNull(self, search), start);
    }
    // The class's fromCharCode over a rest list.
    static String* stringFromCharCode(StringClass* c, Atom* argv, uint32_t argc, UnreadRestArray) {
        return StringClass::fromCharCode(c->toplevel(), argv, int32_t(argc));
    }

    // Array: the instance natives the class's script half leaves native.
    // The array's own length (the generic getLength/setLength of a script
    // subclass's instance go through this very property).
    static uint32_t arrayLength(ArrayObject* a) { return a->getArrayLength(); }
    static Atom setArrayLength(ArrayObject* a, uint32_t n) {
        a->setArrayLength(n);
        return undefinedAtom;
    }
    static Atom arrayPop(ArrayObject* a) { return a->pop(); }
    static uint32_t arrayPush(ArrayObject* a, Atom* argv, uint32_t argc, UnreadRestArray) {
        return a->push(argv, int32_t(argc));
    }
    static uint32_t arrayUnshift(ArrayObject* a, Atom* argv, uint32_t argc, UnreadRestArray) {
        return a->unshift(argv, int32_t(argc));
    }

    // XML and XMLList: the members whose names would hide virtual ones or
    // that the script side names differently.
    static String* xmlToString(XMLObject* x) { return x->toPrimitiveStringHint(); }
    static XMLObject* xmlCopy(XMLObject* x) { return x->copyNode(); }
    static Atom xmlSetNotification(XMLObject* x, ScriptObject* f) {
        x->setNotification(f ? f->atom() : nullObjectAtom);
        return undefinedAtom;
    }
    static String* xmlListToString(XMLListObject* l) { return l->_toString(); }
};

} // namespace qvmplus
