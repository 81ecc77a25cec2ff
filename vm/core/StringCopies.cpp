// The temporary UTF-8 and UTF-16 copies of a String.
#include <cstring>

#include "vm/core/String.h"
#include "vm/core/UTF16StringCopy.h"
#include "vm/core/UTF8IndexedCopy.h"
#include "vm/core/UnicodeUtils.h"

namespace qvmplus {

using HXgc::GC;

namespace {

// The empty text of both copy kinds; never freed.
alignas(8) uint64_t sharedEmptyBuffer = 0;

inline bool isShared(const void* p) {
    return p == &sharedEmptyBuffer;
}

// Bytes of each sequence by the low 6 bits of a byte at or above 0x80.
constexpr uint8_t kSequenceLength[64] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                         2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                         3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6};

inline int32_t sequenceLength(uint8_t b) {
    return b < 0x80 ? 1 : kSequenceLength[b & 0x3F];
}

} // namespace

UTF8StringCopy::UTF8StringCopy(String* s) {
    bytes = reinterpret_cast<uint8_t*>(&sharedEmptyBuffer);
    length = 0;
    if (!s || s->length() == 0) return;
    GC* gc = String::gcOf(s);
    if (!s->is8Bit()) {
        int32_t n = utf16ToUtf8(s->text16(), s->length(), nullptr, 0);
        if (n <= 0) return;
        auto* out = static_cast<uint8_t*>(gc->allocate(uint32_t(n) + 1, 0));
        out[n] = 0;
        utf16ToUtf8(s->text16(), s->length(), out, n);
        bytes = out, length = n;
        return;
    }
    const uint8_t* in = s->text8();
    int32_t n = s->length();
    int64_t high = 0;
    if (!s->isPureAscii()) {
        for (int32_t i = 0; i < n; ++i) high += in[i] >= 0x80;
        if (high == 0) s->markPureAscii();
    }
    if (int64_t(n) + high >= INT32_MAX) HXgc::GC::abortObjectTooLarge();
    int32_t total = int32_t(n + high);
    auto* out = static_cast<uint8_t*>(gc->allocate(uint32_t(total) + 1, 0));
    if (high == 0) {
        std::memcpy(out, in, size_t(n));
    } else {
        uint8_t* p = out;
        for (int32_t i = 0; i < n; ++i) {
            uint8_t b = in[i];
            if (b < 0x80) {
                *p++ = b;
            } else {
                *p++ = uint8_t(0xC0 | (b >> 6));
                *p++ = uint8_t(0x80 | (b & 0x3F));
            }
        }
    }
    out[total] = 0;
    bytes = out, length = total;
    String::keepAlive(s);
}

UTF8StringCopy::~UTF8StringCopy() {
    if (bytes && !isShared(bytes)) GC::collectorOf(bytes)->free(bytes);
    bytes = nullptr;
}

UTF16StringCopy::UTF16StringCopy(String* s) {
    units = reinterpret_cast<char16_t*>(&sharedEmptyBuffer);
    length = 0;
    if (!s || s->length() == 0) return;
    int32_t n = s->length();
    if (n >= INT32_MAX / 2) HXgc::GC::abortObjectTooLarge();
    auto* out = static_cast<char16_t*>(String::gcOf(s)->allocate(2 * uint32_t(n) + 2, 0));
    out[n] = 0;
    if (s->is8Bit()) {
        const uint8_t* in = s->text8();
        for (int32_t i = 0; i < n; ++i) out[i] = in[i];
    } else {
        std::memcpy(out, s->text16(), size_t(n) * 2);
    }
    units = out, length = n;
    String::keepAlive(s);
}

UTF16StringCopy::~UTF16StringCopy() {
    if (units && !isShared(units)) GC::collectorOf(units)->free(units);
    units = nullptr;
}

UTF8IndexedCopy::UTF8IndexedCopy(String* s) : UTF8StringCopy(s), allOneByte(s->length() == length) {}

int32_t UTF8IndexedCopy::byteOffsetOfIndex(int32_t index) {
    if (index < 1 || index >= length || allOneByte) return index;
    if (index < cachedIndex) cachedIndex = 0, cachedByteOffset = 0;
    int32_t offset = cachedByteOffset;
    for (int32_t k = cachedIndex; k < index && offset < length; ++k) {
        offset += sequenceLength(bytes[offset]);
        if (offset > length) offset = length;
    }
    cachedIndex = index, cachedByteOffset = offset;
    return offset;
}

int32_t UTF8IndexedCopy::indexOfByteOffset(int32_t offset) {
    if (offset <= 0 || allOneByte) return offset;
    if (offset < cachedByteOffset) cachedIndex = 0, cachedByteOffset = 0;
    int32_t position = cachedByteOffset, count = 0;
    while (position < offset && position < length) {
        position += sequenceLength(bytes[position]);
        ++count;
    }
    cachedIndex += count;
    cachedByteOffset = offset;
    return cachedIndex;
}

} // namespace qvmplus
