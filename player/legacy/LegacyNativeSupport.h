// What legacy native handlers share: number reads of arguments with fixed
// defaults, number arguments pushed on the player's argument stack, number
// arrays, the two release routines of native data, and class values made
// by calling the class found by its dotted path from the call's scope as a
// constructor (so a script that replaced the class sees its own
// constructor run).
#pragma once

#include <cstdint>

#include "player/legacy/ScriptAtom.h"

namespace player {

class LegacyPlayer;
class ScriptObject;
struct LegacyNativeCall;

void pushNumberArg(LegacyPlayer& player, double value);
// NaN and the infinities read as 0.
double atomToFiniteNumber(LegacyPlayer& player, ScriptAtom value);
// Rounded half away from zero; values beyond 32 bits follow the legacy
// 32-bit rule.
int32_t atomToRoundedInt(LegacyPlayer& player, ScriptAtom value);
// A new legacy Array of the numbers, in order (result counted).
void newNumberArray(ScriptAtom* result, LegacyPlayer& player, const float* values, int32_t count);
// Release routines: heap native data freed (with delete[] of bytes), or
// kept (managed data).
void freeNativeData(ScriptObject* object, uintptr_t data);
void keepNativeData(ScriptObject* object, uintptr_t data);
// Constructs the class at the dotted path with the number arguments into
// the call's result; the result stays when the class is missing or not an
// object.
void constructClassValue(LegacyNativeCall& call, LegacyPlayer& player, const char* classPath,
                         const double* arguments, int32_t count);
// The same with any values as the arguments.
void constructClassWithValues(LegacyNativeCall& call, LegacyPlayer& player, const char* classPath,
                              const ScriptAtom* arguments, int32_t count);

} // namespace player
