#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace player {
class ScriptAtom;
}

namespace qvmplus {

class ScriptObject;

// Calls the public function `name` of a connection's or stream's client
// with the values a server sent (legacy atoms, at most 64 of them), as the
// client's own method. What the function throws is reported as uncaught
// for `owner`, the script object whose client it is. `result`, when given,
// receives what the function returned (undefined when it threw). False,
// and nothing called, when the client has no function of that name.
bool callClientFunction(ScriptObject* owner, ScriptObject* client, const char* name,
                        const player::ScriptAtom* arguments, int32_t count, Atom* result);

} // namespace qvmplus
