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
    kCreateEmptyFunction = 0,
    kEmpty,         // the body of the empty function
    kApply,         // Function.apply, native
    kLength,        // Function get length, native
    kPop,           // Array.pop, native
    kWho,           // Pt.who()
    kAdd,           // Pt.add(a, b)
    kPlain,         // a plain function (a, b)
    kTypedPt,       // a function whose receiver must be a Pt
    kErrorToString, // Error.toString()
    kMethodCount
};

inline const std::string kSource = std::string(classes_world_support::kRootMethodsSource) + R"(
.method @errorToString
  returns "String"
  .body
    returnvoid
.end
.class @object "Object"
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
.class @math "Math"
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
  class "Math" id 15 @math
  class "Date" id 16 @date
  class "Error" id 17 @error
  class "TypeError" id 18 @typeError
  class "RangeError" id 19 @rangeError
  class qname(package "vantel.errors", "IOError") id 20 @ioError
  class qname(package "vantel.errors", "EOFError") id 21 @eofError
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
using classes_world_support::thunkApply;
using classes_world_support::thunkLength;
using classes_world_support::thunkPop;

inline const NativeMethodEntry kNativeMethods[] = {
    {nullptr, 0, &thunkApply, int32_t(kApply)},
    {nullptr, 0, &thunkLength, int32_t(kLength)},
    {nullptr, 0, &thunkPop, int32_t(kPop)},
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
    // Strong and weak closures share one instance size.
    nativeClass<MethodClosureClass, WeakMethodClosure>(kMethodClosureClass, true),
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
