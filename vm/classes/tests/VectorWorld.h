// The root classes with the five vector classes (Vector and its int, uint,
// Number and object families), read from a small hand-written class library
// and bound through hand-written native class tables, their class objects
// made the way class creation makes them. Shared by the vector tests and the
// vector benchmarks.
#pragma once

#include "vm/classes/ClassHooks.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/tests/ClassesWorldSupport.h"
#include "vm/runtime/ClassManifestBase.h"

namespace qvmplus::vector_test {

// Method indices, in the order of the .method directives.
enum Method : uint32_t { CLASSES_WORLD_ROOT_METHODS, kMethodCount };

inline const std::string kSource = std::string(classes_world_support::kRootMethodsSource) + R"(
)" + classes_world_support::rootClassesSource() +
                                   R"(.class @vector qname(package "__QL3__.vec", "Vector")
  extends "Object"
  flags final
.end
.class @vobject qname(package "__QL3__.vec", "Vector$object")
  extends "Object"
  flags final
.end
.class @vint qname(package "__QL3__.vec", "Vector$int")
  extends "Object"
  flags final
.end
.class @vuint qname(package "__QL3__.vec", "Vector$uint")
  extends "Object"
  flags final
.end
.class @vdouble qname(package "__QL3__.vec", "Vector$double")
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
                                   R"(  class qname(package "__QL3__.vec", "Vector") id 15 @vector
  class qname(package "__QL3__.vec", "Vector$object") id 16 @vobject
  class qname(package "__QL3__.vec", "Vector$int") id 17 @vint
  class qname(package "__QL3__.vec", "Vector$uint") id 18 @vuint
  class qname(package "__QL3__.vec", "Vector$double") id 19 @vdouble
.end
)";

enum ClassIndex : int32_t {
    CLASSES_WORLD_ROOT_CLASSES,
    kVectorClass,
    kVectorObjectClass,
    kVectorIntClass,
    kVectorUintClass,
    kVectorDoubleClass,
    kClassCount
};

using classes_world_support::nativeClass;

inline const AotNativeMethod kNativeMethods[] = {
    CLASSES_WORLD_ROOT_NATIVE_METHODS,
    {},
};

// Native sizes, in class order; script slots start after the native part.
inline const NativeClassEntry kNativeClasses[] = {
    CLASSES_WORLD_ROOT_NATIVE_CLASSES,
    nativeClass<VectorClass, ObjectVectorObject>(kVectorClass, true),
    nativeClass<ObjectVectorClass, ObjectVectorObject>(kVectorObjectClass, true),
    nativeClass<IntVectorClass, IntVectorObject>(kVectorIntClass, true),
    nativeClass<UIntVectorClass, UIntVectorObject>(kVectorUintClass, true),
    nativeClass<DoubleVectorClass, DoubleVectorObject>(kVectorDoubleClass, true),
    {},
};

class VectorWorld : public classes_world_support::WorldBase<VectorWorld, Method, ClassIndex, kClassCount> {
public:
    VectorWorld() : WorldBase(kSource) {}

    bool build(QvmCore* core) {
        installClassHooks();
        return buildWorld(core, kNativeMethods, kNativeClasses, {kApply, kLength, kPop});
    }

    VectorClass* vectorClass() const { return static_cast<VectorClass*>(cls(kVectorClass)); }
    ObjectVectorClass* objectVectors() const {
        return static_cast<ObjectVectorClass*>(cls(kVectorObjectClass));
    }
    IntVectorClass* intVectors() const { return static_cast<IntVectorClass*>(cls(kVectorIntClass)); }
    UIntVectorClass* uintVectors() const { return static_cast<UIntVectorClass*>(cls(kVectorUintClass)); }
    DoubleVectorClass* doubleVectors() const {
        return static_cast<DoubleVectorClass*>(cls(kVectorDoubleClass));
    }

private:
    friend WorldBase;
    static void addBuiltins(classes_world_support::BuiltinMap& builtins) {
        builtins.insert({"Vector", {BUILTIN_vector, QvmCore::kTraitsVector}});
        builtins.insert({"Vector$object", {BUILTIN_vectorobj, QvmCore::kTraitsVectorObject}});
        builtins.insert({"Vector$int", {BUILTIN_vectorint, QvmCore::kTraitsVectorInt}});
        builtins.insert({"Vector$uint", {BUILTIN_vectoruint, QvmCore::kTraitsVectorUint}});
        builtins.insert({"Vector$double", {BUILTIN_vectordouble, QvmCore::kTraitsVectorDouble}});
    }
    ClassClosure* makeOwnClass(ClassIndex i, VTable* cvt) {
        switch (i) {
        case kVectorClass:
            // The vector classes find each other through the toplevel's class
            // manifest; this world has no builtin script behind it, so every
            // slot is filled by the class objects' own constructors.
            if (!toplevel()->builtinClasses())
                toplevel()->setBuiltinClasses(
                    ClassManifestBase::create(gc_, uint32_t(kClassVectorDouble) + 1, nullptr));
            return ClassClosure::make<VectorClass>(cvt);
        case kVectorObjectClass:
            return ClassClosure::make<ObjectVectorClass>(cvt);
        case kVectorIntClass:
            return ClassClosure::make<IntVectorClass>(cvt);
        case kVectorUintClass:
            return ClassClosure::make<UIntVectorClass>(cvt);
        case kVectorDoubleClass:
            return ClassClosure::make<DoubleVectorClass>(cvt);
        default:
            return nullptr;
        }
    }
    void setValueClasses() { setRootValueClasses(); }
};

} // namespace qvmplus::vector_test
