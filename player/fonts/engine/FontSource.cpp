#include "player/fonts/engine/FontSource.h"
#include "bytes/ByteOrder.h"

namespace fonts {
namespace {

constexpr uint32_t kTagTtcf = fontTag('t', 't', 'c', 'f');

uint32_t memorySourceReadU16(const FontSource* s, int32_t* err, int64_t offset) {
    if (offset < 0 || offset > s->byteLength - 2) {
        setFontError(err, FontErrorCode::SourceHeaderU16);
        return 0;
    }
    return bytes::loadBe16(s->bytes + offset);
}

uint32_t memorySourceReadU32(const FontSource* s, int32_t* err, int64_t offset) {
    if (offset < 0 || offset > s->byteLength - 4) {
        setFontError(err, FontErrorCode::SourceHeaderU32);
        return 0;
    }
    return bytes::loadBe32(s->bytes + offset);
}

bool knownSfntVersion(uint32_t v) {
    return v == 0x00010000 || v == fontTag('O', 'T', 'T', 'O') || v == fontTag('t', 'r', 'u', 'e') ||
           v == fontTag('t', 'y', 'p', '1');
}

// The offset of font n's table directory.
int64_t directoryOffset(const FontSource* s, int32_t* err, uint32_t fontIndex) {
    if (memorySourceReadU32(s, err, 0) != kTagTtcf) return 0;
    uint32_t count = memorySourceReadU32(s, err, 8);
    if (fontIndex >= count) return 0;
    return memorySourceReadU32(s, err, 12 + 4 * int64_t(fontIndex));
}

// Font count, collection flag and table count of font 0.
uint32_t readSfntHeader(const FontSource* s, int32_t* err, int32_t* isCollection, uint32_t* tableCount) {
    uint32_t fonts = 1;
    int64_t directory = 0;
    *isCollection = 0;
    if (memorySourceReadU32(s, err, 0) == kTagTtcf) {
        fonts = memorySourceReadU32(s, err, 8);
        directory = fonts ? memorySourceReadU32(s, err, 12) : 0;
        *isCollection = 1;
    }
    uint32_t version = memorySourceReadU32(s, err, directory);
    *tableCount = knownSfntVersion(version) ? memorySourceReadU16(s, err, directory + 4) : 0;
    return fonts;
}

// The table record of `tag`: its offset and length; false when absent.
bool findSfntTable(const FontSource* s, int32_t* err, uint32_t fontIndex, uint32_t tag, uint32_t* offset,
                   uint32_t* length) {
    int32_t local = 0;
    int64_t directory = directoryOffset(s, &local, fontIndex);
    uint32_t count = memorySourceReadU16(s, &local, directory + 4);
    for (uint32_t i = 0; i < count && local == 0; ++i) {
        int64_t record = directory + 12 + 16 * int64_t(i);
        if (memorySourceReadU32(s, &local, record) == tag && local == 0) {
            *offset = memorySourceReadU32(s, &local, record + 8);
            *length = memorySourceReadU32(s, &local, record + 12);
            if (local == 0) return true;
        }
    }
    setFontError(err, local);
    return false;
}

const uint8_t* memoryTableData(int32_t* err, FontSource* s, uint32_t fontIndex, uint32_t tag,
                               int64_t* length) {
    uint32_t offset = 0, size = 0;
    *length = 0;
    if (!findSfntTable(s, err, fontIndex, tag, &offset, &size)) return nullptr;
    if (int64_t(offset) >= s->byteLength || int64_t(size) > s->byteLength - offset) {
        setFontError(err, FontErrorCode::SourceTableOutside);
        return nullptr;
    }
    *length = size;
    return s->bytes + offset;
}

int32_t memoryHasTable(int32_t* err, FontSource* s, uint32_t fontIndex, uint32_t tag) {
    uint32_t offset, size;
    return findSfntTable(s, err, fontIndex, tag, &offset, &size) ? 1 : 0;
}

int64_t memoryTableLength(int32_t* err, FontSource* s, uint32_t fontIndex, uint32_t tag) {
    uint32_t offset, size = 0;
    return findSfntTable(s, err, fontIndex, tag, &offset, &size) ? size : 0;
}

void memoryReleaseData(FontSource*) {}

void memoryDestroy(FontSource* s) {
    fontFree(s->allocator, s);
}

} // namespace

FontSource* createMemoryFontSource(FontAllocator* allocator, int32_t* err, const uint8_t* data,
                                   int64_t length, int32_t sourceId, uint32_t* fontCount) {
    if (fontCount) *fontCount = 0;
    auto* s = fontAllocZeroed<FontSource>(allocator, err, FontErrorCode::SourceNoMemory);
    if (!s) return nullptr;
    s->sourceId = sourceId;
    s->tableData = memoryTableData;
    s->hasTable = memoryHasTable;
    s->tableLength = memoryTableLength;
    s->openTable = openSourceTable;
    s->releaseData = memoryReleaseData;
    s->destroy = memoryDestroy;
    s->allocator = allocator;
    s->bytes = data;
    s->byteLength = data && length > 0 ? length : 0;
    uint32_t tables = 0;
    uint32_t count = readSfntHeader(s, err, &s->isCollection, &tables);
    if (count == 0 || (err && *err != 0)) {
        setFontError(err, FontErrorCode::SourceNoFonts);
        memoryDestroy(s);
        return nullptr;
    }
    if (fontCount) *fontCount = count;
    return s;
}

void destroyFontSource(FontSource* source) {
    if (source && source->destroy) source->destroy(source);
}

TableStream* openSourceTable(FontAllocator* allocator, int32_t* err, FontSource* source, uint32_t fontIndex,
                             uint32_t tag) {
    if ((err && *err != 0) || !source) return nullptr;
    auto* s = fontAllocZeroed<TableStream>(allocator, err, FontErrorCode::StreamNoMemory);
    if (!s) return nullptr;
    s->source = source;
    s->fontIndex = fontIndex;
    s->tag = tag;
    s->allocator = allocator;
    s->length = -1;
    if (!source->hasTable(err, source, fontIndex, tag)) {
        fontFree(allocator, s);
        return nullptr;
    }
    return s;
}

TableStream* createMemoryStream(FontAllocator* allocator, int32_t* err, const uint8_t* data, int64_t length) {
    if (length < 0) {
        setFontError(err, FontErrorCode::MemoryStreamBadLength);
        return nullptr;
    }
    auto* s = fontAllocZeroed<TableStream>(allocator, err, FontErrorCode::MemoryStreamNoMemory);
    if (!s) return nullptr;
    s->allocator = allocator;
    s->data = data;
    s->length = data ? length : 0;
    return s;
}

void destroyStream(TableStream* stream) {
    if (stream) fontFree(stream->allocator, stream);
}

bool fetchStreamData(TableStream* s, int32_t* err) {
    if (s->data) return true;
    if (!s->source) return false;
    int64_t length = 0;
    const uint8_t* data = s->source->tableData(err, s->source, s->fontIndex, s->tag, &length);
    if (!data) return false;
    s->data = data;
    s->length = length;
    return true;
}

int32_t lockRange(TableStream* s, int32_t* err, TableRange* range) {
    if (range->locked) {
        --s->lockCount;
        range->locked = 0;
    }
    range->pointer = nullptr;
    if (!fetchStreamData(s, err)) {
        setFontError(err, FontErrorCode::LockMissing);
        range->length = 0;
        return 0;
    }
    int64_t wanted = range->length == -1 ? s->length : range->length;
    if (range->offset < 0 || range->offset > s->length || wanted < 0) {
        setFontError(err, FontErrorCode::LockRange);
        range->length = 0;
        return 0;
    }
    int64_t available = s->length - range->offset;
    range->length = wanted < available ? wanted : available;
    if (range->length == 0) return 0;
    range->pointer = s->data + range->offset;
    range->locked = 1;
    return ++s->lockCount;
}

void unlockRange(TableStream* s, TableRange* range) {
    if (range->locked) {
        --s->lockCount;
        range->locked = 0;
    }
}

void resetData(TableStream* s) {
    if (s && s->source) s->data = nullptr;
}

int64_t streamLength(TableStream* s) {
    if (s->length < 0 && s->source) {
        int32_t ignored = 0;
        s->length = s->source->tableLength(&ignored, s->source, s->fontIndex, s->tag);
    }
    return s->length < 0 ? 0 : s->length;
}

} // namespace fonts
