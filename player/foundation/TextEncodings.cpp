#include "player/foundation/TextEncodings.h"

#include <cstring>
#include <string>

#include "gc/SystemAlloc.h"
#include "host/corefoundation/HostCFString.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/CharacterSetHandler.h"
#include "player/foundation/ContentVersions.h"

namespace player {

namespace {

// Values subtracted after accumulating a sequence of 1 to 6 bytes at six
// bits per byte, lead marks included.
constexpr uint32_t kSequenceOffsets[7] = {0, 0, 0x3080, 0xE2080, 0x3C82080, 0xFA082080, 0x82082080};

// Windows-1252 bytes 0x80-0x9F as Unicode; the five bytes the code page
// leaves undefined are the C1 controls of the same value.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The same as UTF-8 sequences.
struct HighEntry {
    uint8_t length;
    uint8_t bytes[3];
};

constexpr HighEntry encodeHigh(char16_t c) {
    if (c < 0x800) return {2, {uint8_t(0xC0 | c >> 6), uint8_t(0x80 | (c & 0x3F)), 0}};
    return {3, {uint8_t(0xE0 | c >> 12), uint8_t(0x80 | (c >> 6 & 0x3F)), uint8_t(0x80 | (c & 0x3F))}};
}

struct HighTable {
    HighEntry entries[32];
};

constexpr HighTable makeHighTable() {
    HighTable t{};
    for (int i = 0; i < 32; ++i) t.entries[i] = encodeHigh(kWindows1252High[i]);
    return t;
}

constexpr HighTable kHighTable = makeHighTable();

char* emptyText() {
    char* text = newText(1);
    text[0] = 0;
    return text;
}

char16_t* newUnits(size_t count) {
    if (count > size_t(1) << 31) count = size_t(1) << 31; // the allocator's too-large abort takes it
    return static_cast<char16_t*>(HXgc::systemMalloc(count * sizeof(char16_t)));
}

char16_t* emptyUnits() {
    char16_t* units = newUnits(1);
    units[0] = 0;
    return units;
}

char16_t swapUnit(char16_t u) {
    return char16_t(u << 8 | u >> 8);
}

// Units of an unaligned UTF-16 text up to its NUL unit, swapped when asked.
std::u16string readUnits(const void* text, bool swap) {
    const uint8_t* p = static_cast<const uint8_t*>(text);
    std::u16string units;
    for (;; p += 2) {
        char16_t u;
        std::memcpy(&u, p, 2);
        if (u == 0) break;
        units.push_back(swap ? swapUnit(u) : u);
    }
    return units;
}

size_t unitLength(const char16_t* units) {
    size_t n = 0;
    while (units[n]) ++n;
    return n;
}

char* textFromBytes(const std::string& bytes) {
    char* text = newText(bytes.size() + 1);
    std::memcpy(text, bytes.data(), bytes.size());
    text[bytes.size()] = 0;
    return text;
}

char16_t* unitsFromPlatformString(const hostcf::PlatformString* string, size_t maxUnits, int* count) {
    size_t n = string->length() < maxUnits ? string->length() : maxUnits;
    char16_t* units = newUnits(n + 1);
    std::memcpy(units, string->characters(), n * sizeof(char16_t));
    units[n] = 0;
    if (count) *count = int(n);
    return units;
}

// The built-in Windows-1252 reading of encoding 3.
char* windows1252ToUtf8(const char* text) {
    size_t n = std::strlen(text);
    char* out = newText(n * 3 + 1);
    char* w = out;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
        uint8_t b = *p;
        if (b < 0x80) {
            *w++ = char(b);
        } else if (b < 0xA0) {
            const HighEntry& e = kHighTable.entries[b - 0x80];
            for (int i = 0; i < e.length; ++i) *w++ = char(e.bytes[i]);
        } else {
            *w++ = char(0xC0 | b >> 6);
            *w++ = char(0x80 | (b & 0x3F));
        }
    }
    *w = 0;
    return out;
}

// Whether text begins with the entry's bytes; a text that ends sooner does
// not (table bytes are never NUL, so the comparison stops at the end).
bool matchesBytes(const HighEntry& e, const uint8_t* text) {
    for (int i = 0; i < e.length; ++i)
        if (text[i] != e.bytes[i]) return false;
    return true;
}

// The built-in Latin mapping of UTF-8 to single bytes.
char* utf8ToLatinMapping(const char* text) {
    char* out = newText(std::strlen(text) + 1);
    char* w = out;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        uint8_t lead = *p;
        if (lead < 0xC1) {
            *w++ = char(lead);
            ++p;
        } else if (lead <= 0xC3) {
            // A lead byte at the very end has no next byte to combine with.
            if (!p[1]) {
                *w++ = '?';
                break;
            }
            *w++ = char((p[1] & 0x3F) | uint8_t(lead << 6));
            p += 2;
        } else {
            int length = utf8SequenceLength(lead);
            int index = -1;
            for (int i = 0; i < 32 && index < 0; ++i) {
                const HighEntry& e = kHighTable.entries[i];
                if (e.length == length && matchesBytes(e, p)) index = i;
            }
            *w++ = index >= 0 ? char(0x80 + index) : '?';
            // Never past the terminator, however long the lead byte says
            // the sequence is.
            for (int i = 0; i < length && *p; ++i) ++p;
        }
    }
    *w = 0;
    return out;
}

} // namespace

