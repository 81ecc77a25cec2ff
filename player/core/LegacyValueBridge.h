// Conversion of values between the current script machine (Atoms) and the
// legacy object model (ScriptAtoms), for the natives whose data travels
// through legacy structures: remote calls, connections, streams, shared
// objects and the player's settings answers.
//
// Plain objects are copied property by property; a Date becomes a legacy
// Date of its time and an XMLDocument a legacy XML object of its text (and
// back, from the legacy printer's text). Every object is recorded
// in the conversion's seen map before its members are converted, so that a
// structure that refers to itself converts to one that refers to itself
// and an object reached twice converts to one object. Nesting is bounded by
// the core's stack guard: a structure too deep for the stack raises 1023
// "Stack overflow occurred." instead of overflowing the native stack.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "player/legacy/ScriptAtom.h"
#include "vm/core/Atom.h"

namespace qvmplus {
class Toplevel;
}

namespace player {

// The objects one top-level conversion has met, by address: current
// objects to the legacy values made for them, or legacy objects to the
// atoms made for them. The values stay reachable from the structure being
// built (and the converting frames), so the map itself holds no reference.
class LegacySeenMap {
public:
    static constexpr size_t kInitialCapacity = 16;
    LegacySeenMap() { entries_.reserve(kInitialCapacity); }
    bool find(const void* key, uintptr_t& value) const {
        const auto it = entries_.find(key);
        if (it == entries_.end()) return false;
        value = it->second;
        return true;
    }
    void add(const void* key, uintptr_t value) { entries_[key] = value; }
    size_t size() const { return entries_.size(); }

private:
    std::unordered_map<const void*, uintptr_t> entries_;
};

// Stores the legacy form of value into out (a counted slot the caller
// owns). With a seen map, plain objects are copied recursively; without
// one, an object becomes a legacy wrapper that refers to it.
void convertToLegacyAtom(ScriptAtom* out, qvmplus::Toplevel* toplevel, qvmplus::Atom value,
                         LegacySeenMap* seen);
// The legacy form without copies: every object becomes a wrapper of itself,
// and an object the list's map has met already gets the wrapper made for it
// then.
void wrapToLegacyAtom(ScriptAtom* out, qvmplus::Toplevel* toplevel, qvmplus::Atom value,
                      LegacySeenMap& wrappers);
// The current form of a legacy value; objects are copied recursively.
qvmplus::Atom convertFromLegacyAtom(qvmplus::Toplevel* toplevel, ScriptAtom value);
// The legacy object for a script object's public variables (its classes'
// first, base classes after) and then its dynamic properties: null for the
// null object, undefined for every value that is no object.
void convertToLegacyObject(ScriptAtom* result, qvmplus::Toplevel* toplevel, qvmplus::Atom value);

} // namespace player
