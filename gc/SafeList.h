// A list of pointers that tolerates removal while it is being walked: a
// removed entry leaves a hole that is compacted once no walk is running.
// Its storage comes from the system allocator. The owner provides locking.
#pragma once

#include <cstdint>

namespace HXgc {

class SafeListBase {
public:
    // False when the storage cannot grow (nothing changes then).
    bool add(void* item);
    void remove(void* item);
    bool contains(void* item) const;
    // Frees the storage and empties the list.
    void clear();

    uint32_t size() const { return count; }

    // A notification pass: starts at `cursor`, visits every non-empty slot
    // once (wrapping around), and stops early when visit returns false.
    // visit(item, slot) may add and remove entries; finish() runs before
    // the walk ends, while slot numbers are still those visit saw.
    template <class Visit, class Finish>
    void walk(Visit&& visit, Finish&& finish) {
        ++iterators;
        uint32_t start = cursor;
        bool go = true;
        for (uint32_t i = start; go && i < end(); ++i)
            if (items[i]) go = visit(items[i], i);
        for (uint32_t i = 0; go && i < start && i < end(); ++i)
            if (items[i]) go = visit(items[i], i);
        finish();
        endWalk();
    }
    template <class Visit>
    void walk(Visit&& visit) {
        walk(visit, [] {});
    }

    // The first non-empty slot after `slot`, wrapping; 0 when none.
    uint32_t nextUsedSlot(uint32_t slot) const;

    uint32_t count = 0;
    uint32_t capacity = 0;
    void** items = nullptr;
    uint32_t iterators = 0;
    bool holes = false;
    uint32_t cursor = 0;

private:
    uint32_t end() const { return holes ? capacity : count; }
    void endWalk();
    void compact();
};

template <class T>
class SafeList : public SafeListBase {
public:
    bool add(T* item) { return SafeListBase::add(item); }
    void remove(T* item) { SafeListBase::remove(item); }
    bool contains(T* item) const { return SafeListBase::contains(item); }
    template <class Visit, class Finish>
    void walk(Visit&& visit, Finish&& finish) {
        SafeListBase::walk([&](void* item, uint32_t slot) { return visit(static_cast<T*>(item), slot); },
                           finish);
    }
    template <class Visit>
    void walk(Visit&& visit) {
        walk(visit, [] {});
    }
};

} // namespace HXgc