int utf8SequenceLength(uint8_t lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    if (lead < 0xFC) return 5;
    return 6;
}

int detectEncodingFromBom(const char* text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    if (!p || !p[0]) return kEncodingNativeCodePage;
    if (p[0] == 0xFE && p[1] == 0xFF) return kEncodingUtf16BigEndian;
    if (p[0] == 0xFF && p[1] == 0xFE) return kEncodingUtf16LittleEndian;
    if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return kEncodingUtf8;
    return kEncodingNativeCodePage;
}

char* convertToUtf8(const void* text, int encoding, int flag) {
    if (!text) return emptyText();
    switch (encoding) {
    case kEncodingUtf8:
        return heapStrDup(static_cast<const char*>(text));
    case kEncodingUtf16BigEndian:
    case kEncodingUtf16LittleEndian: {
        std::u16string units = readUnits(text, encoding == kEncodingUtf16BigEndian);
        if (units.empty()) return emptyText();
        char* utf8 = utf16ToUtf8Heap(units.c_str(), 0);
        return utf8 ? utf8 : emptyText();
    }
    case kEncodingWindows1252:
    case kEncodingMacRoman:
    case kEncodingWindowsLatin1:
    case kEncodingNativeCodePage:
        return codePageTextToUtf8(static_cast<const char*>(text), encoding, flag);
    default:
        return emptyText();
    }
}

bool isAsciiText(const char* text) {
    if (!text) return true;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
        if (*p & 0x80) return false;
    return true;
}

char* utf8ToNativeCodePage(const char* text, int flag) {
    if (!text || !*text) return emptyText();
    if (isAsciiText(text)) return heapStrDup(text);
    return utf8ToCodePage(text, kEncodingNativeCodePage, flag);
}

char* textToUtf8ForVersion(const char* text, int version, int encoding, int flag) {
    if (!text) return nullptr;
    if (version < contentversion::kUnicodeText) return heapStrDup(text);
    return convertToUtf8(text, encoding, flag);
}

char* textToNativeForVersion(const char* text, int version, int flag) {
    if (!text) return nullptr;
    if (version >= contentversion::kUnicodeText) return heapStrDup(text);
    return utf8ToNativeCodePage(text, flag);
}

char* importLegacyText(const char* text, int version, int flag) {
    if (!text) return emptyText();
    if (isAsciiText(text)) return heapStrDup(text);
    if (version < contentversion::kUnicodeText || flag == 1)
        return textToUtf8ForVersion(text, version, kEncodingNativeCodePage, 1);
    return textToNativeForVersion(text, version, 1);
}

