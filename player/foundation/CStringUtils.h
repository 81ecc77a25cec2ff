// The functions every player module uses on NUL-terminated C strings: case
// folding through two XOR tables (only ASCII letters fold), case-insensitive
// comparison, prefix matching, searching, heap copies, decimal and
// hexadecimal conversions. Heap results come from HXgc::systemMalloc and
// are freed by the caller with HXgc::systemFree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvmplus {
class String;
}

namespace player {

// The fold tables: folding b is b ^ table[b]. The lower-case table has 0x20
// for 'A'-'Z', the upper-case table 0x20 for 'a'-'z', all else 0.
extern const uint8_t* const kLowerFoldTable;
extern const uint8_t* const kUpperFoldTable;
inline uint8_t foldLower(uint8_t b) {
    return b ^ kLowerFoldTable[b];
}
inline uint8_t foldUpper(uint8_t b) {
    return b ^ kUpperFoldTable[b];
}
// Heap text of `bytes` bytes from HXgc::systemMalloc, uninitialised.
char* newText(size_t bytes);

// The shared empty text: one NUL byte, never written and never freed. The
// lower-case fold table lies directly behind it.
char* sharedEmptyText();

// Both non-null: the difference of the first pair of lower-case-folded
// bytes that differ (as unsigned bytes), 0 when equal.
int compareNoCase(const char* a, const char* b);
// The same over at most n bytes; n = 0 gives 0.
int compareNoCaseN(const char* a, const char* b, int n);
// Both non-null and compareNoCase is 0.
bool equalsNoCase(const char* a, const char* b);
// False when either is null; mode 1 compares exactly, others without case.
bool stringsEqualMode(const char* a, const char* b, int mode);

// When prefix begins text: the position in text just behind it, else null.
// An empty prefix gives text; a null argument gives null.
const char* matchPrefix(const char* text, const char* prefix);
// The same with 'a'-'z' folded to upper case on both sides.
const char* matchPrefixNoCase(const char* text, const char* prefix);
// UTF-16 text against an 8-bit prefix, unit by byte.
const char16_t* matchPrefix16(const char16_t* text, const char* prefix);
const char16_t* matchPrefixNoCase16(const char16_t* text, const char* prefix);

// First occurrence of c in s or null; the NUL is never found. Null s: null.
const char* findChar(const char* s, int c);
// Its index, or -1.
int indexOfChar(const char* s, int c);
// Last occurrence; null for an empty or null s.
const char* findLastChar(const char* s, int c);
// First occurrence of needle; a null or empty needle gives hay.
const char* findSubstring(const char* hay, const char* needle);

// Heap copies; null in gives null.
char* heapStrDup(const char* s);
// n bytes of s and a NUL.
char* heapStrNDup(const char* s, int n);
// Null when either is null.
char* heapStrConcat(const char* a, const char* b);
// The VM string as heap UTF-8 (an empty text for null).
char* scriptStringToHeapUtf8(qvmplus::String* s);

// An optional '-' then decimal digits up to the first non-digit; no white
// space or '+'; overflow wraps. Null gives 0.
int parseDecimalInt(const char* s);
int parseDecimalInt16(const char16_t* s);

// The upper-case hexadecimal digit of v & 15.
char hexDigitUpper(int v);
// Appends text to out with every byte that plain does not keep written as
// %XX (upper-case digits).
void appendPercentEscaped(std::string& out, std::string_view text, bool (*plain)(unsigned char));
// 0-15 for '0'-'9', 'A'-'F', 'a'-'f', else -1.
int hexDigitValue(int c);
bool isHexDigit(int c);
// 0 when hi is not a hexadecimal digit, 1 when lo is not, else stores the
// byte in out and returns 2.
int parseHexByte(int hi, int lo, uint8_t* out);

} // namespace player
