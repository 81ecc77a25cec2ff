// Conversion between UTF-16 code units and UTF-8 bytes over plain buffers,
// the single-sequence decoder and encoder, and the one-unit case mappings.
// These are what String and the text that crosses into native code stand on;
// none of them allocates.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvmplus {

// UTF-16 to UTF-8. With out null, the number of bytes needed. An unpaired
// surrogate becomes U+FFFD (EF BF BD), except a high surrogate that is the
// last unit: then the result is -1. -1 also when out has no room for the
// next character (the bytes written so far stay). No terminator is written.
int32_t utf16ToUtf8(const char16_t* units, int32_t count, uint8_t* out, int32_t capacity);

// UTF-8 to UTF-16. With out null, the number of units needed. A byte that
// starts no valid sequence (stray continuation, truncated, overlong, a lead
// 0xF8-0xFF when strict) is -1 when strict, else one unit of its Latin-1
// value. Three-byte surrogate code points are kept as they are; four-byte
// values above 0x10FFFF are folded into a pair by the masks.
int32_t utf8ToUtf16(const uint8_t* bytes, int32_t count, char16_t* out, int32_t capacity, bool strict);

// One sequence: its length (1 to 6, lengths 4 to 6 only with allowExtended)
// and value in out; 0 when the bytes start no valid sequence.
int32_t utf8DecodeOne(const uint8_t* bytes, int32_t count, uint32_t* out, bool allowExtended);

// Writes value in 1 to 6 bytes (out must have room for 6); 0 for a value
// with bit 31 set.
int32_t utf8EncodeOne(uint32_t value, uint8_t* out);

// The number of units before the first 0 unit.
int32_t utf16Length(const char16_t* units);

// The length of a C string; one that does not fit a signed 32-bit value is
// the too-large abort.
int32_t checkedStrlen(const char* text);

// One UTF-16 unit to one unit, by the VM's own tables (which differ from
// today's Unicode in places); surrogates are never mapped.
char16_t unicodeToUpper(char16_t c);
char16_t unicodeToLower(char16_t c);

} // namespace qvmplus
