// Numbers and amounts formatted by a locale, with every attribute of the
// output settable: the handle keeps what script set and pushes it, with the
// locale's own values for the rest, into one platform number formatter,
// which formats. Opened for the "numberformat" service.
#pragma once

#include <cstdint>
#include <string>

#include "api/services/globalization/LocaleMatching.h"

namespace hostcf {
class NumberFormatter;
}

namespace globalization {

enum NumberFormatKind : int32_t { kDecimalKind = 1, kCurrencyKind = 2 };

// The layouts of negative and positive numbers and amounts: "$" the
// currency text, "#" the number, "-" the negative symbol.
enum AffixKind : int32_t {
    kNegativeCurrencyLayout = 1,
    kPositiveCurrencyLayout = 2,
    kNegativeNumberLayout = 3
};
struct AffixPattern {
    const char* pattern;
    int32_t index;
    int32_t kind;
    uint32_t mask;
};
// By kind and index; a miss is the empty row (index -1, kind 0).
const AffixPattern& affixPatternAt(int32_t kind, int32_t index);
// The first row of exactly that template.
const AffixPattern& affixPatternOf(const std::u16string& pattern);

// Numeric attributes, by index.
enum NumberAttribute : int32_t {
    kFractionalDigits = 0,
    kUseGrouping = 1,
    kDigitsType = 2,
    kLeadingZero = 3,
    kTrailingZeros = 4,
    kNegativeNumberFormat = 5,
    kNegativeCurrencyFormat = 6,
    kPositiveCurrencyFormat = 7,
};
// Text attributes, by index.
enum TextAttribute : int32_t {
    kDecimalSeparator = 0,
    kGroupingSeparator = 1,
    kNegativeSymbol = 2,
    kCurrencyISOCode = 3,
    kCurrencySymbol = 4,
    kCurrencyDecimalSeparator = 5,
    kCurrencyGroupingSeparator = 6,
};

struct NumberFormatHandle {
    int32_t kind = kDecimalKind;
    uint32_t valueBits = 0; // 1 useGrouping, 2 leadingZero, 4 trailingZeros
    uint32_t setMask = 0;
    int32_t fractionalDigits = -1;
    int32_t digitsType = 0;
    int32_t negativeNumberFormat = -1, negativeCurrencyFormat = -1, positiveCurrencyFormat = -1;
    ServiceLocales locales;
    hostcf::NumberFormatter* platform = nullptr;
    int32_t currencyMode = 1; // 0 symbol, 1 ISO code
    std::u16string decimalSeparator, groupingSeparator, currencyDecimalSeparator, currencyGroupingSeparator,
        currencyISOCode, negativeSymbol, currencySymbol, groupingPattern;
};

NumberFormatHandle* openNumberFormat(int32_t kind, const LocaleRecord* requested, int32_t* status);
void closeNumberFormat(NumberFormatHandle* handle);

// Status 6 for a negative value or an index above 7, 5 for a value outside
// its range, 12 for a layout of the locales that keep their own.
void setNumberAttribute(NumberFormatHandle* handle, int32_t index, int32_t value, int32_t* status);
int32_t getNumberAttribute(NumberFormatHandle* handle, int32_t index, int32_t* status);
// Status 6 for a value that breaks its attribute's rule, or another index.
void setTextAttribute(NumberFormatHandle* handle, int32_t index, const std::u16string& value,
                      int32_t* status);
std::u16string getTextAttribute(NumberFormatHandle* handle, int32_t index, int32_t* status);
// Up to 9 units of digits 1-9 between ";", the last may be "*"; status 6
// for anything else.
void setGroupingPattern(NumberFormatHandle* handle, const std::u16string& pattern, int32_t* status);
std::u16string getGroupingPattern(NumberFormatHandle* handle, int32_t* status);

// The value formatted (as a 64-bit integer when integer is true), in the
// currency mode asked for, with the national digits substituted.
std::u16string formatNumberValue(NumberFormatHandle* handle, double value, bool integer, int32_t currencyMode,
                                 int32_t* status);

} // namespace globalization
