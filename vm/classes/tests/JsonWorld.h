// The root classes with QName, Proxy and two script subclasses of it (one
// overriding every hook, one only getProperty), JSON, and a small class
// hierarchy for type descriptions: an interface, a base class and a fixture
// class with variables, a constant, accessors of every access, methods,
// constructor parameters and metadata; plus a class with a toJSON method.
// Read from a hand-written class library; script methods run the behaviours
// the tests give them. Shared by the tests, the oracle and the benchmarks.
#pragma once

#include "vm/classes/ClassHooks.h"
#include "vm/classes/JSONClass.h"
#include "vm/classes/ProxyClass.h"
#include "vm/classes/ProxyObject.h"
#include "vm/classes/QNameClass.h"
#include "vm/classes/QNameObject.h"
#include "vm/classes/tests/ClassesWorldSupport.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"

namespace qvmplus::json_test {

// Method indices, in the order of the .method directives.
enum Method : uint32_t {
    CLASSES_WORLD_ROOT_METHODS,
    // Proxy's own hooks, then the recording subclass's overrides, in hook order.
    kProxyHook0,
    kRecordHook0 = kProxyHook0 + ProxyClass::kHookCount,
    kPartialGet = kRecordHook0 + ProxyClass::kHookCount,
    kIsAttribute,
    kShapeArea,
    kShapeInit,
    kFixtureInit,
    kGetSize,
    kGetTitle,
    kSetTitle,
    kSetSink,
    kArea,
    kScale,
    kToJSON,
    kMethodCount
};

inline std::string hookMethods(const char* prefix) {
    std::string s;
    for (int h = 0; h < ProxyClass::kHookCount; h++)
        s += std::string(".method @") + prefix + std::to_string(h) + "\n  param *\n" +
             (h == ProxyClass::kSetProperty ? "  param *\n" : "") +
             (h == ProxyClass::kCallProperty ? "  flags need_rest\n" : "") +
             "  .body\n    returnvoid\n.end\n";
    return s;
}

inline std::string hookTraits(const char* prefix, bool override) {
    std::string s;
    for (int h = 0; h < ProxyClass::kHookCount; h++)
        s += std::string("  method qname(namespace \"") + ProxyClass::kProxyNamespaceUri + "\", \"" +
             ProxyClass::hookName(ProxyClass::Hook(h)) + "\") disp " + std::to_string(h + 1) + " @" + prefix +
             std::to_string(h) + (override ? " override\n" : "\n");
    return s;
}

inline const std::string kSource = std::string(classes_world_support::kRootMethodsSource) +
                                   hookMethods("ph") + hookMethods("rh") + R"(
.method @partialGet
  param *
  .body
    returnvoid
.end
.method @isAttribute
  flags native
  returns "Boolean"
  param *
.end
.method @shapeArea
  returns "Number"
.end
.method @shapeInit
.end
.method @fixtureInit
  param "String"
  param "int" = int 3
  .body
    returnvoid
.end
.method @getSize
  returns "int"
  .body
    returnvoid
.end
.method @getTitle
  returns "String"
  .body
    returnvoid
.end
.method @setTitle
  param "String"
  .body
    returnvoid
.end
.method @setSink
  param "Number"
  .body
    returnvoid
.end
.method @area
  returns "Number"
  .body
    returnvoid
.end
.method @scale
  returns "Number"
  param "Number"
  param * = null
  .body
    returnvoid
.end
.method @toJSON
  param *
  .body
    returnvoid
.end
.metadata @serial "Serializable" "version"="2" "compact"
.metadata @transient "Transient"
.metadata @doc "Doc" "text"="grows"
)" + classes_world_support::rootClassesSource() +
                                   R"(.class @qname "QName"
  extends "Object"
  flags final
