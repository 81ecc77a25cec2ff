// The player's text encodings: the encoding ids every conversion takes,
// byte-order-mark detection, the UTF-8/UTF-16 converters with their exact
// treatment of bad input, and the code-page conversions through the
// platform's string service. Every text handed out is a new block of the
// system allocator that the caller frees with HXgc::systemFree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hostcf {
class PlatformString;
}

namespace player {

// Encoding ids.
enum TextEncoding : int {
    kEncodingUtf8 = 0,
    kEncodingUtf16BigEndian = 1,    // units are byte-swapped before use
    kEncodingUtf16LittleEndian = 2, // the machine's own order
    kEncodingWindows1252 = 3,       // through the built-in table
    kEncodingMacRoman = 4,
    kEncodingWindowsLatin1 = 5,
    kEncodingNativeCodePage = 6, // Mac Roman, or Windows Latin 1 when the caller's flag is set
};

// Windows code pages with a meaning of their own in the conversions.
inline constexpr int kCodePageUtf16LittleEndian = 1200;
inline constexpr int kCodePageUtf16BigEndian = 1201;
inline constexpr int kCodePageMacRoman = 10000;

// Bytes in the UTF-8 sequence that begins with lead: 1 for 0x00-0xBF (a
// stray continuation byte counts alone), then 2 to 6.
int utf8SequenceLength(uint8_t lead);

// ---- Detection and dispatch

// 1 for FE FF, 2 for FF FE, 0 for EF BB BF, else (also null or empty) 6.
// The caller skips the mark itself.
int detectEncodingFromBom(const char* text);
// A new UTF-8 text from text in the given encoding; empty for null text,
// an empty text or an unknown encoding. UTF-16 texts end at their NUL unit.
char* convertToUtf8(const void* text, int encoding, int flag);
// True for null or when no byte has its top bit set.
bool isAsciiText(const char* text);
// Empty for null or empty, a copy for pure ASCII, else utf8ToCodePage
// (text, 6, flag).
char* utf8ToNativeCodePage(const char* text, int flag);

// The choices of the legacy machine by content version.
// Null stays null; below version 6 a plain copy, else convertToUtf8.
char* textToUtf8ForVersion(const char* text, int version, int encoding, int flag);
// Null stays null; above version 5 a plain copy, else utf8ToNativeCodePage.
char* textToNativeForVersion(const char* text, int version, int flag);
// Empty for null; a copy for pure ASCII; native text becomes UTF-8 below
// version 6 or with flag 1, else UTF-8 becomes native text.
char* importLegacyText(const char* text, int version, int flag);

// ---- UTF conversions

// Decodes len bytes of UTF-8. Without out: the units needed, or 0 when the
// last sequence runs past len. With out: the units written; a sequence that
// runs past the input stores a NUL unit and counts it; when the output is
// too small it is emptied (out[0] = 0) and the result is 0. No terminator
// is written. Surrogate code points and values above U+10FFFF become
// U+FFFD; continuation bytes are not checked.
int utf8ToUtf16(const char* text, int len, char16_t* out, int outCap);
// Encodes count units. Without out: an upper bound of the bytes needed.
// With out: the bytes written (no terminator), or 0 with out[0] = 0 when
// the next sequence does not fit. A high surrogate without its low one
// becomes U+FFFD; a lone low surrogate is encoded as it is.
int utf16ToUtf8(const char16_t* units, int count, char* out, int outLen);
// The bytes of one unit, or of the pair unit+next when they form one;
// 0 (nothing written) when they would pass end.
int encodeCodePointUtf8(char16_t unit, char16_t next, char* out, const char* end);
// A new NUL-terminated UTF-16 text; null for a non-empty text that decodes
// to nothing (a lone lead byte).
char16_t* utf8ToUtf16Heap(const char* text);
// A new UTF-8 text of the units up to their NUL, byte-swapped first when
// swap is 1; empty for null or empty input, null when nothing could be
// encoded.
char* utf16ToUtf8Heap(const char16_t* units, int swap);

// ---- Code pages through the platform string service

// Encoding 3 through the built-in Windows-1252 table; 4, 5 and 6 through
// codePageToUtf8 (the flag counts only for 6). Empty for null or empty.
char* codePageTextToUtf8(const char* text, int encoding, int flag);
// Empty for null or empty, a copy for pure ASCII, else through UTF-16.
char* codePageToUtf8(const char* text, int encoding, int flag);
// The text read as Windows Latin 1 (flag set, or encoding 3 or 5) or Mac
// Roman, as a new NUL-terminated UTF-16 array; *units gets its length.
// Null, empty or unconvertible text gives just the NUL and 0.
char16_t* codePageToUtf16(const char* text, int* units, int encoding, int flag);
// UTF-8 to the native code page: through the platform as Mac Roman (flag 0
// and an encoding other than 3 and 5; empty when the text has a character
// Mac Roman lacks), else the built-in Latin mapping ("?" for characters it
// lacks). Empty for null.
char* utf8ToCodePage(const char* text, int encoding, int flag);
// The text in a Windows code page ("?" for characters it lacks); Mac Roman
// for a code page the platform does not know; for 1200 and 1201 the units
// (swapped for 1201) with a NUL unit. The UTF-8 form when it fails.
char* utf16ToWindowsCodePage(const char16_t* text, int codePage);
// count units in a Windows code page without substitution (Mac Roman for a
// code page the platform does not know): false when a character has no form
// in it, and then out is empty.
bool utf16ToWindowsCodePageExact(const char16_t* units, size_t count, int codePage, std::string* out);
// Bytes of a Windows code page (up to their NUL; for 1200 and 1201 units up
// to their NUL unit) as new NUL-terminated UTF-16; Mac Roman for a code
// page the platform does not know; bytes it cannot decode are read as
// UTF-8 instead.
char16_t* windowsCodePageToUtf16(const char* bytes, int codePage);
// The Windows code page of the system encoding when the character-set table
// names it, else 10000.
int systemCodePage();
// The system encoding as the player numbers it for its double-byte tests:
// 1 Japanese, 2 traditional Chinese, 3 Korean, 25 simplified Chinese (the
// Windows code page or the Mac form of each), 0 for any single-byte one.
int32_t encodingNumberForCodePage(uint32_t codePage);
int32_t systemEncodingNumber();
// False for null or an empty string, which is released.
bool isNonEmptyPlatformString(hostcf::PlatformString* string);

} // namespace player
