// A classes world with the XML classes: the root classes of the classes world
// and XML, XMLList and QName, whose class objects and instances have their
// real native sizes and builtin types, so that collections trace them as
// class creation lays them out.
#pragma once

#include "vm/classes/ClassHooks.h"
#include "vm/classes/QNameClass.h"
#include "vm/classes/QNameObject.h"
#include "vm/classes/XMLClass.h"
#include "vm/classes/XMLListClass.h"
#include "vm/classes/XMLListObject.h"
#include "vm/classes/XMLObject.h"
#include "vm/classes/tests/ClassesWorldSupport.h"

namespace qvmplus::xml_test {

// Method indices, in the order of the .method directives.
enum Method : uint32_t {
    kCreateEmptyFunction = 0,
    kEmpty,          // the body of the empty function
    kApply,          // Function.apply, native
    kLength,         // Function get length, native
    kPop,            // Array.pop, native
    kWho,            // Pt.who()
    kAdd,            // Pt.add(a, b)
    kPlain,          // a plain function (a, b)
    kTypedPt,        // a function whose receiver must be a Pt
    kStringLength,   // String get length
    kHasOwnProperty, // Object._hasOwnProperty(o, name:String):Boolean, native
    kMethodCount
};

inline const std::string kXmlSource = std::string(classes_world_support::kRootMethodsSource) + R"(
.method @strlen
  returns "int"
  .body
    returnvoid
.end
.method @hop
  flags native
  returns "Boolean"
  param *
  param "String"
.end
.class @object "Object"
  static method "_hasOwnProperty" disp 1 @hop
.end
.class @class "Class"
  extends "Object"
  flags final
.end
.class @function "Function"
  extends "Object"
  method "apply" disp 1 @apply
  getter "length" disp 2 @length
  static method "createEmptyFunction" disp 1 @cef
.end
.class @int "int"
  extends "Object"
  flags sealed final
.end
.class @uint "uint"
  extends "Object"
  flags sealed final
.end
.class @number "Number"
  extends "Object"
  flags sealed final
.end
.class @string "String"
  extends "Object"
  flags sealed final
  getter "length" disp 1 @strlen
.end
.class @boolean "Boolean"
  extends "Object"
  flags sealed final
.end
.class @namespace "Namespace"
  extends "Object"
  flags sealed final
.end
.class @array "Array"
  extends "Object"
  method "pop" disp 1 @pop
.end
.class @mc "MethodClosure"
  extends "Function"
  flags final
.end
.class @pt "Pt"
  extends "Object"
  flags sealed
  method "who" disp 1 @who
  method "add" disp 2 @add
  method "typedPt" disp 3 @typedPt
.end
.class @sealedList "SealedList"
  extends "Array"
  flags sealed
.end
.class @fixedList "FixedList"
  extends "Array"
  flags sealed
.end
.class @xml "XML"
  extends "Object"
  flags final
.end
.class @xmllist "XMLList"
  extends "Object"
  flags final
.end
.class @qname "QName"
  extends "Object"
  flags final
.end
.method @main
  .body
    returnvoid
.end
.script
  init @main
  class "Object" id 1 @object
  class "Class" id 2 @class
  class "Function" id 3 @function
  class "int" id 4 @int
  class "uint" id 5 @uint
  class "Number" id 6 @number
  class "String" id 7 @string
  class "Boolean" id 8 @boolean
  class "Namespace" id 9 @namespace
  class "Array" id 10 @array
  class "MethodClosure" id 11 @mc
  class "Pt" id 12 @pt
  class "SealedList" id 13 @sealedList
  class "FixedList" id 14 @fixedList
  class "XML" id 15 @xml
  class "XMLList" id 16 @xmllist
  class "QName" id 17 @qname
.end
)";

enum ClassIndex : int32_t {
    kObjectClass = 0,
    kClassClass,
    kFunctionClass,
    kIntClass,
    kUintClass,
    kNumberClass,
    kStringClass,
    kBooleanClass,
    kNamespaceClass,
    kArrayClass,
    kMethodClosureClass,
    kPtClass,
    kSealedListClass,
    kFixedListClass,
    kXMLClass,
    kXMLListClass,
    kQNameClass,
    kClassCount
};

using classes_world_support::nativeClass;
using classes_world_support::thunkApply;
using classes_world_support::thunkLength;
using classes_world_support::thunkPop;
inline uintptr_t xmlThunkHasOwnProperty(MethodEnv*, int32_t, uint64_t* args) {
    return reinterpret_cast<ObjectClass*>(args[0])->hasOwnProperty(Atom(args[1]),
                                                                   reinterpret_cast<String*>(args[2]));
}

inline const NativeMethodEntry kXmlNativeMethods[] = {
    {nullptr, 0, &thunkApply, int32_t(kApply)},
    {nullptr, 0, &thunkLength, int32_t(kLength)},
    {nullptr, 0, &thunkPop, int32_t(kPop)},
    {nullptr, 0, &xmlThunkHasOwnProperty, int32_t(kHasOwnProperty)},
    {},
};

// Native sizes; script slots start after the native part.
inline const NativeClassEntry kXmlNativeClasses[] = {
    nativeClass<ObjectClass, ScriptObject>(kObjectClass, true),
    nativeClass<FunctionClass, FunctionObject>(kFunctionClass, true),
    nativeClass<BooleanClass, ScriptObject>(kBooleanClass, true),
    nativeClass<NamespaceClass, ScriptObject>(kNamespaceClass, true),
    nativeClass<ArrayClass, ArrayObject>(kArrayClass, false),
    nativeClass<MethodClosureClass, WeakMethodClosure>(kMethodClosureClass, true),
    nativeClass<XMLClass, XMLObject>(kXMLClass, true),
    nativeClass<XMLListClass, XMLListObject>(kXMLListClass, true),
    nativeClass<QNameClass, QNameObject>(kQNameClass, true),
    {},
};

class XMLWorld : public classes_world_support::WorldBase<XMLWorld, Method, ClassIndex, kClassCount> {
public:
    XMLWorld() : WorldBase(kXmlSource) {}

    bool build(QvmCore* core) {
        installClassHooks();
        return buildWorld(core, kXmlNativeMethods, kXmlNativeClasses,
                          {kApply, kLength, kPop, kHasOwnProperty});
    }

    XMLClass* xmlClass() const { return static_cast<XMLClass*>(cls(kXMLClass)); }
    XMLListClass* listClass() const { return static_cast<XMLListClass*>(cls(kXMLListClass)); }

private:
    friend WorldBase;
    static void addBuiltins(classes_world_support::BuiltinMap& builtins) {
        builtins["XML"] = {BUILTIN_xml, QvmCore::kTraitsXML};
        builtins["XMLList"] = {BUILTIN_xmlList, QvmCore::kTraitsXMLList};
        builtins["QName"] = {BUILTIN_qName, QvmCore::kTraitsQName};
    }
    ClassClosure* makeOwnClass(ClassIndex i, VTable* cvt) {
        switch (i) {
        case kXMLClass:
            return ClassClosure::make<XMLClass>(cvt);
        case kXMLListClass:
            return ClassClosure::make<XMLListClass>(cvt);
        case kQNameClass:
            return ClassClosure::make<QNameClass>(cvt);
        default:
            return nullptr;
        }
    }
    void setValueClasses() {
        Toplevel* tl = toplevel();
        tl->setIntClass(cls(kIntClass));
        tl->setUintClass(cls(kUintClass));
        tl->setNumberClass(cls(kNumberClass));
    }
};

} // namespace qvmplus::xml_test
