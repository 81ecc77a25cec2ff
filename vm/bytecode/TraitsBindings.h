// What each name of a type means: a method at a dispatch id, a slot at an
// index, a getter, a setter or both; with types, every slot's type, storage
// type and byte offset and every dispatch id's method. Built from the type's
// trait entries merged with its base's bindings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gc/GCMember.h"
#include "vm/bytecode/Domain.h"
#include "vm/core/Multiname.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/QCachedItem.h"

namespace qvmplus {

class MethodInfo;
class PoolObject;
class Traits;

// A binding word: the kind in bits 0 to 2, the id above.
namespace binding {
constexpr uint32_t kNone = 0, kMethod = 1, kVarSlot = 2, kConstSlot = 3, kGetter = 5, kSetter = 6,
                   kGetSet = 7;
constexpr uint32_t kAmbiguous = 0xFFFFFFFF;
constexpr uint32_t kindOf(uint32_t b) {
    return b & 7;
}
constexpr uint32_t idOf(uint32_t b) {
    return b >> 3;
}
constexpr bool hasGetter(uint32_t b) {
    return kindOf(b) == kGetter || kindOf(b) == kGetSet;
}
constexpr bool hasSetter(uint32_t b) {
    return kindOf(b) == kSetter || kindOf(b) == kGetSet;
}
constexpr bool isAccessor(uint32_t b) {
    return kindOf(b) >= kGetter;
}
} // namespace binding

// How a slot is held in an instance, from its declared type.
enum class SlotStorage : uint8_t { kAtom, kString, kNamespace, kObject, kInt, kUint, kBoolean, kDouble };
SlotStorage slotStorageTypeOf(uint8_t builtinType);
// Bytes a slot of that storage takes on this host.
uint32_t slotStorageSize(SlotStorage s);

// Rebuildable: its type holds it weakly and the core's bindings cache keeps
// the recent ones alive. The tables live outside the managed heap and are
// traced by hand; they change only while the bindings are built.
class TraitsBindings : public QCachedItem {
public:
    struct Slot {
        Traits* type = nullptr; // null: any
        uint32_t word = 0;      // byte offset × 4 + storage type; below 16 until laid out
        uint32_t offset() const { return word >> 2 & ~3u; }
        SlotStorage storage() const { return SlotStorage(word & 7); }
    };
    struct Entry {
        String* name = nullptr;
        Namespace* ns = nullptr;
        uint32_t binding = 0;
    };

    static TraitsBindings* create(HXgc::GC* gc, Traits* owner, TraitsBindings* base);
    TraitsBindings() = default;
    ~TraitsBindings() override = default;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // A type's own names in key order (name first, so the entries of one
    // name are adjacent), in one sorted array: a type binds tens of names,
    // which a tree would allocate one node each for.
    class Table {
    public:
        using Key = DefinitionTable::Key;
        using value_type = std::pair<Key, Entry>;
        using const_iterator = std::vector<value_type>::const_iterator;
        const_iterator begin() const { return items_.begin(); }
        const_iterator end() const { return items_.end(); }
        size_t size() const { return items_.size(); }
        bool empty() const { return items_.empty(); }
        void reserve(size_t n) { items_.reserve(n); }
        const_iterator lower_bound(const Key& k) const {
            return std::lower_bound(items_.begin(), items_.end(), k, before);
        }
        const_iterator find(const Key& k) const {
            const_iterator it = lower_bound(k);
            return it != items_.end() && it->first == k ? it : items_.end();
        }
        // The entry of k, made empty in its place when there is none.
        Entry& operator[](const Key& k) {
            auto it = std::lower_bound(items_.begin(), items_.end(), k, before);
            if (it == items_.end() || it->first != k) it = items_.insert(it, value_type(k, Entry{}));
            return it->second;
        }

    private:
        static bool before(const value_type& v, const Key& k) { return v.first < k; }
        std::vector<value_type> items_;
    };

    HXgc::GCMember<Traits> owner;
    HXgc::GCMember<TraitsBindings> base;
    // This type's own names; lookups walk the bases.
    Table table;
    uint32_t slotCount = 0;
    uint32_t methodCount = 0;
    uint32_t slotAreaSize = 0;
    bool typesValid = false;
    std::vector<Slot> slots;
    std::vector<MethodInfo*> methods;

    uint32_t find(const String* name, const Namespace* ns) const {
        auto it = table.find(DefinitionTable::key(name, ns));
        return it == table.end() ? 0 : it->second.binding;
    }
    void bind(String* name, Namespace* ns, uint32_t b) {
        HXgc::GC::collectorOf(this)->barrierHit(this);
        table[DefinitionTable::key(name, ns)] = Entry{name, ns, b};
    }
    // The first binding of (name, ns) in this table or a base's; 0 for none.
    uint32_t lookupThroughBases(const String* name, const Namespace* ns) const;
    // The same for a namespace set; kAmbiguous when two bindings match.
    uint32_t lookupNsSetThroughBases(const String* name, const NamespaceSet* set) const;
    // The binding of a multiname with the type that declares it; a protected
    // member is attributed to the topmost class that declares it. 0 and no
    // declarer for an attribute, run-time or incomplete name.
    uint32_t findWithDeclarer(const Multiname& name, Traits** declarer) const;
    // The first binding of a name in any namespace, this table before the
    // bases'; 0 for none.
    uint32_t lookupNameThroughBases(const String* name) const;
    // Whether over may override virt: the same return type, parameter and
    // optional counts and parameter types, and a receiver the owner can be.
    // A mismatch is described on the core's console.
    bool signaturesMatch(MethodInfo* virt, MethodInfo* over) const;
    // Whether every interface of the owner finds a binding of a fitting kind;
    // `missing`, when given, receives the name of the first member that does not.
    bool interfacesSatisfied(std::string* missing = nullptr) const;
};

// Where the metadata of each slot's and each dispatch id's declaring entry
// lies in the block (buffer offsets of the metadata counts; 0 for none).
class TraitsMetadata : public QCachedItem {
public:
    static TraitsMetadata* create(HXgc::GC* gc);
    TraitsMetadata() = default;
    ~TraitsMetadata() override = default;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    HXgc::GCMember<TraitsMetadata> base;
    HXgc::GCMember<PoolObject> residingPool;
    uint32_t slotCount = 0;
    uint32_t methodCount = 0;
    uint32_t ownPosition = 0;
    std::vector<uint32_t> slotPositions;
    std::vector<uint32_t> methodPositions;

    // The first position found for slot i, in this type or its bases, with
    // the pool it lies in; 0 and no pool when none has one.
    uint32_t slotMetadataPosition(uint32_t i, PoolObject** pool) const;
    uint32_t methodMetadataPosition(uint32_t id, PoolObject** pool) const;
};

} // namespace qvmplus
