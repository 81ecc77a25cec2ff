// The root classes with the numeric classes, Math, Date and the error
// classes, read from a small hand-written class library and bound through
// hand-written native class and method tables (as the translator's generated
// tables will bind them), their native class objects made the way class
// creation makes them. Script methods run the behaviours their users give
// them. Shared by the tests and the benchmarks of those classes.
#pragma once

#include <bit>

#include "vm/classes/DateClass.h"
#include "vm/classes/DateObject.h"
#include "vm/classes/ErrorClassClosure.h"
#include "vm/classes/ErrorObject.h"
#include "vm/classes/MathClass.h"
#include "vm/classes/NumberClass.h"
#include "vm/classes/tests/ClassesWorldSupport.h"

namespace qvmplus::value_classes_test {

// Method indices, in the order of the .method directives.
enum Method : uint32_t {
    CLASSES_WORLD_ROOT_METHODS,
    kErrorToString, // Error.toString()
    kMethodCount
};

inline const std::string kSource = std::string(classes_world_support::kRootMethodsSource) + R"(
.method @errorToString
  returns "String"
  .body
    returnvoid
.end
)" + classes_world_support::rootClassesSource() +
                                   R"(.class @math "Math"
  extends "Object"
  flags sealed final
.end
.class @date "Date"
  extends "Object"
  flags sealed final
.end
.class @error "Error"
  extends "Object"
  slot "message" id 1
  slot "name" id 2
  slot "_errorID" id 3 : "int"
  method "toString" disp 1 @errorToString
.end
.class @typeError "TypeError"
  extends "Error"
.end
.class @rangeError "RangeError"
  extends "Error"
.end
.class @ioError qname(package "vantel.errors", "IOError")
  extends "Error"
.end
.class @eofError qname(package "vantel.errors", "EOFError")
  extends qname(package "vantel.errors", "IOError")
.end
.method @main
  .body
    returnvoid
.end
.script
  init @main
)" + classes_world_support::kRootScriptClasses +
                                   R"(  class "Math" id 15 @math
  class "Date" id 16 @date
  class "Error" id 17 @error
  class "TypeError" id 18 @typeError
  class "RangeError" id 19 @rangeError
  class qname(package "vantel.errors", "IOError") id 20 @ioError
  class qname(package "vantel.errors", "EOFError") id 21 @eofError
.end
)";

enum ClassIndex : int32_t {
    CLASSES_WORLD_ROOT_CLASSES,
    kMathClass,
    kDateClass,
    kErrorClass,
    kTypeErrorClass,
    kRangeErrorClass,
    kIOErrorClass,
    kEOFErrorClass,
    kClassCount
};

// The native thunks: arguments in 8-byte native slots, receiver first.
using classes_world_support::nativeClass;

inline const AotNativeMethod kNativeMethods[] = {
    CLASSES_WORLD_ROOT_NATIVE_METHODS,
    {},
};

// Native sizes; script slots start after the native part.
// Error's instances hold the script slots of Error as native fields.
template <class C, class I>
constexpr NativeClassEntry errorClass(ClassIndex id) {
    NativeClassEntry e = nativeClass<C, I>(id, false);
    e.instanceSlotsOffset = uint16_t(ErrorObject::slotsOffset());
    return e;
}
inline const NativeClassEntry kNativeClasses[] = {
    // In class order.
    nativeClass<ObjectClass, ScriptObject>(kObjectClass, true),
    nativeClass<FunctionClass, FunctionObject>(kFunctionClass, true),
    nativeClass<IntClass, ScriptObject>(kIntClass, true),
    nativeClass<UIntClass, ScriptObject>(kUintClass, true),
    nativeClass<NumberClass, ScriptObject>(kNumberClass, true),
    nativeClass<BooleanClass, ScriptObject>(kBooleanClass, true),
    nativeClass<NamespaceClass, ScriptObject>(kNamespaceClass, true),
    nativeClass<ArrayClass, ArrayObject>(kArrayClass, false),
    // The builtin block's instance type: the weak form fits it.
    nativeClass<MethodClosureClass, MethodClosure>(kMethodClosureClass, true),
    nativeClass<MathClass, ScriptObject>(kMathClass, true),
    nativeClass<DateClass, DateObject>(kDateClass, true),
    errorClass<ErrorClassClosure, ErrorObject>(kErrorClass),
    errorClass<TypeErrorClass, TypeErrorObject>(kTypeErrorClass),
    errorClass<RangeErrorClass, RangeErrorObject>(kRangeErrorClass),
    errorClass<IOErrorClass, IOErrorObject>(kIOErrorClass),
    errorClass<EOFErrorClass, EOFErrorObject>(kEOFErrorClass),
    {},
};

class ValueClassesWorld
    : public classes_world_support::WorldBase<ValueClassesWorld, Method, ClassIndex, kClassCount> {
public:
    ValueClassesWorld() : WorldBase(kSource) {}

    // Reads the library and makes its classes in core; false when the block
    // is refused.
    bool build(QvmCore* core) {
        return buildWorld(core, kNativeMethods, kNativeClasses, {kApply, kLength, kPop});
    }

    NumberClass* numberClass() const { return static_cast<NumberClass*>(cls(kNumberClass)); }
    MathClass* mathClass() const { return static_cast<MathClass*>(cls(kMathClass)); }
    DateClass* dateClass() const { return static_cast<DateClass*>(cls(kDateClass)); }

private:
    friend WorldBase;
    static void addBuiltins(classes_world_support::BuiltinMap& builtins) {
        builtins.insert({"Math", {BUILTIN_math, QvmCore::kTraitsMath}});
        builtins.insert({"Date", {BUILTIN_date, QvmCore::kTraitsDate}});
        builtins.insert({"Error", {BUILTIN_error, QvmCore::kTraitsError}});
    }
    ClassClosure* makeOwnClass(ClassIndex i, VTable* cvt) {
        switch (i) {
        case kNumberClass:
            return ClassClosure::make<NumberClass>(cvt);
        case kIntClass:
            return ClassClosure::make<IntClass>(cvt);
        case kUintClass:
            return ClassClosure::make<UIntClass>(cvt);
        case kMathClass:
            return ClassClosure::make<MathClass>(cvt);
        case kDateClass:
            return ClassClosure::make<DateClass>(cvt);
        case kErrorClass:
            return ClassClosure::make<ErrorClassClosure>(cvt);
        case kTypeErrorClass:
            return ClassClosure::make<TypeErrorClass>(cvt);
        case kRangeErrorClass:
            return ClassClosure::make<RangeErrorClass>(cvt);
        case kIOErrorClass:
            return ClassClosure::make<IOErrorClass>(cvt);
        case kEOFErrorClass:
            return ClassClosure::make<EOFErrorClass>(cvt);
        default:
            return nullptr;
        }
    }
};

} // namespace qvmplus::value_classes_test
