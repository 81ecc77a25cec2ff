// A range-tested big-endian reader over one sfnt table of a FontSource, or
// over a block of memory, each read a byte cursor at its offset. A stream opened on a source fetches the
// table's bytes on its first read (and again after resetData); every read past the end reports
// FontErrTruncated and answers 0.
#pragma once

#include <cstdint>
#include <utility>

#include "bytes/ByteCursor.h"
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
// A cursor at `offset` over the stream's bytes, fetched first; null data
// (nothing fetched) reports `missing`, and the caller's read past the end
// (or from a negative offset) reports `range`. Each read answers 0 then.
template <class Read>
inline auto readAt(TableStream* s, int32_t* err, int64_t offset, FontErrorCode missing, FontErrorCode range,
                   Read read) -> decltype(read(std::declval<bytes::ByteCursor&>())) {
    if (!s->data && !fetchStreamData(s, err)) {
        setFontError(err, missing);
        return 0;
    }
    bytes::ByteCursor c(s->data, s->length > 0 ? size_t(s->length) : 0);
    if (offset < 0)
        c.fail();
    else
        c.seek(size_t(offset));
    auto value = read(c);
    if (c.failed()) setFontError(err, range);
    return value;
}
} // namespace streamDetail

inline uint32_t readU8(TableStream* s, int32_t* err, int64_t offset) {
    return streamDetail::readAt(s, err, offset, FontErrorCode::ReadU8Missing, FontErrorCode::ReadU8Range,
                                [](bytes::ByteCursor& c) { return uint32_t(c.u8()); });
}
inline int32_t readS8(TableStream* s, int32_t* err, int64_t offset) {
    return static_cast<int8_t>(readU8(s, err, offset));
}
inline uint32_t readU16(TableStream* s, int32_t* err, int64_t offset) {
    return streamDetail::readAt(s, err, offset, FontErrorCode::ReadU16Missing, FontErrorCode::ReadU16Range,
                                [](bytes::ByteCursor& c) { return uint32_t(c.be16()); });
}
inline int32_t readS16(TableStream* s, int32_t* err, int64_t offset) {
    return static_cast<int16_t>(readU16(s, err, offset));
}
inline uint32_t readU24(TableStream* s, int32_t* err, int64_t offset) {
    return streamDetail::readAt(s, err, offset, FontErrorCode::ReadU24Missing, FontErrorCode::ReadU24Range,
                                [](bytes::ByteCursor& c) { return c.be24(); });
}
inline uint32_t readU32(TableStream* s, int32_t* err, int64_t offset) {
    return streamDetail::readAt(s, err, offset, FontErrorCode::ReadU32Missing, FontErrorCode::ReadU32Range,
                                [](bytes::ByteCursor& c) { return c.be32(); });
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
