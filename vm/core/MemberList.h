// A list member of a managed object whose entries are managed values: a
// vector outside the managed heap whose every store goes through the member
// barrier (and keeps counts, for counted kinds), so that a store can never
// skip it. Reads give values, never references into the list. The owner
// lists the member in its exact tracer (QVM_TRACE_FIELDS), which reports
// every entry; the owner's destructor gives the entries' counts back.
//
//   MemberList<T>      managed pointers
//   RCMemberList<T>    pointers to counted objects, one count per entry
//   AtomMemberList     atoms (counted kinds hold a count)
//
// Like the gc members, these may live only inside managed objects: the
// barrier finds the owner from the member's own address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "vm/core/MemberKinds.h"

namespace qvmplus {

template <class Kind>
class MemberVector {
public:
    using Stored = typename Kind::Stored;
    using Value = typename Kind::Value;
    using const_iterator = typename std::vector<Stored>::const_iterator;

    MemberVector() = default;
    MemberVector(const MemberVector&) = delete;
    MemberVector& operator=(const MemberVector&) = delete;
    ~MemberVector() { clear(); }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    Value operator[](size_t i) const { return Kind::read(entries_[i]); }
    // Checked: throws std::out_of_range past the end.
    Value at(size_t i) const { return Kind::read(entries_.at(i)); }
    Value back() const { return Kind::read(entries_.back()); }
    // Iteration reads the stored form, which is the value for every kind but weak.
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    void push_back(Value v) { entries_.push_back(Kind::enter(this, v)); }
    void set(size_t i, Value v) {
        Stored s = Kind::enter(this, v);
        Kind::leave(entries_[i]);
        entries_[i] = s;
    }
    // n entries of v, replacing the old ones.
    void assign(size_t n, Value v) {
        clear();
        entries_.reserve(n);
        for (size_t i = 0; i < n; ++i) push_back(v);
    }
    void reserve(size_t n) { entries_.reserve(n); }
    void clear() {
        for (Stored s : entries_) Kind::leave(s);
        entries_.clear();
    }

    // How an exactly traced owner reports the list.
    void gcTrace(HXgc::GC* gc) const {
        for (Stored s : entries_) Kind::trace(gc, s);
    }

private:
    std::vector<Stored> entries_;
};

template <class T>
using MemberList = MemberVector<member::Strong<T>>;
template <class T>
using RCMemberList = MemberVector<member::Counted<T>>;
using AtomMemberList = MemberVector<member::Atoms>;

} // namespace qvmplus
