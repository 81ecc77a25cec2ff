// A map member of a managed object whose keys and values are managed
// values of the member kinds (MemberKinds.h): an ordered map outside the
// managed heap whose every insertion goes through the member barrier, so
// that a store can never skip it. Lookups give values. The owner lists the
// member in its exact tracer, which reports every key and value by its kind.
// May live only inside a managed object (the barrier finds the owner from
// the member's own address).
#pragma once

#include <cstddef>
#include <map>
#include <utility>

#include "vm/core/MemberKinds.h"

namespace qvmplus {

template <class KeyKind, class ValueKind>
class MemberMap {
public:
    using Key = typename KeyKind::Stored;
    using Stored = typename ValueKind::Stored;
    using Value = typename ValueKind::Value;
    using Map = std::map<Key, Stored>;
    using const_iterator = typename Map::const_iterator;

    MemberMap() = default;
    MemberMap(const MemberMap&) = delete;
    MemberMap& operator=(const MemberMap&) = delete;
    ~MemberMap() { clear(); }

    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    size_t count(const Key& k) const { return map_.count(k); }
    // Iteration and find read the stored form, which is the value for every
    // kind but weak.
    const_iterator find(const Key& k) const { return map_.find(k); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    // The value of k, or null (the zero value) when absent.
    Value get(const Key& k) const {
        auto it = map_.find(k);
        return it == map_.end() ? Value() : ValueKind::read(it->second);
    }
    Value at(const Key& k) const { return ValueKind::read(map_.at(k)); }

    // Sets k to v, replacing what it had.
    void set(const Key& k, Value v) {
        Stored s = ValueKind::enter(this, v);
        auto [it, added] = map_.try_emplace(k, s);
        if (added) {
            KeyKind::enter(this, k);
        } else {
            ValueKind::leave(it->second);
            it->second = s;
        }
    }
    // Adds k with v unless k is there already; whether it was added.
    bool emplace(const Key& k, Value v) {
        if (map_.count(k)) return false;
        set(k, v);
        return true;
    }
    void clear() {
        for (auto& [k, s] : map_) {
            KeyKind::leave(k);
            ValueKind::leave(s);
        }
        map_.clear();
    }

    void gcTrace(HXgc::GC* gc) const {
        for (const auto& [k, s] : map_) {
            KeyKind::trace(gc, k);
            ValueKind::trace(gc, s);
        }
    }

private:
    Map map_;
};

} // namespace qvmplus
