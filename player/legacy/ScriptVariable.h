// One variable slot of a legacy object: the counted value, the defining
// source position (kept only for a debugger) and the name word. The name
// word is 0 for an empty slot; otherwise the interned name's string with
// flag bits 1 and 2 in its low bits, or, with bit 4 set, a VariableNameBox
// that holds the name with the wider flags.
#pragma once

#include <cstdint>

#include "player/legacy/ScriptAtom.h"
#include "player/legacy/VariableNameBox.h"

namespace player {

class StringRep16;

// Variable flags. 64 and 512 are options of a set, never stored.
enum VariableFlags : uint32_t {
    kVarHidden = 1,              // not enumerated
    kVarPermanent = 2,           // deleteVariable refuses
    kVarReadOnly = 4,            // setVariable refuses without kSetOverrideReadOnly
    kVarActivation = 32,         // stored while the activation marker was set
    kSetOverrideReadOnly = 64,   // option: write a read-only variable
    kVarVersion6 = 128,          // visible to content of version 6 and up
    kVarHiddenFrom6 = 256,       // hidden from version 6 and up; cleared by a store
    kSetNoInheritedSetter = 512, // option: no search for inherited setters
    kVarVersion7 = 1024,
    kVarHasRecord = 2048, // the name has a property record (watch or accessors)
    kVarVersion8 = 4096,
    kVarVersion9 = 8192,
    kVarVersion10 = 16384,
};

class ScriptVariable {
public:
    static constexpr uintptr_t kNameFlagMask = 3;
    static constexpr uintptr_t kBoxedName = 4;

    ScriptAtom value = ScriptAtom::undefined();
    uint16_t debuggerLine = 0;
    uint16_t debuggerColumn = 0;
    // 1: the name is none of the names a set looks at (LegacyPlayer::
    // isPlainName), found when the slot is named.
    uint8_t plainName = 0;
    uintptr_t nameWord = 0;

    bool isEmpty() const { return nameWord == 0; }
    bool hasBoxedName() const { return (nameWord & kBoxedName) != 0; }
    VariableNameBox* nameBox() const {
        return hasBoxedName() ? reinterpret_cast<VariableNameBox*>(nameWord & ~uintptr_t(7)) : nullptr;
    }
    // The interned name, looking through a box; null for an empty slot.
    StringRep16* name() const {
        if (VariableNameBox* box = nameBox()) return box->name;
        return reinterpret_cast<StringRep16*>(nameWord & ~uintptr_t(7));
    }
    uint32_t flags() const {
        const uint32_t bits = uint32_t(nameWord & kNameFlagMask);
        const VariableNameBox* box = nameBox();
        return box ? bits | box->flags : bits;
    }
    // Sets or clears flag bits, boxing the name the first time a bit above
    // 2 is set.
    void setFlags(uint32_t bits);
    void clearFlags(uint32_t bits);
    // The synchronisation marks of shared-object data (bit 0 changed, bit
    // 1 sent), kept in the name box.
    uint8_t extraFlags() const;
    void setExtraFlags(uint8_t bits);
    // Gives the name a box (idempotent).
    void boxName();
    // Releases the value, drops the name box and empties the slot.
    void clear();
};

// The flags of a slot.
inline uint32_t variableFlags(const ScriptVariable* slot) {
    return slot->flags();
}

} // namespace player
