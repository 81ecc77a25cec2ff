#include "player/foundation/RecordStream.h"

#include <algorithm>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "gc/SystemAlloc.h"

namespace player {

RecordStream::~RecordStream() {
    if (owned) HXgc::systemFreeIfSet(buffer);
}

void RecordStream::clearFields() {
    if (owned) HXgc::systemFreeIfSet(buffer);
    overflow = owned = recordLong = false;
    buffer = nullptr;
    pos = length = recordStart = 0;
    recordType = 0;
}

void RecordStream::initWriter() {
    clearFields();
    owned = true;
}

void RecordStream::initReader(const uint8_t* data, int32_t dataLength) {
    clearFields();
    buffer = const_cast<uint8_t*>(data);
    length = std::max<int32_t>(dataLength, 0);
}

bool RecordStream::ensureCapacity(int64_t n) {
    // In 64 bits: pos + n must not wrap into a small size.
    const int64_t need = int64_t(pos) + n;
    if (n < 0) return false;
    if (need <= length) return true;
    if (!owned || need > kMaxLength) return false;
    int64_t size = length <= 65536 ? int64_t(length) * 2 : int64_t(length) + 65536;
    size = std::max<int64_t>(size, 256);
    if (size < need) size = need + 1024;
    size = std::min(size, kMaxLength);
    auto* grown = static_cast<uint8_t*>(HXgc::systemMalloc(size_t(size), HXgc::kSystemCanFail));
    if (!grown) return false;
    if (pos > 0) std::memcpy(grown, buffer, size_t(pos));
    HXgc::systemFreeIfSet(buffer);
    buffer = grown;
    length = int32_t(size);
    return true;
}

void RecordStream::writeU8(uint8_t v) {
    if (!ensureCapacity(1)) return;
    buffer[pos++] = v;
}

void RecordStream::writeU16(uint16_t v) {
    if (!ensureCapacity(2)) return;
    bytes::storeBe16(buffer + pos, v);
    pos += 2;
}

void RecordStream::writeU32(uint32_t v) {
    if (!ensureCapacity(4)) return;
    bytes::storeBe32(buffer + pos, v);
    pos += 4;
}

void RecordStream::writeDouble(double v) {
    if (!ensureCapacity(8)) return;
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    writeU32(uint32_t(bits >> 32));
    writeU32(uint32_t(bits));
}

int32_t RecordStream::writeBytes(const void* bytes, size_t n) {
    if (n > size_t(kMaxLength) || !ensureCapacity(int64_t(n))) return pos;
    if (n) std::memcpy(buffer + pos, bytes, n);
    pos += int32_t(n);
    return pos;
}

void RecordStream::writeString(const char* text, int marker) {
    const size_t n = text ? std::strlen(text) : 0;
    if (n > size_t(kMaxLength)) return;
    if (marker == 2) {
        if (!ensureCapacity(int64_t(n) + 2)) return;
        writeU16(uint16_t(n));
    } else if (marker == 12) {
        if (!ensureCapacity(int64_t(n) + 4)) return;
        writeU32(uint32_t(n));
    } else {
        return;
    }
    writeBytes(text, n);
}

// Moves pos, saturating at the largest stream so that it never wraps.
void RecordStream::advance(int64_t by) {
    pos = int32_t(std::min<int64_t>(int64_t(pos) + by, kMaxLength));
}

// True when size bytes are there to read at pos; otherwise the overflow
// is recorded and pos moves past them anyway.
bool RecordStream::take(int64_t size) {
    if (int64_t(pos) + size <= length && pos >= 0) return true;
    overflow = true;
    advance(size);
    return false;
}

uint8_t RecordStream::readU8() {
    if (!take(1)) return 0;
    return buffer[pos++];
}

uint16_t RecordStream::readU16() {
    if (!take(2)) return 0;
    const uint16_t v = bytes::loadBe16(buffer + pos);
    pos += 2;
    return v;
}

uint32_t RecordStream::readU32() {
    if (!take(4)) return 0;
    const uint32_t v = bytes::loadBe32(buffer + pos);
    pos += 4;
    return v;
}

double RecordStream::readDouble() {
    if (!take(8)) return 0.0;
    const uint64_t high = readU32();
    const uint64_t bits = (high << 32) | readU32();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

char* RecordStream::readString(int marker) {
    const int32_t n = marker == 2 ? int32_t(readU16()) : int32_t(readU32());
    if (n < 0 || int64_t(pos) + n > length) {
        overflow = true;
        if (n >= 1) advance(n);
        auto* empty = static_cast<char*>(HXgc::systemMalloc(1));
        empty[0] = 0;
        return empty;
    }
    auto* text = static_cast<char*>(HXgc::systemMalloc(size_t(n) + 1));
    if (n) std::memcpy(text, buffer + pos, size_t(n));
    text[n] = 0;
    pos += n;
    return text;
}

void RecordStream::beginRecord(uint16_t type, bool longForm) {
    recordType = type;
    recordStart = pos;
    recordLong = longForm;
    writeU16(0);
    if (longForm) writeU32(0);
}

void RecordStream::endRecord() {
    const int32_t end = pos;
    const int32_t body = end - recordStart - (recordLong ? 6 : 2);
    // A record whose header could not be written has nothing to patch.
    if (body >= 0 && recordStart >= 0 && int64_t(recordStart) + (recordLong ? 6 : 2) <= length) {
        pos = recordStart;
        if (recordLong) {
            writeU16(uint16_t((recordType << 6) | 0x3F));
            writeU32(uint32_t(body));
        } else {
            writeU16(uint16_t((recordType << 6) | body));
        }
        pos = end;
    }
    recordType = 0;
}

int32_t RecordStream::readRecordHeader(int32_t* outLength) {
    const uint16_t h = readU16();
    if (overflow) return -1;
    int32_t n = h & 0x3F;
    if (n == 0x3F) n = int32_t(readU32());
    if (outLength) *outLength = n;
    return h >> 6;
}

} // namespace player
