// Registration and lookup of the definitions of loaded blocks: the script
// that defines each global name, the named types, and the script
// environment that runs a defining script in a domain environment. Searches
// through a domain chain take the definition nearest the root, so a child
// domain cannot replace a definition of its base; answers are cached in the
// domain searched (and in the defining base) and never invalidated.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "vm/bytecode/Domain.h"
#include "vm/core/Multiname.h"

namespace qvmplus {

class DomainEnv;
class MethodInfo;
class PoolObject;
class ScriptEnv;
class Traits;

class DomainRegistry {
public:
    // Answered where a namespace set matches two different definitions.
    static MethodInfo* const kAmbiguousScript;
    static ScriptEnv* const kAmbiguousScriptEnv;
    static Traits* const kAmbiguousType;

    // Scripts: the initializer of the script that defines a name.
    static MethodInfo* findScriptInDomainByMultiname(Domain* d, const Multiname& name,
                                                     const Namespace** matched = nullptr);
    static MethodInfo* findScriptInPool(PoolObject* pool, const String* name, const Namespace* ns,
                                        bool cache);
    // Null, a method, or kAmbiguousScript.
    static MethodInfo* findScriptInPoolByMultiname(PoolObject* pool, const Multiname& name);
    // The first definition of a name wins; a private one stays in its pool.
    static void addNamedScript(PoolObject* pool, const String* name, const Namespace* ns, MethodInfo* m);

    // Types.
    static Traits* findTypeInDomain(Domain* d, const String* name, const Namespace* ns, bool cache);
    static Traits* findTypeInPool(PoolObject* pool, const String* name, const Namespace* ns, bool cache);
    // Null, a type, or kAmbiguousType.
    static Traits* findTypeByMultiname(PoolObject* pool, const Multiname& name);
    static void addNamedType(PoolObject* pool, const String* name, const Namespace* ns, Traits* t);
    static void addNamedInstanceType(PoolObject* pool, const String* name, const Namespace* ns, Traits* t);

    // Script environments. kAmbiguousScriptEnv for an ambiguous defining script.
    static ScriptEnv* scriptEnvForMethod(DomainEnv* env, MethodInfo* m);
    static ScriptEnv* scriptEnvByMultinameInDomainEnv(DomainEnv* env, const Multiname& name);
    static ScriptEnv* scriptEnvByMultiname(PoolObject* pool, DomainEnv* env, const Multiname& name);
    // Enters into env's map the environments of the scripts that the pool
    // defines (privately or in its domain).
    static void addNamedScriptEnvs(PoolObject* pool, DomainEnv* env,
                                   const std::vector<std::pair<MethodInfo*, ScriptEnv*>>& scriptEnvs);
};

} // namespace qvmplus
