// The legacy machine's number and integer texts: the number formatter
// (15 significant digits, exponent outside 1e-5 .. 1e15), integer texts in
// radixes 2 to 36, the integer and number parsers, the power-of-ten
// scaling they are built on, and the unsigned 32-bit conversion. Doubles
// become integers only after a range test: NaN, infinities and values out
// of range follow the legacy 32-bit rule (0 for NaN and infinities,
// truncation towards zero, modulo 2^32).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace player {

// x times 10 to the n, by squaring 10 step by step.
double powerOfTen(double x, int32_t n);
std::string numberToText(double x);
// The same text as UTF-16 into buffer (at least kNumberTextCapacity
// units, not terminated); the number of units.
constexpr int32_t kNumberTextCapacity = 32;
int32_t numberToText16(double x, char16_t* buffer);
// Nothing for a radix outside 2..36.
std::optional<std::string> intToText(int32_t value, int32_t radix);
// Into a buffer of at least 34 units (terminated); false for a bad radix.
bool intToText16(int32_t value, char16_t* buffer, int32_t radix);
// Blanks, a sign and digits of the radix; whole: nothing may follow. The
// value accumulates modulo 2^32.
bool parseIntText(const char* text, int32_t* out, int32_t radix, bool whole);
bool parseIntText16(const char16_t* text, int32_t length, int32_t* out, int32_t radix, bool whole);
// Blanks, a sign, digits with an optional fraction and exponent, summed
// digit by digit with powerOfTen.
bool parseNumberText(const char* text, double* out, bool whole);
bool parseNumberText16(const char16_t* text, int32_t length, double* out, bool whole);
uint32_t atomToUint32(double x);
// The legacy 32-bit rule for any double.
int32_t doubleToInt32(double x);

} // namespace player
