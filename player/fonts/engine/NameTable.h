// The name table, locked whole and read from memory: record search and
// walks, the decoding of its strings to UTF-16, and the test that
// recognises fonts made by one version of a font compiler from their
// version string.
#pragma once

#include <cstdint>

#include "player/fonts/engine/TableStream.h"

namespace fonts {

struct NameTableLock {
    TableStream* stream;
    TableRange range;
    const uint8_t* data;
    uint32_t length;
    uint32_t count;
    uint32_t storage;
};

// Locks the whole table and checks its header; false (nothing locked) on failure.
bool lockNameTable(TableStream* stream, int32_t* err, NameTableLock* lock);
void unlockNameTable(NameTableLock* lock);

// The string of the record with these four ids, or null.
const uint8_t* findNameRecord(NameTableLock* lock, int32_t* err, uint32_t platformId, uint32_t encodingId,
                              uint32_t languageId, uint32_t nameId, uint32_t* length);

using NameRecordVisit = int32_t (*)(uint32_t platformId, uint32_t encodingId, uint32_t languageId,
                                    uint32_t nameId, const uint8_t* string, uint32_t length, void* context);
// Visits every record of `nameId` (0xFFFF: every record) in order; 1 for
// a full walk, 0 when a visit stopped it or a string lies outside.
int32_t forEachNameRecord(int32_t* err, NameTableLock* lock, uint32_t nameId, NameRecordVisit visit,
                          void* context);

// Windows and Unicode strings are big-endian UTF-16; Mac Roman strings
// take one unit a byte. The units are written only when `capacity` holds
// them; the count is returned always.
uint32_t decodeNameString(const uint8_t* bytes, uint32_t length, bool isMacRoman, uint16_t* out,
                          uint32_t capacity);

} // namespace fonts
