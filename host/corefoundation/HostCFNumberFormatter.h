// The foundation framework's number formatters, provided over ICU's decimal
// formats: a formatter of a locale in the decimal or the currency style,
// with the properties callers read and set (separators and symbols,
// affixes, digit counts, grouping) and the formatting of doubles and 64-bit
// integers. The stand-in keeps one ICU format per locale and style (per
// thread) and makes each formatter as a copy of it.
#pragma once

#include <cstdint>
#include <string>

namespace hostcf {

class PlatformLocale;

enum NumberFormatterStyle : int32_t {
    kNumberFormatterDecimalStyle = 1,
    kNumberFormatterCurrencyStyle = 2,
};

enum NumberFormatterTextProperty : int32_t {
    kNumberFormatterDecimalSeparator,
    kNumberFormatterGroupingSeparator,
    kNumberFormatterCurrencyDecimalSeparator,
    kNumberFormatterCurrencyGroupingSeparator,
    kNumberFormatterMinusSign,
    kNumberFormatterCurrencyCode,
    kNumberFormatterCurrencySymbol,
    kNumberFormatterZeroSymbol,
    kNumberFormatterPositivePrefix,
    kNumberFormatterPositiveSuffix,
    kNumberFormatterNegativePrefix,
    kNumberFormatterNegativeSuffix,
};

enum NumberFormatterNumberProperty : int32_t {
    kNumberFormatterMaxFractionDigits,
    kNumberFormatterMinFractionDigits,
    kNumberFormatterMinIntegerDigits,
    kNumberFormatterUseGroupingSeparator,
    kNumberFormatterGroupingSize,
    kNumberFormatterSecondaryGroupingSize,
    kNumberFormatterRoundingIncrement,
};

class NumberFormatter {
public:
    // Null when ICU has no format for the locale (null: the root locale).
    static NumberFormatter* create(const PlatformLocale* locale, NumberFormatterStyle style);
    // Null is ignored.
    static void release(NumberFormatter* formatter);
    ~NumberFormatter();
    NumberFormatter(const NumberFormatter&) = delete;
    NumberFormatter& operator=(const NumberFormatter&) = delete;

    // False for a property the format does not have (no currency code).
    bool copyText(NumberFormatterTextProperty which, std::u16string* out) const;
    bool setText(NumberFormatterTextProperty which, const std::u16string& value);
    bool copyNumber(NumberFormatterNumberProperty which, int32_t* out) const;
    bool setNumber(NumberFormatterNumberProperty which, int32_t value);

    std::u16string stringWithDouble(double value) const;
    std::u16string stringWithInt64(int64_t value) const;

private:
    explicit NumberFormatter(void* format) : format_(format) {}
    void* format_; // icu::DecimalFormat
};

} // namespace hostcf
