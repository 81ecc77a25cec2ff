// The record a legacy native function receives for one call: the player,
// the scope (the timeline the call runs for; class and target paths are
// resolved from it), the arguments (argument 0 first), the construct flag,
// the result it stores, the this value, the native data word of the
// function object (the method index) and the bridge that made the call
// directly (null for calls through function objects).
#pragma once

#include <cstdint>

#include "player/legacy/ScriptAtom.h"

namespace player {

class LegacyPlayer;
class QvmBridgeObject;
class ScriptObject;
class ScriptThread;

struct LegacyNativeCall {
    LegacyPlayer* player = nullptr;
    ScriptThread* caller = nullptr;
    int32_t argumentCount = 0;
    const ScriptAtom* arguments = nullptr;
    bool construct = false;
    ScriptAtom result = ScriptAtom::undefined();
    ScriptAtom thisAtom = ScriptAtom::undefined();
    uintptr_t nativeData = 0;
    uintptr_t reserved = 0;
    ScriptObject* function = nullptr;
    QvmBridgeObject* bridge = nullptr;

    ScriptAtom argument(int32_t index) const {
        return index >= 0 && index < argumentCount ? arguments[index] : ScriptAtom::undefined();
    }
};

} // namespace player
