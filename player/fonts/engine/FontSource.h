// One font file (or one platform font) that hands out its sfnt tables by
// tag. The memory source reads an sfnt file or a TrueType collection held
// in memory; a device source (the text fields' device font set) fills the
// same record with its own operations and reuses openSourceTable.
#pragma once

#include <cstdint>

#include "player/fonts/engine/TableStream.h"

namespace fonts {

struct FontSource {
    int32_t sourceId; // 0 memory or embedded, 1 device
    // The table's bytes and length, or null when it is absent.
    const uint8_t* (*tableData)(int32_t* err, FontSource* source, uint32_t fontIndex, uint32_t tag,
                                int64_t* length);
    int32_t (*hasTable)(int32_t* err, FontSource* source, uint32_t fontIndex, uint32_t tag);
    int64_t (*tableLength)(int32_t* err, FontSource* source, uint32_t fontIndex, uint32_t tag);
    TableStream* (*openTable)(FontAllocator* allocator, int32_t* err, FontSource* source, uint32_t fontIndex,
                              uint32_t tag);
    void (*releaseData)(FontSource* source);
    void (*destroy)(FontSource* source);
    FontAllocator* allocator;
    // Memory source: the font bytes (not owned), their length, and 1 for a collection.
    const uint8_t* bytes;
    int64_t byteLength;
    int32_t isCollection;
    // A device source's own state.
    void* platformData;
    // A device source: a new platform font object for one of its fonts
    // (1), or 0; the caller releases the object.
    int32_t (*createPlatformFont)(FontSource* source, uint32_t fontIndex, void** platformFont);
};

// A source over an sfnt file or collection in memory (the bytes must
// outlive it); the font count goes to `fontCount` when it is not null.
FontSource* createMemoryFontSource(FontAllocator* allocator, int32_t* err, const uint8_t* data,
                                   int64_t length, int32_t sourceId, uint32_t* fontCount);
void destroyFontSource(FontSource* source);

// A new stream on the source's table, or null (nothing reported) when the
// source lacks it; the bytes are not touched before the first read.
TableStream* openSourceTable(FontAllocator* allocator, int32_t* err, FontSource* source, uint32_t fontIndex,
                             uint32_t tag);

// A memory source over the built-in fallback font: one box glyph that every
// character maps to. Null when an error is already pending.
FontSource* openFallbackFont(FontAllocator* allocator, int32_t* err);
// The fallback font's bytes.
const uint8_t* fallbackFontBytes();
uint32_t fallbackFontLength();

} // namespace fonts
