#include "player/foundation/PointerTableSlot.h"

namespace player {

int PointerHashtable::findSlot(uintptr_t key, const PointerTableEntry* entries, uint32_t capacity) {
    if (!entries || capacity == 0) return -1;
    const uint32_t mask = capacity - 1;
    const uintptr_t rotated = (key >> 3) | (key << (sizeof(uintptr_t) * 8 - 3));
    uint32_t at = uint32_t(rotated) & mask;
    uint32_t step = 1;
    // Bounded by the capacity: a full table without the key ends the search.
    for (uint32_t probes = 0; probes < capacity; ++probes) {
        if (entries[at].key == key || entries[at].key == 0) return int(at);
        at = (at + step++) & mask;
    }
    return -1;
}

void runLoopPerform(void* info, void* mode, RunLoopSourceOwner* owner) {
    (void)info;
    (void)mode;
    if (owner) owner->perform();
}

} // namespace player
