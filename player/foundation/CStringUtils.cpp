#include "player/foundation/CStringUtils.h"

#include <cstring>

#include "gc/SystemAlloc.h"
#include "host/foundation/FileURL.h"
#include "vm/core/UTF8StringCopy.h"

namespace player {

namespace {

// The shared empty text's NUL, then the lower-case table, then the
// upper-case table.
struct FoldStorage {
    uint8_t bytes[1 + 256 + 256];
};

constexpr FoldStorage makeFoldStorage() {
    FoldStorage s{};
    for (int b = 'A'; b <= 'Z'; ++b) s.bytes[1 + b] = 0x20;
    for (int b = 'a'; b <= 'z'; ++b) s.bytes[1 + 256 + b] = 0x20;
    return s;
}

// Not const: the shared empty text is handed out as char*, though nothing
// ever writes it.
FoldStorage gFoldStorage = makeFoldStorage();

} // namespace

char* newText(size_t bytes) {
    return static_cast<char*>(HXgc::systemMalloc(bytes));
}

const uint8_t* const kLowerFoldTable = gFoldStorage.bytes + 1;
const uint8_t* const kUpperFoldTable = gFoldStorage.bytes + 1 + 256;

char* sharedEmptyText() {
    return reinterpret_cast<char*>(gFoldStorage.bytes);
}

int compareNoCase(const char* a, const char* b) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* q = reinterpret_cast<const uint8_t*>(b);
    for (;; ++p, ++q) {
        int d = int(foldLower(*p)) - int(foldLower(*q));
        if (d != 0 || *p == 0) return d;
    }
}

int compareNoCaseN(const char* a, const char* b, int n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* q = reinterpret_cast<const uint8_t*>(b);
    for (int i = 0; i < n; ++i) {
        int d = int(foldLower(p[i])) - int(foldLower(q[i]));
        if (d != 0 || p[i] == 0) return d;
    }
    return 0;
}

bool equalsNoCase(const char* a, const char* b) {
    return a && b && compareNoCase(a, b) == 0;
}

bool stringsEqualMode(const char* a, const char* b, int mode) {
    if (!a || !b) return false;
    return mode == 1 ? std::strcmp(a, b) == 0 : compareNoCase(a, b) == 0;
}

const char* matchPrefix(const char* text, const char* prefix) {
    if (!text || !prefix) return nullptr;
    size_t n = std::strlen(prefix);
    return std::strncmp(text, prefix, n) == 0 ? text + n : nullptr;
}

const char* matchPrefixNoCase(const char* text, const char* prefix) {
    if (!text || !prefix) return nullptr;
    for (; *prefix; ++text, ++prefix)
        if (foldUpper(uint8_t(*text)) != foldUpper(uint8_t(*prefix))) return nullptr;
    return text;
}

const char16_t* matchPrefix16(const char16_t* text, const char* prefix) {
    if (!text || !prefix) return nullptr;
    for (; *prefix; ++text, ++prefix)
        if (*text != char16_t(uint8_t(*prefix))) return nullptr;
    return text;
}

const char16_t* matchPrefixNoCase16(const char16_t* text, const char* prefix) {
    if (!text || !prefix) return nullptr;
    for (; *prefix; ++text, ++prefix) {
        char16_t u = *text;
        char16_t folded = u < 0x100 ? foldUpper(uint8_t(u)) : u;
        if (folded != foldUpper(uint8_t(*prefix))) return nullptr;
    }
    return text;
}

const char* findChar(const char* s, int c) {
    if (!s || c == 0) return nullptr;
    return std::strchr(s, c);
}

int indexOfChar(const char* s, int c) {
    const char* found = findChar(s, c);
    return found ? int(found - s) : -1;
}

const char* findLastChar(const char* s, int c) {
    if (!s || !*s || c == 0) return nullptr;
    return std::strrchr(s, c);
}

const char* findSubstring(const char* hay, const char* needle) {
    if (!hay) return nullptr;
    if (!needle || !*needle) return hay;
    return std::strstr(hay, needle);
}

char* heapStrDup(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s);
    char* copy = newText(n + 1);
    std::memcpy(copy, s, n + 1);
    return copy;
}

char* heapStrNDup(const char* s, int n) {
    if (!s) return nullptr;
    if (n < 0) n = 0;
    char* copy = newText(size_t(n) + 1);
    std::memcpy(copy, s, size_t(n));
    copy[n] = 0;
    return copy;
}

char* heapStrConcat(const char* a, const char* b) {
    if (!a || !b) return nullptr;
    size_t na = std::strlen(a), nb = std::strlen(b);
    char* joined = newText(na + nb + 1);
    std::memcpy(joined, a, na);
    std::memcpy(joined + na, b, nb + 1);
    return joined;
}

char* scriptStringToHeapUtf8(qvmplus::String* s) {
    qvmplus::UTF8StringCopy copy(s);
    return heapStrNDup(copy.c_str(), copy.length);
}

template <typename Unit>
static int parseDecimal(const Unit* s) {
    if (!s) return 0;
    bool negative = *s == '-';
    if (negative) ++s;
    uint32_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) value = value * 10 + uint32_t(*s - '0');
    return int(negative ? 0u - value : value);
}

int parseDecimalInt(const char* s) {
    return parseDecimal(s);
}

int parseDecimalInt16(const char16_t* s) {
    return parseDecimal(s);
}

char hexDigitUpper(int v) {
    return "0123456789ABCDEF"[v & 15];
}

void appendPercentEscaped(std::string& out, std::string_view text, bool (*plain)(unsigned char)) {
    for (unsigned char c : text) {
        if (plain(c))
            out += char(c);
        else
            hostfoundation::appendPercentEscaped(&out, c);
    }
}

int hexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isHexDigit(int c) {
    return hexDigitValue(c) >= 0;
}

int parseHexByte(int hi, int lo, uint8_t* out) {
    int h = hexDigitValue(hi);
    if (h < 0) return 0;
    int l = hexDigitValue(lo);
    if (l < 0) return 1;
    *out = uint8_t(h << 4 | l);
    return 2;
}

} // namespace player
