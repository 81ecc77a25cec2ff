// What the layers above the player core install into its VM core: the maker
// of toplevels and stages (the system API's, or a plain one in tests) and
// the application runtime's API hook. The core owns the interfaces, so that
// it never names the classes above it.
#pragma once

#include "vm/core/Atom.h"

namespace qvmplus {
class QbcEnv;
class ScriptException;
class ScriptObject;
class String;
class Toplevel;
} // namespace qvmplus

namespace player {

class PlayerQvmCore;

class PlayerToplevelFactory {
public:
    virtual ~PlayerToplevelFactory() = default;
    // The toplevel of a security domain over the player pool's environment.
    virtual qvmplus::Toplevel* createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) = 0;
    // Constructs a stage object in toplevel; its constructor adopts the
    // core's node for construction. Errors propagate as script throws.
    virtual qvmplus::ScriptObject* constructStage(PlayerQvmCore* core, qvmplus::Toplevel* toplevel) = 0;
};

// The application runtime's answers; each null answer leaves the question
// to the player's own rules.
class ApiHook {
public:
    virtual ~ApiHook() = default;
    // Null when the running code may use the API, else the exception to throw.
    virtual qvmplus::ScriptException* isApiAvailable(qvmplus::String* apiName,
                                                     qvmplus::ScriptObject* domain) = 0;
    virtual qvmplus::String* resolveUrl(qvmplus::String* url) = 0;
    virtual qvmplus::String* resolveRelativeUrl(qvmplus::String* base, qvmplus::String* relative) = 0;
};

} // namespace player
