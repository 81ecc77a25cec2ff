// Small operations the legacy layer's objects, tables and records share on
// collector-managed memory and names.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/ScriptAtom.h"

namespace player {

// Explicit frees only outside a sweep (there the collector frees what is
// dead) and a collector's destruction.
inline void freeManaged(HXgc::GC* gc, void* object) {
    if (object && !gc->collecting && !gc->destroying) gc->free(object);
}

// Marks what a value points at: strings, objects and boxes; never integers
// or constants.
inline void traceScriptAtom(HXgc::GC* gc, ScriptAtom atom) {
    const uintptr_t word = atom.word();
    const uint32_t tag = uint32_t(word & 7);
    if (word > 7 && tag != ScriptAtom::kIntegerTag && tag != ScriptAtom::kConstantTag)
        gc->tracePointer(reinterpret_cast<const void*>(word & ~uintptr_t(7)));
}

// The interned string of a name atom (through a box); null otherwise.
inline StringRep16* nameString(ScriptAtom name) {
    const ScriptAtom n = name.unboxed();
    return n.tag() == ScriptAtom::kNameTag && n.word() > 7 ? static_cast<StringRep16*>(n.pointerValue())
                                                           : nullptr;
}

// The lower-case twin of an interned name, or the name itself.
inline StringRep16* foldedName(StringRep16* name) {
    StringRep16* folded = name->cachedLowerCase();
    return folded ? folded : name;
}

} // namespace player
