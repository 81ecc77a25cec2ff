#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace player {
class ScriptAtom;
}

namespace qvmplus {

class ScriptObject;

// Calls the public function `name` of a connection's or stream's client
// with the values a server sent (legacy atoms), as the client's own method
// (invokeBridgeCallback, with owner as the bridge: a missing name is no
// call, a property that is no function or a call that throws gives
// "asyncError" 2095 on owner). `result`, when given, receives what the
// function returned (undefined when it failed). False when nothing ran.
// A legacy stream among the values reaches the client as its script
// NetStream.
bool callClientFunction(ScriptObject* owner, ScriptObject* client, const char* name,
                        const player::ScriptAtom* arguments, int32_t count, Atom* result);

} // namespace qvmplus
