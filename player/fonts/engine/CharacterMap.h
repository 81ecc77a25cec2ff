// The sfnt cmap table: its directory of encoding records, one opened
// subtable per character map (formats 0, 2, 4, 6, 8, 10, 12) with its lookup
// chosen once by format, and the format 14 variation sequences. A subtable
// reads from a memory stream over a locked, copy-free range of the cmap
// stream. Glyph ids are 16-bit; 0 means unmapped.
#pragma once

#include <cstdint>

#include "player/fonts/engine/TableStream.h"

namespace fonts {

struct CmapEncodingRecord {
    uint16_t platformId;
    uint16_t encodingId;
    uint32_t offset; // from the start of the cmap table
    uint32_t format;
};

struct CmapDirectory {
    FontAllocator* allocator;
    TableStream* stream;
    uint32_t count;
    CmapEncodingRecord* records;
};

struct CmapSubtable {
    uint16_t (*lookup)(CmapSubtable* subtable, int32_t* err, uint32_t code);
    TableRange range;
    TableStream* stream;
    uint32_t format;
    // Format 4: segment count, asciiSplit, latinSplit; 6: first code, entry
    // count; 8: group count; 10: start code, count; 12: group count,
    // asciiSplit, latinSplit.
    uint32_t param[3];
};

struct VariationSubtable {
    TableRange range;
    TableStream* stream;
};

CmapDirectory* readCmapDirectory(FontAllocator* allocator, int32_t* err, TableStream* cmap);
void destroyCmapDirectory(CmapDirectory* directory);
// The index of the last record with this pair, or -1.
int32_t findCmapEncoding(CmapDirectory* directory, int32_t* err, uint32_t platformId, uint32_t encodingId);

CmapSubtable* openCmapSubtable(CmapDirectory* directory, int32_t* err, int32_t index);
void closeCmapSubtable(CmapDirectory* directory, CmapSubtable* subtable);
// Locks the subtable's range again after its cmap stream's bytes were
// released and fetched anew (the face's purge), so that its reads keep
// pointing at live bytes.
void refreshCmapSubtable(CmapDirectory* directory, int32_t* err, CmapSubtable* subtable);

inline uint16_t cmapLookup(CmapSubtable* subtable, int32_t* err, uint32_t code) {
    return subtable ? subtable->lookup(subtable, err, code) : 0;
}

// Null, with nothing reported, when the record is not format 14.
VariationSubtable* openVariationSubtable(CmapDirectory* directory, int32_t* err, int32_t index);
void closeVariationSubtable(CmapDirectory* directory, VariationSubtable* subtable);
void refreshVariationSubtable(CmapDirectory* directory, int32_t* err, VariationSubtable* subtable);

// visit (selector, glyph, isDefault, context): non-zero to go on.
using VariationVisit = int32_t (*)(uint32_t selector, uint16_t glyph, int32_t isDefault, void* context);
void forEachVariationGlyph(VariationSubtable* variations, int32_t* err, CmapSubtable* base, uint32_t code,
                           VariationVisit visit, void* context);
uint16_t glyphForVariation(VariationSubtable* variations, int32_t* err, CmapSubtable* base, uint32_t code,
                           uint32_t selector);

} // namespace fonts