int utf8ToUtf16(const char* text, int len, char16_t* out, int outCap) {
    if (!text || len <= 0) return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* end = p + len;
    int count = 0;
    while (p < end) {
        int length = utf8SequenceLength(*p);
        if (length > end - p) {
            if (!out) return 0;
            if (outCap >= 2 && count < outCap) {
                out[count] = 0;
                return count + 1;
            }
            if (outCap > 0) out[0] = 0;
            return 0;
        }
        uint32_t value = 0;
        for (int i = 0; i < length; ++i) value = (value << 6) + p[i];
        value -= kSequenceOffsets[length];
        p += length;
        char16_t units[2];
        int n = 1;
        if (value <= 0xFFFF) {
            units[0] = value >= 0xD800 && value <= 0xDFFF ? 0xFFFD : char16_t(value);
        } else if (value <= 0x10FFFF) {
            value -= 0x10000;
            units[0] = char16_t(0xD800 | value >> 10);
            units[1] = char16_t(0xDC00 | (value & 0x3FF));
            n = 2;
        } else {
            units[0] = 0xFFFD;
        }
        if (out) {
            if (n > outCap - count) {
                if (outCap > 0) out[0] = 0;
                return 0;
            }
            for (int i = 0; i < n; ++i) out[count + i] = units[i];
        }
        count += n;
    }
    return count;
}

int encodeCodePointUtf8(char16_t unit, char16_t next, char* out, const char* end) {
    uint32_t c = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (next >= 0xDC00 && next <= 0xDFFF)
            c = 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(next) - 0xDC00);
        else
            c = 0xFFFD;
    }
    uint8_t bytes[4];
    int n;
    if (c < 0x80) {
        bytes[0] = uint8_t(c);
        n = 1;
    } else if (c < 0x800) {
        bytes[0] = uint8_t(0xC0 | c >> 6);
        bytes[1] = uint8_t(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        bytes[0] = uint8_t(0xE0 | c >> 12);
        bytes[1] = uint8_t(0x80 | (c >> 6 & 0x3F));
        bytes[2] = uint8_t(0x80 | (c & 0x3F));
        n = 3;
    } else {
        bytes[0] = uint8_t(0xF0 | c >> 18);
        bytes[1] = uint8_t(0x80 | (c >> 12 & 0x3F));
        bytes[2] = uint8_t(0x80 | (c >> 6 & 0x3F));
        bytes[3] = uint8_t(0x80 | (c & 0x3F));
        n = 4;
    }
    if (n > end - out) return 0;
    std::memcpy(out, bytes, size_t(n));
    return n;
}

int utf16ToUtf8(const char16_t* units, int count, char* out, int outLen) {
    if (!units || count <= 0) return 0;
    if (!out) {
        int64_t bytes = 0;
        for (int i = 0; i < count; ++i) bytes += units[i] < 0x80 ? 1 : units[i] < 0x800 ? 2 : 3;
        return bytes > INT32_MAX ? INT32_MAX : int(bytes);
    }
    int written = 0;
    for (int i = 0; i < count; ++i) {
        char16_t u = units[i];
        char16_t next = i + 1 < count ? units[i + 1] : 0;
        int n = encodeCodePointUtf8(u, next, out + written, out + (outLen > 0 ? outLen : 0));
        if (n == 0) {
            if (outLen > 0) out[0] = 0;
            return 0;
        }
        if (n == 4) ++i;
        written += n;
    }
    return written;
}

