// The record a legacy native function receives for one call: the caller
// timeline, the arguments (argument 0 first), the construct flag, the
// result it stores, the this value and the native data word of the
// function object, which selects the method.
#pragma once

#include <cstdint>

#include "player/legacy/ScriptAtom.h"

namespace player {

class ScriptObject;
class ScriptThread;

struct LegacyNativeCall {
    ScriptThread* caller = nullptr;
    int32_t argumentCount = 0;
    const ScriptAtom* arguments = nullptr;
    bool construct = false;
    ScriptAtom result = ScriptAtom::undefined();
    ScriptAtom thisAtom = ScriptAtom::undefined();
    uintptr_t nativeData = 0;
    uintptr_t reserved = 0;
    ScriptObject* function = nullptr;

    ScriptAtom argument(int32_t index) const {
        return index >= 0 && index < argumentCount ? arguments[index] : ScriptAtom::undefined();
    }
};

} // namespace player
