// Calls into legacy objects the connection code shares: only functions
// are called (an object's own or its prototypes'), the legacy stack is
// left as it was found.
#pragma once

#include <cstdint>
#include <string>

#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptVariable.h"

namespace player {

class CorePlayer;
class Qmf0Stream;
class ScriptObject;

namespace netsupport {

// The flags of a connection object's isConnected (written over its
// read-only flag).
constexpr uint32_t kConnectedFlags = kVarHidden | kVarPermanent | kVarReadOnly | kSetOverrideReadOnly;

// The object or a prototype holds a function under the name (the first
// variable of that name decides).
bool hasFunction(ScriptObject* object, const char* name);
// Calls the named function with the arguments; false (nothing called)
// without one. The returned value goes to result when given.
bool callFunctionOf(CorePlayer& player, ScriptObject* object, const char* name, const ScriptAtom* arguments,
                    int32_t count, RCScriptAtom* result);
// The "System" object of the current global object (the global object
// itself when "System" is no object).
ScriptObject* systemObject(CorePlayer& player);
ScriptAtom text(CorePlayer& player, const std::string& value);
// One top-level value; undefined in place of a value the codec refuses.
bool writeValue(Qmf0Stream& writer, ScriptAtom value);

} // namespace netsupport
} // namespace player
