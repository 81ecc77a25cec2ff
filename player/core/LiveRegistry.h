// The objects of one kind that exist now, for code that keeps a pointer to
// one past its owner's life (a finalizer run after its player went) and must
// ask whether it still points at a live object before using it. Used on the
// player's thread.
#pragma once

#include <set>

namespace player {

template <class T>
class LiveRegistry {
public:
    static void add(const T* object) { objects().insert(object); }
    static void remove(const T* object) { objects().erase(object); }
    static bool contains(const T* object) { return object && objects().count(object) != 0; }

private:
    static std::set<const T*>& objects() {
        static auto* live = new std::set<const T*>;
        return *live;
    }
};

} // namespace player
