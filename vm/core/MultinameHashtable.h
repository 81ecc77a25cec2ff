// A map from qualified names (an interned name String and a Namespace) to a
// value: the definitions of domains and bytecode pools (MethodInfo and
// Traits values) and the bindings of classes (Binding words). Lookups take
// one namespace or a namespace set; a name bound differently in two
// namespaces of a set is ambiguous. Public namespaces of one URI are
// versioned: an entry is visible to namespaces whose API version is at
// least the one it was added under. There is no removal.
//
// Names are interned, so the hash is the name's address and pointer
// equality is string equality.
#pragma once

#include <cstdint>
#include <new>

#include "gc/GC.h"
#include "gc/GCTraceableBase.h"
#include "vm/core/Binding.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/TraceFields.h"

namespace qvmplus {

class String;

// How a value is stored: managed pointers through the write barrier,
// binding words plainly.
struct GCObjectType {
    template <class V>
    static void store(const void* container, V* slot, V value) {
        GC::collectorOf(container)->barrierStore(container, slot, value);
    }
};
struct BindingType {
    template <class V>
    static void store(const void*, V* slot, V value) {
        *slot = value;
    }
};

template <class VALUE_TYPE, class VALUE_WRAPPER>
class MultinameHashtable : public HXgc::GCTraceableBase {
public:
    struct Quad {
        String* name; // 0: an empty quad
        Namespace* ns;
        VALUE_TYPE value;
        // API version << 1; bit 0: the name also lives under another URI.
        uint32_t apiVersion;
    };

    // The managed array of quads.
    class QuadContainer : public HXgc::GCTraceableBase {
    public:
        static QuadContainer* create(GC* gc, uint32_t capacity) {
            const uint64_t extra = uint64_t(capacity) * sizeof(Quad);
            if (extra > 0xFFFFFFFFu) HXgc::GC::abortObjectTooLarge();
            void* memory = gc->allocateExtra(uint32_t(sizeof(QuadContainer)), uint32_t(extra),
                                             GC::kZero | GC::kContainsPointers | GC::kExact);
            return new (memory) QuadContainer(capacity);
        }
        Quad* quads() { return reinterpret_cast<Quad*>(this + 1); }
        // Names and namespaces exactly, values conservatively.
        bool gcTrace(GC* gc, size_t) override {
            Quad* q = quads();
            for (uint32_t i = 0; i < capacity; ++i) {
                gc->tracePointer(q[i].name);
                gc->tracePointer(q[i].ns);
                gc->traceConservativePointer(reinterpret_cast<uintptr_t>(q[i].value));
            }
            return false;
        }
        uint32_t capacity;

    private:
        explicit QuadContainer(uint32_t capacity) : capacity(capacity) {}
    };

    static constexpr uint32_t kAllocFlags = GC::kZero | GC::kContainsPointers | GC::kExact;

    static MultinameHashtable* create(GC* gc, int32_t capacity) {
        return new (gc->allocate(sizeof(MultinameHashtable), kAllocFlags)) MultinameHashtable(capacity);
    }
    // Inside a managed object of its collector (create, or a member).
    explicit MultinameHashtable(int32_t capacity) {
        if (capacity > 0) allocateQuads(capacity);
    }

    QVM_TRACE_FIELDS(HXgc::GCTraceableBase, quads_)

    void allocateQuads(int32_t capacity) {
        int32_t n = 2;
        while (n < capacity) n <<= 1;
        numQuads_ = n;
        GC* gc = GC::collectorOf(this);
        gc->barrierStore(this, &quads_, QuadContainer::create(gc, uint32_t(n)));
    }

