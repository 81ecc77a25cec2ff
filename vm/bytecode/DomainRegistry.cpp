#include "vm/bytecode/DomainRegistry.h"

#include <set>

#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/core/NamespaceSet.h"

namespace qvmplus {

MethodInfo* const DomainRegistry::kAmbiguousScript = reinterpret_cast<MethodInfo*>(~uintptr_t(0));
ScriptEnv* const DomainRegistry::kAmbiguousScriptEnv = reinterpret_cast<ScriptEnv*>(~uintptr_t(0));
Traits* const DomainRegistry::kAmbiguousType = PoolObject::kAmbiguous;

namespace {

template <class T>
using Table = DefinitionTable::Map<T> DefinitionTable::*;

template <class T>
T* ambiguous() {
    return reinterpret_cast<T*>(~uintptr_t(0));
}

template <class T>
bool isHit(T* t) {
    return t && t != ambiguous<T>();
}

// A name with one namespace, or with a namespace set.
struct Probe {
    const String* name;
    const Namespace* ns = nullptr;
    const NamespaceSet* set = nullptr;
};

template <class T>
std::pair<T*, const Namespace*> probe(const DefinitionTable::Map<T>& m, const Probe& k) {
    if (!k.set) {
        auto it = m.find(DefinitionTable::key(k.name, k.ns));
        return it == m.end() ? std::pair<T*, const Namespace*>{nullptr, nullptr}
                             : std::pair<T*, const Namespace*>{it->second, k.ns};
    }
    T* found = nullptr;
    const Namespace* at = nullptr;
    for (int32_t i = 0; i < k.set->count(); i++) {
        const Namespace* ns = k.set->nsAt(i);
        auto it = m.find(DefinitionTable::key(k.name, ns));
        if (it == m.end()) continue;
        if (found && found != it->second) return {ambiguous<T>(), nullptr};
        if (!found) {
            found = it->second;
            at = ns;
        }
    }
    return {found, at};
}

template <class T>
void add(DefinitionTable& t, Table<T> which, const String* name, const Namespace* ns, T* v) {
    (t.*which).set(DefinitionTable::key(name, ns), v);
}

// The caches of the chain nearest first, then its defining tables root
// first. An ambiguous table answer is a miss there; this never answers the
// marker.
template <class T>
T* searchChain(Domain* d, Table<T> which, const Probe& k, bool cache, const Namespace** matched) {
    const auto& levels = d->levels();
    for (size_t i = 0; i < levels.size(); i++) {
        auto [t, ns] = probe(levels[i]->lookups().*which, k);
        if (!isHit(t)) continue;
        if (i > 0 && cache) add(d->lookups(), which, k.name, ns, t);
        if (matched) *matched = ns;
        return t;
    }
    for (size_t i = levels.size(); i-- > 0;) {
        auto [t, ns] = probe(levels[i]->table().*which, k);
        if (!isHit(t)) continue;
        if (cache) {
            if (i > 0) add(levels[i]->lookups(), which, k.name, ns, t);
            add(d->lookups(), which, k.name, ns, t);
        }
        if (matched) *matched = ns;
        return t;
    }
    return nullptr;
}

// The pool's cache, its domain chain, then its own table (whose answer,
// the marker included, stands).
template <class T>
T* searchPool(PoolObject* pool, Table<T> which, const Probe& k, bool cache) {
    if (T* t = probe(pool->lookups.*which, k).first; isHit(t)) return t;
    const Namespace* ns = k.ns;
    T* t = pool->domain ? searchChain(pool->domain.get(), which, k, cache, &ns) : nullptr;
    if (!t) std::tie(t, ns) = probe(pool->named.*which, k);
    if (cache && isHit(t)) add(pool->lookups, which, k.name, ns, t);
    return t;
}

Probe probeOf(const Multiname& m) {
    Probe k{m.getName()};
    if (m.isNsset())
        k.set = m.getNsset();
    else
        k.ns = m.singleNamespace();
    return k;
}

bool usable(const Multiname& m) {
    const bool hasNs = m.isNsset() ? m.getNsset() != nullptr : m.singleNamespace() != nullptr;
    return !m.isAttribute() && !m.isRuntimeNamespace() && !m.isRuntimeName() && m.getName() && hasNs;
}

bool chainDefines(Domain* d, Table<Traits> which, const String* name, const Namespace* ns) {
    return d && searchChain(d, which, Probe{name, ns}, false, nullptr);
}
bool chainDefines(Domain* d, Table<MethodInfo> which, const String* name, const Namespace* ns) {
    return d && searchChain(d, which, Probe{name, ns}, false, nullptr);
}

} // namespace

MethodInfo* DomainRegistry::findScriptInDomainByMultiname(Domain* d, const Multiname& name,
                                                          const Namespace** matched) {
    if (!usable(name)) return nullptr;
    return searchChain(d, &DefinitionTable::scripts, probeOf(name), true, matched);
}

MethodInfo* DomainRegistry::findScriptInPool(PoolObject* pool, const String* name, const Namespace* ns,
                                             bool cache) {
    return searchPool(pool, &DefinitionTable::scripts, Probe{name, ns}, cache);
}

MethodInfo* DomainRegistry::findScriptInPoolByMultiname(PoolObject* pool, const Multiname& name) {
    if (!usable(name)) return nullptr;
    return searchPool(pool, &DefinitionTable::scripts, probeOf(name), true);
}

void DomainRegistry::addNamedScript(PoolObject* pool, const String* name, const Namespace* ns,
                                    MethodInfo* m) {
    if (ns->kind() == Namespace::kPrivate) {
        for (const auto& [key, v] : pool->lookups.scripts)
            if (key.first == name) return;
        if (chainDefines(pool->domain, &DefinitionTable::scripts, name, ns)) return;
        if (pool->named.findScript(name, ns)) return;
        add(pool->named, &DefinitionTable::scripts, name, ns, m);
        return;
    }
    if (!pool->domain || chainDefines(pool->domain, &DefinitionTable::scripts, name, ns)) return;
    add(pool->domain->table(), &DefinitionTable::scripts, name, ns, m);
}

Traits* DomainRegistry::findTypeInDomain(Domain* d, const String* name, const Namespace* ns, bool cache) {
    return searchChain(d, &DefinitionTable::types, Probe{name, ns}, cache, nullptr);
}

Traits* DomainRegistry::findTypeInPool(PoolObject* pool, const String* name, const Namespace* ns,
                                       bool cache) {
    return searchPool(pool, &DefinitionTable::types, Probe{name, ns}, cache);
}

Traits* DomainRegistry::findTypeByMultiname(PoolObject* pool, const Multiname& name) {
    if (!usable(name)) return nullptr;
    Traits* candidate = nullptr;
    for (int32_t i = 0; i < name.namespaceCount(); i++) {
        const Namespace* s = name.namespaceAt(i);
        Traits* t = pool->lookups.findType(name.getName(), s);
        if (!t) {
            if (pool->domain)
                t = searchChain(pool->domain.get(), &DefinitionTable::types, Probe{name.getName(), s}, true,
                                nullptr);
            if (!t) t = pool->named.findType(name.getName(), s);
            if (t) add(pool->lookups, &DefinitionTable::types, name.getName(), s, t);
        }
        if (!t) continue;
        if (candidate && candidate != t) return kAmbiguousType;
        candidate = t;
    }
    return candidate;
}

void DomainRegistry::addNamedType(PoolObject* pool, const String* name, const Namespace* ns, Traits* t) {
    if (!pool->domain || chainDefines(pool->domain, &DefinitionTable::types, name, ns)) return;
    add(pool->domain->table(), &DefinitionTable::types, name, ns, t);
}

void DomainRegistry::addNamedInstanceType(PoolObject* pool, const String* name, const Namespace* ns,
                                          Traits* t) {
    if (pool->lookups.findType(name, ns) || chainDefines(pool->domain, &DefinitionTable::types, name, ns) ||
        pool->named.findType(name, ns))
        return;
    add(pool->named, &DefinitionTable::types, name, ns, t);
}

ScriptEnv* DomainRegistry::scriptEnvForMethod(DomainEnv* env, MethodInfo* m) {
    if (!m) return nullptr;
    if (m == kAmbiguousScript) return kAmbiguousScriptEnv;
    if (ScriptEnv* s = env->scriptEnvs().get(m)) return s;
    Domain* home = m->pool() ? m->pool()->domain.get() : nullptr;
    const auto& levels = env->levels();
    for (size_t i = 1; i < levels.size(); i++) {
        if (levels[i]->domain() != home) continue;
        ScriptEnv* s = levels[i]->scriptEnvs().get(m);
        if (s) env->setScriptEnv(m, s);
        return s;
    }
    return nullptr;
}

ScriptEnv* DomainRegistry::scriptEnvByMultinameInDomainEnv(DomainEnv* env, const Multiname& name) {
    return scriptEnvForMethod(env, findScriptInDomainByMultiname(env->domain(), name));
}

ScriptEnv* DomainRegistry::scriptEnvByMultiname(PoolObject* pool, DomainEnv* env, const Multiname& name) {
    return scriptEnvForMethod(env, findScriptInPoolByMultiname(pool, name));
}

void DomainRegistry::addNamedScriptEnvs(PoolObject* pool, DomainEnv* env,
                                        const std::vector<std::pair<MethodInfo*, ScriptEnv*>>& scriptEnvs) {
    std::set<const MethodInfo*> defining;
    for (const auto& [k, m] : pool->named.scripts) defining.insert(m);
    if (env->domain())
        for (const auto& [k, m] : env->domain()->table().scripts) defining.insert(m);
    for (const auto& [m, s] : scriptEnvs)
        if (defining.count(m)) env->setScriptEnv(m, s);
}

} // namespace qvmplus
