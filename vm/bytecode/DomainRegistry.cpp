#include "vm/bytecode/DomainRegistry.h"

#include <set>

#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"

namespace qvmplus {

MethodInfo* const DomainRegistry::kAmbiguousScript = reinterpret_cast<MethodInfo*>(~uintptr_t(0));
ScriptEnv* const DomainRegistry::kAmbiguousScriptEnv = reinterpret_cast<ScriptEnv*>(~uintptr_t(0));
Traits* const DomainRegistry::kAmbiguousType = PoolObject::kAmbiguous;

namespace {

template <class T>
using Table = std::map<DefinitionTable::Key, T*> DefinitionTable::*;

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
    std::string_view name;
    const QbcNamespace* ns = nullptr;
    const QbcNamespaceSet* set = nullptr;
};

template <class T>
std::pair<T*, const QbcNamespace*> probe(const std::map<DefinitionTable::Key, T*>& m, const Probe& k) {
    if (!k.set) {
        auto it = m.find(DefinitionTable::key(k.name, k.ns));
        return it == m.end() ? std::pair<T*, const QbcNamespace*>{nullptr, nullptr}
                             : std::pair{it->second, k.ns};
    }
    T* found = nullptr;
    const QbcNamespace* at = nullptr;
    for (const QbcNamespace* ns : k.set->members) {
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
void add(DefinitionTable& t, Table<T> which, std::string_view name, const QbcNamespace* ns, T* v) {
    (t.*which)[DefinitionTable::key(name, ns)] = v;
}

// The caches of the chain nearest first, then its defining tables root
// first. An ambiguous table answer is a miss there; this never answers the
// marker.
template <class T>
T* searchChain(Domain* d, Table<T> which, const Probe& k, bool cache, const QbcNamespace** matched) {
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
    const QbcNamespace* ns = k.ns;
    T* t = pool->domain ? searchChain(pool->domain, which, k, cache, &ns) : nullptr;
    if (!t) std::tie(t, ns) = probe(pool->named.*which, k);
    if (cache && isHit(t)) add(pool->lookups, which, k.name, ns, t);
    return t;
}

Probe probeOf(const QbcMultiname& m) {
    Probe k{m.name};
    if (m.isNamespaceSet())
        k.set = m.nsset;
    else
        k.ns = m.ns;
    return k;
}

bool usable(const QbcMultiname& m) {
    return !m.isAttribute() && !m.isRuntime() && m.hasName && m.hasNamespace();
}

bool chainDefines(Domain* d, Table<Traits> which, std::string_view name, const QbcNamespace* ns) {
    return d && searchChain(d, which, Probe{name, ns}, false, nullptr);
}
bool chainDefines(Domain* d, Table<MethodInfo> which, std::string_view name, const QbcNamespace* ns) {
    return d && searchChain(d, which, Probe{name, ns}, false, nullptr);
}

} // namespace

MethodInfo* DomainRegistry::findScriptInDomain(Domain* d, std::string_view name, const QbcNamespace* ns,
                                               bool cache) {
    return searchChain(d, &DefinitionTable::scripts, Probe{name, ns}, cache, nullptr);
}

MethodInfo* DomainRegistry::findScriptInDomainByMultiname(Domain* d, const QbcMultiname& name,
                                                          const QbcNamespace** matched) {
    if (!usable(name)) return nullptr;
    return searchChain(d, &DefinitionTable::scripts, probeOf(name), true, matched);
}

MethodInfo* DomainRegistry::findScriptInPool(PoolObject* pool, std::string_view name, const QbcNamespace* ns,
                                             bool cache) {
    return searchPool(pool, &DefinitionTable::scripts, Probe{name, ns}, cache);
}

MethodInfo* DomainRegistry::findScriptInPoolByMultiname(PoolObject* pool, const QbcMultiname& name) {
    if (!usable(name)) return nullptr;
    return searchPool(pool, &DefinitionTable::scripts, probeOf(name), true);
}

void DomainRegistry::addNamedScript(PoolObject* pool, std::string_view name, const QbcNamespace* ns,
                                    MethodInfo* m) {
    if (ns->kind == QbcNamespace::kPrivate) {
        for (const auto& [key, v] : pool->lookups.scripts)
            if (std::get<0>(key) == name) return;
        if (chainDefines(pool->domain, &DefinitionTable::scripts, name, ns)) return;
        if (pool->named.findScript(name, ns)) return;
        add(pool->named, &DefinitionTable::scripts, name, ns, m);
        return;
    }
    if (!pool->domain || chainDefines(pool->domain, &DefinitionTable::scripts, name, ns)) return;
    add(pool->domain->table(), &DefinitionTable::scripts, name, ns, m);
}

Traits* DomainRegistry::findTypeInDomain(Domain* d, std::string_view name, const QbcNamespace* ns,
                                         bool cache) {
    return searchChain(d, &DefinitionTable::types, Probe{name, ns}, cache, nullptr);
}

Traits* DomainRegistry::findTypeInPool(PoolObject* pool, std::string_view name, const QbcNamespace* ns,
                                       bool cache) {
    return searchPool(pool, &DefinitionTable::types, Probe{name, ns}, cache);
}

Traits* DomainRegistry::findTypeByMultiname(PoolObject* pool, const QbcMultiname& name) {
    if (!usable(name)) return nullptr;
    Traits* candidate = nullptr;
    for (size_t i = 0; i < name.namespaceCount(); i++) {
        const QbcNamespace* s = name.namespaceAt(i);
        Traits* t = pool->lookups.findType(name.name, s);
        if (!t) {
            if (pool->domain)
                t = searchChain(pool->domain, &DefinitionTable::types, Probe{name.name, s}, true, nullptr);
            if (!t) t = pool->named.findType(name.name, s);
            if (t) add(pool->lookups, &DefinitionTable::types, name.name, s, t);
        }
        if (!t) continue;
        if (candidate && candidate != t) return kAmbiguousType;
        candidate = t;
    }
    return candidate;
}

void DomainRegistry::addNamedType(PoolObject* pool, std::string_view name, const QbcNamespace* ns,
                                  Traits* t) {
    if (!pool->domain || chainDefines(pool->domain, &DefinitionTable::types, name, ns)) return;
    add(pool->domain->table(), &DefinitionTable::types, name, ns, t);
}

void DomainRegistry::addNamedInstanceType(PoolObject* pool, std::string_view name, const QbcNamespace* ns,
                                          Traits* t) {
    if (pool->lookups.findType(name, ns) || chainDefines(pool->domain, &DefinitionTable::types, name, ns) ||
        pool->named.findType(name, ns))
        return;
    add(pool->named, &DefinitionTable::types, name, ns, t);
}

ScriptEnv* DomainRegistry::scriptEnvForMethod(DomainEnv* env, MethodInfo* m) {
    if (!m) return nullptr;
    if (m == kAmbiguousScript) return kAmbiguousScriptEnv;
    auto& map = env->scriptEnvs();
    if (auto it = map.find(m); it != map.end() && it->second) return it->second;
    Domain* home = m->pool() ? m->pool()->domain : nullptr;
    const auto& levels = env->levels();
    for (size_t i = 1; i < levels.size(); i++) {
        if (levels[i]->domain() != home) continue;
        auto& theirs = levels[i]->scriptEnvs();
        auto it = theirs.find(m);
        ScriptEnv* s = it == theirs.end() ? nullptr : it->second;
        if (s) map[m] = s;
        return s;
    }
    return nullptr;
}

ScriptEnv* DomainRegistry::scriptEnvByMultinameInDomainEnv(DomainEnv* env, const QbcMultiname& name) {
    return scriptEnvForMethod(env, findScriptInDomainByMultiname(env->domain(), name));
}

ScriptEnv* DomainRegistry::scriptEnvByMultiname(PoolObject* pool, DomainEnv* env, const QbcMultiname& name) {
    return scriptEnvForMethod(env, findScriptInPoolByMultiname(pool, name));
}

void DomainRegistry::addNamedScriptEnvs(PoolObject* pool, DomainEnv* env,
                                        const std::vector<std::pair<MethodInfo*, ScriptEnv*>>& scriptEnvs) {
    std::set<const MethodInfo*> defining;
    for (const auto& [k, m] : pool->named.scripts) defining.insert(m);
    if (env->domain())
        for (const auto& [k, m] : env->domain()->table().scripts) defining.insert(m);
    for (const auto& [m, s] : scriptEnvs)
        if (defining.count(m)) env->scriptEnvs()[m] = s;
}

} // namespace qvmplus
