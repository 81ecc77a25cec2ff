#include "player/fonts/engine/NameTable.h"
#include "bytes/ByteOrder.h"

namespace fonts {
namespace {

// The upper half of Mac OS Roman, but 0xBD is the ohm sign and 0xF0 a
// private-use code in place of the maker's logo.
constexpr uint16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x2126, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xE0F0, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

} // namespace

bool lockNameTable(TableStream* stream, int32_t* err, NameTableLock* lock) {
    *lock = NameTableLock{};
    lock->stream = stream;
    lock->range.length = -1;
    if (!stream || lockRange(stream, err, &lock->range) == 0) return false;
    lock->data = lock->range.pointer;
    lock->length = static_cast<uint32_t>(lock->range.length);
    if (lock->length > 5) {
        lock->count = bytes::loadBe16(lock->data + 2);
        lock->storage = bytes::loadBe16(lock->data + 4);
    }
    if (lock->length <= 5 || lock->length < 6 + 12 * lock->count) {
        setFontError(err, FontErrorCode::NameBadHeader);
        unlockNameTable(lock);
        return false;
    }
    return true;
}

void unlockNameTable(NameTableLock* lock) {
    if (lock->stream) unlockRange(lock->stream, &lock->range);
    lock->data = nullptr;
}

const uint8_t* findNameRecord(NameTableLock* lock, int32_t* err, uint32_t platformId, uint32_t encodingId,
                              uint32_t languageId, uint32_t nameId, uint32_t* length) {
    *length = 0;
    if (*err != 0 || lock->count == 0) return nullptr;
    for (uint32_t i = 0; i < lock->count; ++i) {
        const uint8_t* r = lock->data + 6 + 12 * i;
        if (bytes::loadBe16(r) != platformId || bytes::loadBe16(r + 2) != encodingId ||
            bytes::loadBe16(r + 4) != languageId || bytes::loadBe16(r + 6) != nameId)
            continue;
        uint32_t size = bytes::loadBe16(r + 8), offset = bytes::loadBe16(r + 10);
        if (uint64_t(lock->storage) + offset + size > lock->length) {
            setFontError(err, FontErrorCode::NameRecordOutside);
            return nullptr;
        }
        *length = size;
        return lock->data + lock->storage + offset;
    }
    return nullptr;
}

int32_t forEachNameRecord(int32_t* err, NameTableLock* lock, uint32_t nameId, NameRecordVisit visit,
                          void* context) {
    for (uint32_t i = 0; i < lock->count; ++i) {
        const uint8_t* r = lock->data + 6 + 12 * i;
        uint32_t id = bytes::loadBe16(r + 6);
        if (nameId != 0xFFFF && id != nameId) continue;
        uint32_t size = bytes::loadBe16(r + 8), offset = bytes::loadBe16(r + 10);
        if (uint64_t(lock->storage) + offset + size > lock->length) {
            setFontError(err, FontErrorCode::NameStringOutside);
            return 0;
        }
        if (!visit(bytes::loadBe16(r), bytes::loadBe16(r + 2), bytes::loadBe16(r + 4), id,
                   lock->data + lock->storage + offset, size, context))
            return 0;
    }
    return 1;
}

uint32_t decodeNameString(const uint8_t* bytes, uint32_t length, bool isMacRoman, uint16_t* out,
                          uint32_t capacity) {
    uint32_t units = isMacRoman ? length : length / 2;
    if (!out || units > capacity) return units;
    for (uint32_t i = 0; i < units; ++i) {
        if (isMacRoman)
            out[i] = bytes[i] < 0x80 ? bytes[i] : kMacRomanHigh[bytes[i] - 0x80];
        else
            out[i] = static_cast<uint16_t>(bytes::loadBe16(bytes + 2 * i));
    }
    return units;
}

} // namespace fonts
