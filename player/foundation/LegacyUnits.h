// The conversions between native code-page bytes and the 16-bit units the
// legacy machine keeps them in: on a system whose code page is double-byte,
// a lead byte and the byte after it make one unit (lead << 8 | trail),
// every other byte is one unit. Results are new NUL-terminated blocks of
// the system allocator.
#pragma once

namespace player {

// length bytes of text from offset; a lead byte at the very end is dropped.
char16_t* bytesToLegacyUnits(const char* text, int offset, int length);
// count units from offset; a unit of 256 or more gives two bytes (high,
// then low), any other unit one.
char* legacyUnitsToBytes(const char16_t* units, int offset, int count);

} // namespace player
