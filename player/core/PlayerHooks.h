// What the layers above the player core install into its VM core: the maker
// of toplevels and stages (the system API's, or a plain one in tests) and
// the application runtime's API hook. The core owns the interfaces, so that
// it never names the classes above it.
#pragma once

#include <string>

#include "vm/core/Atom.h"

namespace qvmplus {
class ClassClosure;
class ClassManifestBase;
class CodeContext;
class DomainEnv;
class QbcEnv;
class ScriptException;
class ScriptObject;
class String;
class Toplevel;
} // namespace qvmplus

namespace player {

class PlayerQvmCore;
class ScriptPlayer;

class PlayerToplevelFactory {
public:
    virtual ~PlayerToplevelFactory() = default;
    // The toplevel object the builtin start-up asks for, over the builtin
    // block environment.
    virtual qvmplus::Toplevel* createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) = 0;
    // Constructs a stage object in toplevel; its constructor adopts the
    // core's node for construction. Errors propagate as script throws.
    virtual qvmplus::ScriptObject* constructStage(PlayerQvmCore* core, qvmplus::Toplevel* toplevel) = 0;

    // The whole toplevel of the security domain of file (null: the core's
    // own), with the player library made ready in it and file recorded.
    // Null leaves the making to the core (builtin start-up, then the player
    // pool bound with a code context of the base kind).
    virtual qvmplus::Toplevel* makeToplevel(PlayerQvmCore* core, ScriptPlayer* file) {
        (void)core;
        (void)file;
        return nullptr;
    }
    // What the core asks of a toplevel makeToplevel made; the answers for
    // other toplevels are null and false.
    // The code context the player library runs under in toplevel.
    virtual qvmplus::CodeContext* codeContextOf(qvmplus::Toplevel* toplevel) {
        (void)toplevel;
        return nullptr;
    }
    // The player library's class manifest in toplevel.
    virtual qvmplus::ClassManifestBase* classManifestOf(qvmplus::Toplevel* toplevel) {
        (void)toplevel;
        return nullptr;
    }
    // The content file toplevel was made for, null once it is gone.
    virtual ScriptPlayer* contentFileOf(qvmplus::Toplevel* toplevel) {
        (void)toplevel;
        return nullptr;
    }
    // Adds file to the content files whose class links toplevel searches;
    // false when it was there already.
    virtual bool addSymbolOwner(qvmplus::Toplevel* toplevel, ScriptPlayer* file) {
        (void)toplevel;
        (void)file;
        return false;
    }
    // The class a qualified name ("a.b::C" or "a.b.C") names in the domain
    // environment of a toplevel makeToplevel made, by the rules of
    // getDefinitionByName: a missing name or one that is no class raises
    // its error. Null when this maker looks up nothing.
    virtual qvmplus::ClassClosure* findClassByName(qvmplus::Toplevel* toplevel, qvmplus::DomainEnv* env,
                                                   const std::string& name) {
        (void)toplevel;
        (void)env;
        (void)name;
        return nullptr;
    }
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