char16_t* utf8ToUtf16Heap(const char* text) {
    if (!text) return emptyUnits();
    size_t length = std::strlen(text);
    if (length >= size_t(INT32_MAX)) length = size_t(INT32_MAX) - 1;
    char16_t* units = newUnits(length + 1);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    size_t i = 0;
    while (i < length && p[i] < 0xC0) {
        units[i] = p[i];
        ++i;
    }
    size_t total = i;
    if (i < length) {
        int n = utf8ToUtf16(text + i, int(length - i), units + i, int(length + 1 - i));
        total += size_t(n);
        // A truncated last sequence leaves a NUL unit in the count.
        if (n > 0 && units[total - 1] == 0) --total;
    }
    if (total == 0 && length > 0) {
        HXgc::systemFree(units);
        return nullptr;
    }
    units[total] = 0;
    if (length + 1 - total > 128) {
        char16_t* exact = newUnits(total + 1);
        std::memcpy(exact, units, (total + 1) * sizeof(char16_t));
        HXgc::systemFree(units);
        units = exact;
    }
    return units;
}

char* utf16ToUtf8Heap(const char16_t* units, int swap) {
    if (!units || !units[0]) return emptyText();
    size_t count = unitLength(units);
    if (count > size_t(INT32_MAX) / 3) count = size_t(INT32_MAX) / 3;
    std::u16string swapped;
    if (swap == 1) {
        swapped.assign(units, count);
        for (char16_t& u : swapped) u = swapUnit(u);
        units = swapped.c_str();
    }
    int size = utf16ToUtf8(units, int(count), nullptr, 0);
    char* out = newText(size_t(size) + 1);
    int n = utf16ToUtf8(units, int(count), out, size);
    if (n == 0) {
        HXgc::systemFree(out);
        return nullptr;
    }
    out[n] = 0;
    return out;
}

char* codePageTextToUtf8(const char* text, int encoding, int flag) {
    if (!text || !*text) return emptyText();
    switch (encoding) {
    case kEncodingWindows1252:
        return windows1252ToUtf8(text);
    case kEncodingMacRoman:
    case kEncodingWindowsLatin1:
        return codePageToUtf8(text, encoding, 0);
    case kEncodingNativeCodePage:
        return codePageToUtf8(text, encoding, flag);
    default:
        return emptyText();
    }
}

char* codePageToUtf8(const char* text, int encoding, int flag) {
    if (!text || !*text) return emptyText();
    if (isAsciiText(text)) return heapStrDup(text);
    int count = 0;
    char16_t* units = codePageToUtf16(text, &count, encoding, flag);
    size_t size = size_t(count) * 3 + 2;
    char* out = newText(size);
    int n = utf16ToUtf8(units, count, out, int(size));
    out[n] = 0;
    HXgc::systemFree(units);
    return out;
}

char16_t* codePageToUtf16(const char* text, int* units, int encoding, int flag) {
    if (units) *units = 0;
    if (!text || !*text) return emptyUnits();
    bool latin1 = flag || encoding == kEncodingWindows1252 || encoding == kEncodingWindowsLatin1;
    hostcf::PlatformString* string = hostcf::PlatformString::createWithCString(
        text, latin1 ? hostcf::kStringEncodingWindowsLatin1 : hostcf::kStringEncodingMacRoman);
    if (!string) return emptyUnits();
    char16_t* result = unitsFromPlatformString(string, std::strlen(text), units);
    hostcf::PlatformString::release(string);
    return result;
}

char* utf8ToCodePage(const char* text, int encoding, int flag) {
    if (!text) return emptyText();
    if (flag == 0 && encoding != kEncodingWindows1252 && encoding != kEncodingWindowsLatin1) {
        char16_t* units = utf8ToUtf16Heap(text);
        if (!units) return emptyText();
        hostcf::PlatformString* string =
            hostcf::PlatformString::createWithCharacters(units, unitLength(units));
        HXgc::systemFree(units);
        std::string bytes;
        bool ok = string->getBytes(hostcf::kStringEncodingMacRoman, 0, &bytes);
        hostcf::PlatformString::release(string);
        // A text Mac Roman cannot hold is not handed out in part.
        if (!ok || bytes.size() > std::strlen(text)) return emptyText();
        return textFromBytes(bytes);
    }
    return utf8ToLatinMapping(text);
}

