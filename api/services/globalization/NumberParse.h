// Reading numbers and amounts back by a number-format handle's separators,
// negative layouts, national digits and currency texts. The parser is the
// layer's own: it folds look-alike characters, reads the digits of 31
// digit sets and recognises the handle's layouts. The text is the user's:
// every read is bounded by the text's length, and a parse runs in time
// linear in it.
#pragma once

#include <cstdint>
#include <string>

namespace globalization {

struct NumberFormatHandle;

enum ParseMode : int32_t { kParseNumberMode = 0, kParseMode = 1, kParseCurrencyNumberMode = 2 };

// A character folded for comparison: look-alike spaces, minus and plus
// signs to ASCII, the digits of every digit set to ASCII digits.
int32_t foldForMatch(int32_t c);

// The number at or after *start within the first *length units (-1: up to
// the NUL). On success *start is where it begins (its sign, and in mode 0
// its leading white space, included) and *length the position after it.
double parseNumberText(NumberFormatHandle* handle, const char16_t* text, int32_t* start, int32_t* length,
                       int32_t mode, int32_t* status);

// The layout template of an affix text ("-$", "$ ", "(", ...) and the start
// and end of its currency run (-1 when it has none).
std::u16string affixTemplate(const std::u16string& negativeSymbol, const char16_t* text, int32_t length,
                             int32_t* runStart, int32_t* runEnd);

// An amount: its value, and its currency text in *currency.
double parseCurrencyText(NumberFormatHandle* handle, const char16_t* text, int32_t count,
                         std::u16string* currency, int32_t* status);

} // namespace globalization
