// The way back from the legacy side to the script objects that stand for
// legacy peers (connections, streams, shared objects, groups): the legacy
// side names a method of the object, or of its client, and hands legacy
// arguments; it reports status records that become "netStatus" events.
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace player {
class ScriptAtom;
}

namespace qvmplus {

class EventDispatcherObject;
class ScriptObject;

// Calls the public method name of target (the bridge itself when null)
// with the legacy arguments converted, every one of them (a long list on
// the collector's temporary stack). False, and nothing dispatched, when the
// receiver has no such property or, when the receiver is the bridge
// itself, when the name is a member the player's classes declare (a peer
// never runs invoke, close or setDirty; members content adds stay
// callable). A property that is no function, or a call that throws, gives
// one "asyncError" 2095 on the bridge naming its class and the method (an
// unhandled report when nobody listens) and false. result, when given,
// gets what the method returned (undefined on failure). converted, when
// given, holds script values to pass in place of the legacy ones that are
// not undefinedAtom there (a stream's own script object, say).
bool invokeBridgeCallback(EventDispatcherObject* bridge, ScriptObject* target, const char* name,
                          const player::ScriptAtom* arguments, int32_t count, Atom* result,
                          const Atom* converted = nullptr);

// A "netStatus" on the bridge. With a legacy info, the info converted
// (nothing dispatched, false, when it is no object); without, a new object
// of code, level, the extra names with their values (names ends at a null
// entry), then description and details when given. An error in a listener
// is reported as uncaught for the bridge. Answers whether the default was
// prevented.
bool dispatchBridgeStatus(EventDispatcherObject* bridge, const char* code, const char* level,
                          const char* description, const char* details, const player::ScriptAtom* info,
                          const char* const* names, const Atom* values, bool cancelable);

} // namespace qvmplus