char* utf16ToWindowsCodePage(const char16_t* text, int codePage) {
    if (!text) return emptyText();
    size_t count = unitLength(text);
    if (codePage == kCodePageUtf16LittleEndian || codePage == kCodePageUtf16BigEndian) {
        char16_t* copy = newUnits(count + 1);
        for (size_t i = 0; i < count; ++i)
            copy[i] = codePage == kCodePageUtf16BigEndian ? swapUnit(text[i]) : text[i];
        copy[count] = 0;
        return reinterpret_cast<char*>(copy);
    }
    hostcf::StringEncoding encoding = hostcf::encodingForWindowsCodePage(uint32_t(codePage));
    if (encoding == hostcf::kStringEncodingInvalid) encoding = hostcf::kStringEncodingMacRoman;
    hostcf::PlatformString* string = hostcf::PlatformString::createWithCharacters(text, count);
    std::string bytes;
    bool ok = string->getBytes(encoding, '?', &bytes);
    hostcf::PlatformString::release(string);
    if (!ok) {
        char* utf8 = utf16ToUtf8Heap(text, 0);
        return utf8 ? utf8 : emptyText();
    }
    return textFromBytes(bytes);
}

bool utf16ToWindowsCodePageExact(const char16_t* units, size_t count, int codePage, std::string* out) {
    out->clear();
    hostcf::StringEncoding encoding = hostcf::encodingForWindowsCodePage(uint32_t(codePage));
    if (encoding == hostcf::kStringEncodingInvalid) encoding = hostcf::kStringEncodingMacRoman;
    hostcf::PlatformString* string = hostcf::PlatformString::createWithCharacters(units, count);
    bool ok = string->getBytes(encoding, 0, out);
    hostcf::PlatformString::release(string);
    if (!ok) out->clear();
    return ok;
}

char16_t* windowsCodePageToUtf16(const char* bytes, int codePage) {
    if (!bytes) return emptyUnits();
    if (codePage == kCodePageUtf16LittleEndian || codePage == kCodePageUtf16BigEndian) {
        std::u16string units = readUnits(bytes, codePage == kCodePageUtf16BigEndian);
        char16_t* copy = newUnits(units.size() + 1);
        std::memcpy(copy, units.c_str(), (units.size() + 1) * sizeof(char16_t));
        return copy;
    }
    hostcf::StringEncoding encoding = hostcf::encodingForWindowsCodePage(uint32_t(codePage));
    if (encoding == hostcf::kStringEncodingInvalid) encoding = hostcf::kStringEncodingMacRoman;
    hostcf::PlatformString* string = hostcf::PlatformString::createWithCString(bytes, encoding);
    if (!string) {
        char16_t* units = utf8ToUtf16Heap(bytes);
        return units ? units : emptyUnits();
    }
    char16_t* units = unitsFromPlatformString(string, string->length(), nullptr);
    hostcf::PlatformString::release(string);
    return units;
}

int systemCodePage() {
    int codePage = int(hostcf::windowsCodePageForEncoding(hostcf::systemEncoding()));
    return CharacterSetHandler::shared().nameForCodePage(codePage) ? codePage : kCodePageMacRoman;
}

int32_t encodingNumberForCodePage(uint32_t codePage) {
    switch (codePage) {
    case 932:
    case 10001:
        return 1;
    case 950:
    case 10002:
        return 2;
    case 949:
    case 10003:
        return 3;
    case 936:
    case 10008:
        return 25;
    default:
        return 0;
    }
}

int32_t systemEncodingNumber() {
    return encodingNumberForCodePage(hostcf::windowsCodePageForEncoding(hostcf::systemEncoding()));
}

bool isNonEmptyPlatformString(hostcf::PlatformString* string) {
    if (!string) return false;
    if (string->length() == 0) {
        hostcf::PlatformString::release(string);
        return false;
    }
    return true;
}

} // namespace player
