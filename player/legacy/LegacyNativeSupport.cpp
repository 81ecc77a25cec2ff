#include "player/legacy/LegacyNativeSupport.h"

#include <cmath>

#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"

namespace player {

void pushNumberArg(LegacyPlayer& player, double value) {
    QuillonStack& stack = player.operandStack();
    stack.reserve(1);
    stack.push(ScriptAtom::fromNumber(value, player.collector()));
}

double atomToFiniteNumber(LegacyPlayer& player, ScriptAtom value) {
    const double x = player.atomToNumber(value, false);
    return std::isfinite(x) ? x : 0.0;
}

int32_t atomToRoundedInt(LegacyPlayer& player, ScriptAtom value) {
    const double x = atomToFiniteNumber(player, value);
    return doubleToInt32(x >= 0 ? x + 0.5 : x - 0.5);
}

void newNumberArray(ScriptAtom* result, LegacyPlayer& player, const float* values, int32_t count) {
    ScriptObject* array = player.createArray(uint32_t(count > 4 ? count + 1 : 4));
    ScriptAtom::assignCounted(result, ScriptAtom::fromObjectPointer(array));
    for (int32_t i = 0; i < count; ++i)
        array->appendElement(ScriptAtom::fromNumber(double(values[i]), player.collector()));
}

void freeNativeData(ScriptObject*, uintptr_t data) {
    delete[] reinterpret_cast<uint8_t*>(data);
}

void keepNativeData(ScriptObject*, uintptr_t) {}

namespace {

template <typename PushArguments>
void constructWith(LegacyNativeCall& call, LegacyPlayer& player, const char* classPath, int32_t count,
                   PushArguments push) {
    ScriptAtom klass;
    if (!player.getVariableByPath(call.caller, player.nameToAtom(classPath), &klass, nullptr, 0)) return;
    ScriptObject* object = klass.asObject();
    if (!object) return;
    RCScriptAtom held(klass);
    push();
    // Constructed by value, not through the function argument: a player
    // makes the new object only for a construction it looks up itself.
    if (player.callLegacyFunction(object, call.caller, player.emptyNameAtom(), count, true, nullptr, 0, 0) ==
        1)
        player.runPendingActions();
    call.result = player.operandStack().pop();
}

} // namespace

void constructClassValue(LegacyNativeCall& call, LegacyPlayer& player, const char* classPath,
                         const double* arguments, int32_t count) {
    constructWith(call, player, classPath, count, [&] {
        for (int32_t i = count; i-- > 0;) pushNumberArg(player, arguments[i]);
    });
}

void constructClassWithValues(LegacyNativeCall& call, LegacyPlayer& player, const char* classPath,
                              const ScriptAtom* arguments, int32_t count) {
    constructWith(call, player, classPath, count, [&] {
        QuillonStack& stack = player.operandStack();
        stack.reserve(uint32_t(count));
        for (int32_t i = count; i-- > 0;) {
            ScriptAtom::retain(arguments[i]);
            stack.push(arguments[i]);
        }
    });
}

} // namespace player