.end
.class @proxy qname(package "vantel.utils", "Proxy")
  extends "Object"
  flags sealed
)" + hookTraits("ph", false) + R"(  method "isAttribute" disp 10 @isAttribute
.end
.class @recordingProxy "RecordingProxy"
  extends qname(package "vantel.utils", "Proxy")
)" + hookTraits("rh", true) + R"(.end
.class @partialProxy "PartialProxy"
  extends qname(package "vantel.utils", "Proxy")
  method qname(namespace "urn:vantel:proxy", "getProperty") disp 1 @partialGet override
.end
.class @json "JSON"
  extends "Object"
  flags sealed final
.end
.class @shape qname(package "fix", "IShape")
  flags interface
  iinit @shapeInit
  method "area" disp 1 @shapeArea
.end
.class @base qname(package "fix", "Base")
  extends "Object"
  slot "baseVar" id 1 : "int"
.end
.class @fixture qname(package "fix", "Fixture")
  extends qname(package "fix", "Base")
  implements qname(package "fix", "IShape")
  flags sealed
  iinit @fixtureInit
  slot "label" id 2 : "String"
  const "kind" id 3 : "String"
  slot "secret" id 4 : "int" metadata @transient
  slot "loose" id 5 : *
  getter "size" disp 1 @getSize
  getter "title" disp 2 @getTitle
  setter "title" disp 3 @setTitle
  setter "sink" disp 4 @setSink
  method "area" disp 5 @area
  method "scale" disp 6 @scale metadata @doc
.end
.class @stamp "Stamp"
  extends "Object"
  method "toJSON" disp 1 @toJSON
.end
.method @main
  .body
    returnvoid
.end
.script
  init @main
)" + classes_world_support::kRootScriptClasses +
                                   R"(  class "QName" id 15 @qname
  class qname(package "vantel.utils", "Proxy") id 16 @proxy
  class "RecordingProxy" id 17 @recordingProxy
  class "PartialProxy" id 18 @partialProxy
  class "JSON" id 19 @json
  class qname(package "fix", "IShape") id 20 @shape
  class qname(package "fix", "Base") id 21 @base
  class qname(package "fix", "Fixture") id 22 @fixture metadata @serial
  class "Stamp" id 23 @stamp
.end
)";

enum ClassIndex : int32_t {
    CLASSES_WORLD_ROOT_CLASSES,
    kQNameClass,
    kProxyClass,
    kRecordingProxyClass,
    kPartialProxyClass,
    kJSONClass,
    kShapeClass,
    kBaseClass,
    kFixtureClass,
    kStampClass,
    kClassCount
};

using classes_world_support::nativeClass;
inline uintptr_t thunkIsAttribute(MethodEnv*, int32_t, uint64_t* args) {
    return reinterpret_cast<ProxyObject*>(args[0])->isAttribute(Atom(args[1])) ? 1 : 0;
}

inline const AotNativeMethod kNativeMethods[] = {
    CLASSES_WORLD_ROOT_NATIVE_METHODS,
    {nullptr, 0, &thunkIsAttribute, int32_t(kIsAttribute)},
    {},
};

inline const NativeClassEntry kNativeClasses[] = {
    CLASSES_WORLD_ROOT_NATIVE_CLASSES,
    nativeClass<QNameClass, QNameObject>(kQNameClass, true),
    nativeClass<ProxyClass, ProxyObject>(kProxyClass, false),
    nativeClass<JSONClass, ScriptObject>(kJSONClass, false),
    {},
};

class JsonWorld : public classes_world_support::WorldBase<JsonWorld, Method, ClassIndex, kClassCount> {
public:
    JsonWorld() : WorldBase(kSource) {}

    bool build(QvmCore* core) {
        installClassHooks();
        return buildWorld(core, kNativeMethods, kNativeClasses, {kApply, kLength, kPop, kIsAttribute});
    }

    JSONClass* json() const { return static_cast<JSONClass*>(cls(kJSONClass)); }

    // Parses UTF-8 text.
    Atom parse(const std::string& text) {
        return json()->parseCore(core_->stringFromUTF8(text.data(), int32_t(text.size())));
    }
    // The JSON text of a value as UTF-8 ("<null>" for a null result).
    std::string stringify(Atom v, const char* gap = "", ArrayObject* list = nullptr,
                          ScriptObject* replacer = nullptr) {
        String* s = json()->stringifySpecializedToString(v, list, replacer, core_->stringFromUTF8(gap, -1));
        if (!s) return "<null>";
        UTF8StringCopy copy(s);
        return std::string(copy.c_str(), size_t(copy.length));
    }

private:
    friend WorldBase;
    static void addBuiltins(classes_world_support::BuiltinMap& builtins) {
        builtins["QName"] = {BUILTIN_qName, QvmCore::kTraitsQName};
    }
    ClassClosure* makeOwnClass(ClassIndex i, VTable* cvt) {
        switch (i) {
        case kQNameClass:
            return ClassClosure::make<QNameClass>(cvt);
        case kProxyClass: {
            ProxyClass* p = ClassClosure::make<ProxyClass>(cvt);
            p->setQNameClass(cls(kQNameClass));
            return p;
        }
        case kRecordingProxyClass:
        case kPartialProxyClass: {
            // The creation function a script subclass inherits from Proxy.
            ClassClosure* c = ClassClosure::make<ClassClosure>(cvt, &ProxyObject::createInstance);
            c->makePlainPrototype();
            return c;
        }
        case kJSONClass:
            return ClassClosure::make<JSONClass>(cvt);
        default:
            return nullptr;
        }
    }
    void setValueClasses() { setRootValueClasses(); }
};

} // namespace qvmplus::json_test
