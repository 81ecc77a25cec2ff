// The root classes read from a small hand-written class library, bound
// through hand-written native class and method tables (as the translator's
// generated tables will bind them), with their native class objects made the
// way class creation makes them. Script methods run the behaviours their
// users give them. A global object and a scope for plain functions are made
// too. Shared by the tests and the benchmarks of the core classes.
#pragma once

#include <bit>

#include "vm/classes/ClassHooks.h"
#include "vm/classes/DictionaryClass.h"
#include "vm/classes/tests/ClassesWorldSupport.h"
#include "vm/core/String.h"

namespace qvmplus::classes_test {

// Method indices, in the order of the .method directives.
enum Method : uint32_t {
    CLASSES_WORLD_ROOT_METHODS,
    kStringLength,   // String get length
    kHasOwnProperty, // Object._hasOwnProperty(o, name:String):Boolean, native
    kMethodCount
};

inline const std::string kSource =
    std::string(classes_world_support::kRootMethodsSource) +
    classes_world_support::kStringAndObjectMethodsSource +
    classes_world_support::rootClassesSource(classes_world_support::kHasOwnPropertyTrait,
                                             classes_world_support::kStringLengthTrait) +
    R"(.class @dictionary "Dictionary"
  extends "Object"
.end
.method @main
  .body
    returnvoid
.end
.script
  init @main
)" + classes_world_support::kRootScriptClasses +
    R"(  class "Dictionary" id 15 @dictionary
.end
)";

enum ClassIndex : int32_t { CLASSES_WORLD_ROOT_CLASSES, kDictionaryClass, kClassCount };

// The native thunks: arguments in 8-byte native slots, receiver first.
using classes_world_support::nativeClass;
using classes_world_support::thunkHasOwnProperty;

inline const AotNativeMethod kNativeMethods[] = {
    CLASSES_WORLD_ROOT_NATIVE_METHODS,
    {nullptr, 0, &thunkHasOwnProperty, int32_t(kHasOwnProperty)},
    {},
};

// Native sizes; script slots start after the native part.
inline const NativeClassEntry kNativeClasses[] = {
    CLASSES_WORLD_ROOT_NATIVE_CLASSES,
    nativeClass<DictionaryClass, DictionaryObject>(kDictionaryClass, false),
    {},
};

class ClassesWorld : public classes_world_support::WorldBase<ClassesWorld, Method, ClassIndex, kClassCount> {
public:
    ClassesWorld() : WorldBase(kSource) {}

    // Reads the library and makes its classes in core; false when the block
    // is refused.
    bool build(QvmCore* core) {
        installClassHooks();
        return buildWorld(core, kNativeMethods, kNativeClasses, {kApply, kLength, kPop, kHasOwnProperty});
    }

private:
    friend WorldBase;
    ClassClosure* makeOwnClass(ClassIndex i, VTable* cvt) {
        return i == kDictionaryClass ? ClassClosure::make<DictionaryClass>(cvt) : nullptr;
    }
    void setValueClasses() { setRootValueClasses(); }
};

} // namespace qvmplus::classes_test
