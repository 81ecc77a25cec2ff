// The memory intrinsics of script code: a compare-and-swap of a 32-bit word
// of the running code's domain memory and a full memory fence. Both are
// package functions: they get the calling global object first.
#pragma once

#include <cstdint>

namespace qvmplus {

class ScriptObject;

class ConcurrentMemory {
public:
    // The word at address (a multiple of 4, its 4 bytes inside domain
    // memory, else RangeError 1506) becomes value when it equals expected;
    // answers expected when it was swapped, else the word found.
    static int32_t casi32(ScriptObject* global, int32_t address, int32_t expected, int32_t value);
    static void mfence(ScriptObject* global);
};

} // namespace qvmplus
