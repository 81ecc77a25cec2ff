// A range-tested big-endian reader over one sfnt table of a FontSource, or
// over a block of memory. A stream opened on a source fetches the table's
// bytes on its first read (and again after resetData); every read past the
// end reports FontErrTruncated and answers 0.
#pragma once

#include <cstdint>

#include "bytes/ByteOrder.h"
#include "player/fonts/engine/FontAllocator.h"

namespace fonts {

struct FontSource;

struct TableStream {
    FontSource* source; // null for a memory stream
    uint32_t fontIndex;
    uint32_t tag;
    FontAllocator* allocator;
    const uint8_t* data; // null until fetched
    int64_t length;      // -1 until fetched
    int32_t lockCount;
};

// A lock request on a stream, owned by the caller.
struct TableRange {
    const uint8_t* pointer; // out
    int64_t length;         // in: wanted (-1: to the end); out: granted
    int64_t offset;         // in
    int32_t locked;         // out
};

constexpr uint32_t fontTag(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

// A stream over a caller's block, neither copied nor freed.
TableStream* createMemoryStream(FontAllocator* allocator, int32_t* err, const uint8_t* data, int64_t length);
// Frees the record only.
void destroyStream(TableStream* stream);

// Fetches a source stream's bytes; false (nothing reported) when there are none.
bool fetchStreamData(TableStream* stream, int32_t* err);

namespace streamDetail {
inline bool ready(TableStream* s, int32_t* err, int64_t offset, int width, FontErrorCode missing,
                  FontErrorCode range) {
    if (!s->data && !fetchStreamData(s, err)) {
        setFontError(err, missing);
        return false;
    }
    if (offset < 0 || offset > s->length - width) {
        setFontError(err, range);
        return false;
    }
    return true;
}
} // namespace streamDetail

inline uint32_t readU8(TableStream* s, int32_t* err, int64_t offset) {
    if (!streamDetail::ready(s, err, offset, 1, FontErrorCode::ReadU8Missing, FontErrorCode::ReadU8Range))
        return 0;
    return s->data[offset];
}
inline int32_t readS8(TableStream* s, int32_t* err, int64_t offset) {
    return static_cast<int8_t>(readU8(s, err, offset));
}
inline uint32_t readU16(TableStream* s, int32_t* err, int64_t offset) {
    if (!streamDetail::ready(s, err, offset, 2, FontErrorCode::ReadU16Missing, FontErrorCode::ReadU16Range))
        return 0;
    return bytes::loadBe16(s->data + offset);
}
inline int32_t readS16(TableStream* s, int32_t* err, int64_t offset) {
    return static_cast<int16_t>(readU16(s, err, offset));
}
inline uint32_t readU24(TableStream* s, int32_t* err, int64_t offset) {
    if (!streamDetail::ready(s, err, offset, 3, FontErrorCode::ReadU24Missing, FontErrorCode::ReadU24Range))
        return 0;
    return bytes::loadBe24(s->data + offset);
}
inline uint32_t readU32(TableStream* s, int32_t* err, int64_t offset) {
    if (!streamDetail::ready(s, err, offset, 4, FontErrorCode::ReadU32Missing, FontErrorCode::ReadU32Range))
        return 0;
    return bytes::loadBe32(s->data + offset);
}
inline int32_t readS32(TableStream* s, int32_t* err, int64_t offset) {
    return static_cast<int32_t>(readU32(s, err, offset));
}

// Locks a range of the stream's bytes without copying: the granted length
// is clipped to what the stream holds; the answer is the new lock count, or
// 0 when nothing was granted.
int32_t lockRange(TableStream* stream, int32_t* err, TableRange* range);
void unlockRange(TableStream* stream, TableRange* range);
// A source stream forgets its bytes (fetched again on the next read); a
// memory stream keeps them.
void resetData(TableStream* stream);
// The byte length (asked of the source once).
int64_t streamLength(TableStream* stream);

} // namespace fonts
