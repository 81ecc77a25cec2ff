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

// Appends to a weak list made on first use; the entries of objects
// collected since go before the list grows.
template <class List, class T>
void addWeakly(HXgc::GC* gc, HXgc::GCTraceableBase*& slot, T* object) {
    if (!slot) slot = List::create(gc, 4);
    auto& list = static_cast<List*>(slot)->list;
    if (list.length() == list.capacity()) list.removeCollectedItems();
    list.add(object);
}

// The objects of a weak list that are still alive, in the order added.
template <class List, class T>
std::vector<T*> liveEntries(HXgc::GCTraceableBase* slot) {
    std::vector<T*> out;
    if (!slot) return out;
    auto& list = static_cast<List*>(slot)->list;
    list.removeCollectedItems();
    for (uint32_t i = 0; i < list.length(); ++i)
        if (T* object = list.get(i)) out.push_back(object);
    return out;
}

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
    addWeakly<PoolList>(gc(), pools_, pool);
}

std::vector<PoolObject*> QvmCore::livePools() {
    return liveEntries<PoolList, PoolObject>(pools_);
}

void QvmCore::addLiveDomainEnv(DomainEnv* env) {
    addWeakly<EnvList>(gc(), domainEnvs_, env);
}

std::vector<DomainEnv*> QvmCore::liveDomainEnvs() {
    return liveEntries<EnvList, DomainEnv>(domainEnvs_);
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