    bool isFull() const { return 5 * size_ + 5 >= 4 * numQuads_; }
    // Grows first when full (a table without storage gets its first quads).
    void add(String* name, Namespace* ns, VALUE_TYPE value) {
        if (isFull()) grow();
        put(name, ns, value);
    }
    void put(String* name, Namespace* ns, VALUE_TYPE value) {
        Quad* q = quads_->quads();
        const uint32_t mask = uint32_t(numQuads_) - 1;
        uint32_t i = hash(name) & mask;
        bool marked = false;
        for (uint32_t k = 0;; ++k) {
            Quad& at = q[i];
            if (!at.name) break;
            if (at.name == name) {
                if (matchNS(at, ns)) break;
                if (at.ns->uriWord() != ns->uriWord()) {
                    at.apiVersion |= 1;
                    marked = true;
                }
            }
            i = (i + 7 + k) & mask;
        }
        Quad& at = q[i];
        GC* gc = GC::collectorOf(quads_);
        if (!at.name) {
            ++size_;
            gc->barrierStoreRC(quads_, &at.name, name);
            gc->barrierStoreRC(quads_, &at.ns, ns);
            at.apiVersion = 0x46 | (marked ? 1 : 0);
        }
        VALUE_WRAPPER::store(quads_, &at.value, value);
        const uint32_t wanted = uint32_t(ns->apiVersion()) << 1;
        if ((at.apiVersion & ~1u) > wanted) at.apiVersion = (at.apiVersion & 1) | wanted;
    }
    // Doubles the quads; every quad moves as it is.
    void grow() {
        const int32_t m = numQuads_ ? 2 * numQuads_ : 2;
        GC* gc = GC::collectorOf(this);
        QuadContainer* fresh = QuadContainer::create(gc, uint32_t(m));
        QuadContainer* old = quads_;
        if (old) {
            rehashInto(old->quads(), numQuads_, fresh->quads(), m);
            gc->free(old);
        }
        gc->barrierStore(this, &quads_, fresh);
        numQuads_ = m;
    }
    static void rehashInto(const Quad* oldQuads, int32_t oldCount, Quad* newQuads, int32_t newCapacity) {
        const uint32_t mask = uint32_t(newCapacity) - 1;
        for (int32_t j = 0; j < oldCount; ++j) {
            if (!oldQuads[j].name) continue;
            uint32_t i = hash(oldQuads[j].name) & mask;
            for (uint32_t k = 0; newQuads[i].name; ++k) i = (i + 7 + k) & mask;
            newQuads[i] = oldQuads[j];
        }
    }

    int32_t findSlot(String* name, Namespace* ns, const Quad* q, int32_t capacity) const {
        const uint32_t mask = uint32_t(capacity) - 1;
        uint32_t i = hash(name) & mask;
        for (uint32_t k = 0; q[i].name && !(q[i].name == name && matchNS(q[i], ns)); ++k)
            i = (i + 7 + k) & mask;
        return int32_t(i);
    }
    VALUE_TYPE find(String* name, Namespace* ns) const {
        if (!quads_) return VALUE_TYPE();
        const Quad& q = quads_->quads()[findSlot(name, ns, quads_->quads(), numQuads_)];
        return q.name == name ? q.value : VALUE_TYPE();
    }

