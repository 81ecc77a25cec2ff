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
    CLASSES_WORLD_ROOT_METHODS,
    kStringLength,   // String get length
    kHasOwnProperty, // Object._hasOwnProperty(o, name:String):Boolean, native
    kMethodCount
};

inline const std::string kXmlSource =
    std::string(classes_world_support::kRootMethodsSource) +
    classes_world_support::kStringAndObjectMethodsSource +
    classes_world_support::rootClassesSource(classes_world_support::kHasOwnPropertyTrait,
                                             classes_world_support::kStringLengthTrait) +
    R"(.class @xml "XML"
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
)" + classes_world_support::kRootScriptClasses +
    R"(  class "XML" id 15 @xml
  class "XMLList" id 16 @xmllist
  class "QName" id 17 @qname
.end
)";

enum ClassIndex : int32_t { CLASSES_WORLD_ROOT_CLASSES, kXMLClass, kXMLListClass, kQNameClass, kClassCount };

using classes_world_support::nativeClass;
using classes_world_support::thunkHasOwnProperty;

inline const AotNativeMethod kXmlNativeMethods[] = {
    CLASSES_WORLD_ROOT_NATIVE_METHODS,
    {nullptr, 0, &thunkHasOwnProperty, int32_t(kHasOwnProperty)},
    {},
};

// Native sizes; script slots start after the native part.
inline const NativeClassEntry kXmlNativeClasses[] = {
    CLASSES_WORLD_ROOT_NATIVE_CLASSES,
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
    void setValueClasses() { setRootValueClasses(); }
};

} // namespace qvmplus::xml_test
