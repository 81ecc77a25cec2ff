// The kern table, in the Microsoft form (16-bit version and count) and the
// old Apple form (version 1.0, 32-bit count): the horizontal format 0 pair
// lists and format 2 class arrays that kerning sums over.
#pragma once

#include <cstdint>

#include "player/fonts/engine/TableStream.h"

namespace fonts {

struct KernSubtableEntry {
    int32_t format;
    int32_t headerOffset;
    int32_t dataOffset;      // 0 when the subtable is not used
    int32_t pairCountMinus1; // format 0; -1 for format 2
};

struct KernTable {
    FontAllocator* allocator;
    TableStream* stream;
    uint32_t count;
    KernSubtableEntry* entries;
};

// Null without an error when no subtable is used.
KernTable* readKernTable(FontAllocator* allocator, int32_t* err, TableStream* stream);
void destroyKernTable(KernTable* table);
void kernPairValue(int32_t* err, KernTable* table, uint32_t left, uint32_t right, int32_t* dx, int32_t* dy);

} // namespace fonts
