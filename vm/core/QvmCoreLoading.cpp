// What the core keeps of loaded blocks: canonical namespaces by their
// fields, the pools read so far that are still in use and the live domain
// environments.
#include "vm/core/HeapList.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/WeakRefList.h"

namespace qvmplus {

namespace {

using PoolList = ExactHeapList<WeakRefList<PoolObject>>;
using EnvList = ExactHeapList<WeakRefList<DomainEnv>>;

} // namespace

Namespace* QvmCore::internNamespace(String* uri, uint32_t kind, int32_t apiVersion) {
    if (!uri) uri = kstr_empty;
    const Atom prefix = kind == Namespace::kPrivate ? nullStringAtom
                        : uri->length() == 0        ? kstr_empty->atom()
                                                    : undefinedAtom;
    if (kind != Namespace::kPrivate)
        if (Namespace* found = findCanonicalNamespace(reinterpret_cast<uintptr_t>(uri) | kind, apiVersion))
            return found;
    Namespace* made = Namespace::create(gc(), prefix, uri, Namespace::Kind(kind), apiVersion);
    return kind == Namespace::kPrivate ? made : canonicalNamespace(made);
}

void QvmCore::addPool(PoolObject* pool) {
    if (!pools_) pools_ = PoolList::create(gc(), 4);
    auto& list = static_cast<PoolList*>(pools_)->list;
    // Pools nothing uses any more are gone: their entries go before the
    // list grows.
    if (list.length() == list.capacity()) list.removeCollectedItems();
    list.add(pool);
}

std::vector<PoolObject*> QvmCore::livePools() {
    std::vector<PoolObject*> out;
    if (!pools_) return out;
    auto& list = static_cast<PoolList*>(pools_)->list;
    list.removeCollectedItems();
    for (uint32_t i = 0; i < list.length(); ++i)
        if (PoolObject* pool = list.get(i)) out.push_back(pool);
    return out;
}

void QvmCore::addLiveDomainEnv(DomainEnv* env) {
    if (!domainEnvs_) domainEnvs_ = EnvList::create(gc(), 4);
    auto& list = static_cast<EnvList*>(domainEnvs_)->list;
    // Dead entries go before the list grows.
    if (list.length() == list.capacity()) list.removeCollectedItems();
    list.add(env);
}

std::vector<DomainEnv*> QvmCore::liveDomainEnvs() {
    std::vector<DomainEnv*> out;
    if (!domainEnvs_) return out;
    auto& list = static_cast<EnvList*>(domainEnvs_)->list;
    list.removeCollectedItems();
    for (uint32_t i = 0; i < list.length(); ++i)
        if (DomainEnv* e = list.get(i)) out.push_back(e);
    return out;
}

void QvmCore::enterScriptGlobal(ScriptObject* global, PinReferents pin) {
    pinGlobalReferents_ = pin;
    scriptGlobals_.push_back(global);
}

void QvmCore::leaveScriptGlobal(ScriptObject* global) {
    // Newest first: a global made and dropped again is near the end.
    for (size_t i = scriptGlobals_.size(); i-- > 0;)
        if (scriptGlobals_[i] == global) {
            scriptGlobals_[i] = scriptGlobals_.back();
            scriptGlobals_.pop_back();
            return;
        }
}

void QvmCore::pinScriptGlobalReferents() {
    for (ScriptObject* global : scriptGlobals_) pinGlobalReferents_(global);
}

void QvmCore::dropUnmarkedScriptGlobals() {
    size_t kept = 0;
    for (ScriptObject* global : scriptGlobals_)
        if (HXgc::GC::isMarked(global)) scriptGlobals_[kept++] = global;
    scriptGlobals_.resize(kept);
}

} // namespace qvmplus