    const Quad& getMulti(String* name, const NamespaceSet* set) const {
        if (!quads_) return none_;
        const Quad* q = quads_->quads();
        const uint32_t mask = uint32_t(numQuads_) - 1;
        uint32_t i = hash(name) & mask;
        uint32_t k = 0;
        const Quad* found = nullptr;
        for (; q[i].name; i = (i + 7 + k) & mask, ++k) {
            if (q[i].name == name && matchesAny(q[i], set)) {
                found = &q[i];
                break;
            }
        }
        if (!found) return none_;
        if (!(found->apiVersion & 1)) return *found;
        for (i = (i + 7 + k) & mask, ++k; q[i].name; i = (i + 7 + k) & mask, ++k)
            if (q[i].name == name && q[i].value != found->value && matchesAny(q[i], set)) return ambiguous_;
        return *found;
    }
    VALUE_TYPE getMultiValue(String* name, const NamespaceSet* set) const {
        return getMulti(name, set).value;
    }
    VALUE_TYPE getMultiname(const Multiname& m) const {
        return m.isNsset() ? getMultiValue(m.getName(), m.getNsset()) : find(m.getName(), m.namespaceAt(0));
    }
    VALUE_TYPE getMultinameAndNamespace(const Multiname& m, Namespace*& ns) const {
        if (m.isNsset()) {
            const Quad& q = getMulti(m.getName(), m.getNsset());
            ns = q.ns;
            return q.value;
        }
        VALUE_TYPE v = find(m.getName(), m.namespaceAt(0));
        ns = v != VALUE_TYPE() ? m.namespaceAt(0) : nullptr;
        return v;
    }
    // The first quad in slot order with this name, whatever its namespace.
    VALUE_TYPE getName(String* name, Namespace** ns) const {
        for (int32_t i = 0; quads_ && i < numQuads_; ++i) {
            const Quad& q = quads_->quads()[i];
            if (q.name == name) {
                if (ns) *ns = q.ns;
                return q.value;
            }
        }
        if (ns) *ns = nullptr;
        return VALUE_TYPE();
    }

    // Iteration: 1-based indexes in slot order, 0 at the end.
    int32_t nextIndex(int32_t index) const {
        for (int32_t i = index; quads_ && i < numQuads_; ++i)
            if (quads_->quads()[i].name) return i + 1;
        return 0;
    }
    String* keyAt(int32_t index) const { return quads_->quads()[index - 1].name; }
    Namespace* nsAt(int32_t index) const { return quads_->quads()[index - 1].ns; }
    VALUE_TYPE valueAt(int32_t index) const { return quads_->quads()[index - 1].value; }
    uint32_t apiVersionAt(int32_t index) const { return quads_->quads()[index - 1].apiVersion >> 1; }
    bool hasMultipleNamespacesAt(int32_t index) const { return quads_->quads()[index - 1].apiVersion & 1; }

    uint64_t quadBytes() const { return uint64_t(numQuads_) * sizeof(Quad); }
    int32_t size() const { return size_; }
    int32_t numQuads() const { return numQuads_; }

    // The lookup results for no match and for an ambiguous name.
    static bool isNone(const Quad& q) { return &q == &none_; }
    static bool isAmbiguous(const Quad& q) { return &q == &ambiguous_; }
    static VALUE_TYPE ambiguousValue() { return ambiguous_.value; }

private:
    static uint32_t hash(const String* name) {
        return uint32_t(reinterpret_cast<uintptr_t>(name) >> 3) & 0x0FFFFFFF;
    }
    // Q matches N: the same object, or one public URI with the quad's API
    // version no later than N's.
    static bool matchNS(const Quad& q, const Namespace* n) {
        if (q.ns == n) return true;
        const uintptr_t uri = q.ns->uriWord();
        return uri == n->uriWord() && (uri & 7) == Namespace::kPublic &&
               int32_t(q.apiVersion >> 1) <= n->apiVersion();
    }
    static bool matchesAny(const Quad& q, const NamespaceSet* set) {
        for (int32_t j = 0; j < set->count(); ++j)
            if (matchNS(q, set->nsAt(j))) return true;
        return false;
    }

    QuadContainer* quads_ = nullptr;
    int32_t size_ = 0;
    int32_t numQuads_ = 0;

    static const Quad none_;
    static const Quad ambiguous_;
};

template <class V, class W>
const typename MultinameHashtable<V, W>::Quad MultinameHashtable<V, W>::none_ = {nullptr, nullptr, V(), 0};
template <class V, class W>
const typename MultinameHashtable<V, W>::Quad MultinameHashtable<V, W>::ambiguous_ = {
    nullptr, nullptr, reinterpret_cast<V>(~uintptr_t(0)), 0};

} // namespace qvmplus
