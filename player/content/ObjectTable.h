// The legacy objects registered with one load (its variables, XML and sound
// objects and the like). The table keeps a counted reference to each and is
// a root of the collector they live on, so a registered object lives as
// long as its load or until it is removed. Entries are words: 0 empty, 1 a
// removed entry, anything else an object. Without a collector the table
// only counts its references.
#pragma once

#include <cstdint>

#include "gc/GCRoot.h"

namespace HXgc {
class GC;
}

namespace player {

class ScriptObject;

class ObjectTable {
public:
    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kRemoved = 1;

    // A table on gc (unregistered when null) with room for capacity objects
    // before it grows.
    ObjectTable(HXgc::GC* gc, int32_t capacity);
    ~ObjectTable();
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;

    // False when the object is already there or cannot be added.
    bool add(ScriptObject* object);
    // False when the object was not there.
    bool remove(ScriptObject* object);
    bool contains(const ScriptObject* object) const;
    // Drops every entry and its reference; the count is 0.
    void clear();
    // The next object from *cursor on (start with 0), skipping empty and
    // removed entries, or null at the end.
    ScriptObject* next(int32_t* cursor) const;
    int32_t count() const { return count_; }

private:
    int32_t findSlot(const ScriptObject* object) const;
    bool rehash(int32_t capacity);

    // Scans the words while the table is registered with a collector.
    HXgc::GCRoot root_;
    uintptr_t* words_ = nullptr;
    int32_t capacity_ = 0; // a power of two
    int32_t count_ = 0;
    int32_t used_ = 0; // live and removed entries
};

} // namespace player
