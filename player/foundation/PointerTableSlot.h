// The slot search of the collector's address-keyed table, for player code
// that reads such a table's entries directly.
#pragma once

#include <cstdint>

namespace player {

struct PointerTableEntry {
    uintptr_t value;
    uintptr_t key; // 0: empty
};

struct PointerHashtable {
    // The slot holding key, or the first empty slot of its probe sequence
    // (-1 when a full table has neither). capacity is a power of two.
    static int findSlot(uintptr_t key, const PointerTableEntry* entries, uint32_t capacity);
};

// A run-loop source's owner; the source's perform callback calls it.
class RunLoopSourceOwner {
public:
    virtual ~RunLoopSourceOwner() = default;
    virtual void perform() = 0;
};

// The perform callback of a run-loop source of the shell.
void runLoopPerform(void* info, void* mode, RunLoopSourceOwner* owner);

} // namespace player
