// The counting operations of ScriptAtom, inline: included at the end of
// ScriptAtom.h, since they reach the collector's count words.
#pragma once

#include "gc/GC.h"
#include "player/legacy/ScriptAtom.h"

namespace player {

inline void ScriptAtom::retain(ScriptAtom atom) {
    if (atom.isCounted()) HXgc::RCObject::incrementRef(reinterpret_cast<void*>(atom.word_ & ~uintptr_t(7)));
}

inline void ScriptAtom::release(ScriptAtom atom) {
    if (atom.isCounted()) HXgc::RCObject::decrementRef(reinterpret_cast<void*>(atom.word_ & ~uintptr_t(7)));
}

inline void ScriptAtom::assignCounted(ScriptAtom* slot, ScriptAtom value) {
    if (slot == &value) return;
    retain(value);
    const ScriptAtom old = *slot;
    *slot = value;
    release(old);
}

inline void ScriptAtom::release(ScriptAtom* slot) {
    const ScriptAtom old = *slot;
    *slot = undefined();
    release(old);
}

} // namespace player
