// The class machinery of a legacy global object: functions and classes
// made from native handlers (a class and its prototype, linked both ways,
// the prototype inheriting from "Object" and the class from "Function" of
// the current global object), and the last steps of a global object's
// build (its variables hidden from enumeration).
#pragma once

#include <cstdint>

#include "player/legacy/NativeBlock.h"

namespace player {

class LegacyPlayer;
class ScriptObject;
struct ScriptVariable;

// A new function object with the handler and native data in the object's
// variable name; null when it cannot be made.
ScriptVariable* defineNativeFunction(LegacyPlayer& player, ScriptObject* object, const char* name,
                                     NativeBlock::NativeFunction handler, uintptr_t data);
// A class K with the handler and native data and its prototype P: P
// inherits from the global "Object", P."constructor" = K and K."prototype" =
// P (hidden and permanent), K inherits from the global "Function" with a
// hidden prototype link. K is stored in the object's variable name; false
// when the objects cannot be made.
bool makeNativeClass(LegacyPlayer& player, ScriptObject* object, const char* name,
                     NativeBlock::NativeFunction handler, uintptr_t data, ScriptObject** klass = nullptr,
                     ScriptObject** prototype = nullptr);
// Every variable of the object hidden from enumeration.
void hideAllVariables(ScriptObject* object);

} // namespace player
