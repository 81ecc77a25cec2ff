#include "host/corefoundation/HostCFNumberFormatter.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>

#include <map>
#include <memory>

#include "host/corefoundation/HostCFLocale.h"

namespace hostcf {

namespace {

icu::DecimalFormat* decimalOf(void* p) {
    return static_cast<icu::DecimalFormat*>(p);
}

// The formats opened so far on this thread, by locale and style.
std::map<std::string, std::unique_ptr<icu::DecimalFormat>>& keptFormats() {
    thread_local std::map<std::string, std::unique_ptr<icu::DecimalFormat>> kept;
    return kept;
}

std::u16string textOf(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), size_t(s.length()));
}

icu::UnicodeString unicodeOf(const std::u16string& s) {
    return icu::UnicodeString(s.data(), int32_t(s.size()));
}

bool symbolOf(NumberFormatterTextProperty which, icu::DecimalFormatSymbols::ENumberFormatSymbol* out) {
    using S = icu::DecimalFormatSymbols;
    switch (which) {
    case kNumberFormatterDecimalSeparator:
        *out = S::kDecimalSeparatorSymbol;
        return true;
    case kNumberFormatterGroupingSeparator:
        *out = S::kGroupingSeparatorSymbol;
        return true;
    case kNumberFormatterCurrencyDecimalSeparator:
        *out = S::kMonetarySeparatorSymbol;
        return true;
    case kNumberFormatterCurrencyGroupingSeparator:
        *out = S::kMonetaryGroupingSeparatorSymbol;
        return true;
    case kNumberFormatterMinusSign:
        *out = S::kMinusSignSymbol;
        return true;
    case kNumberFormatterCurrencySymbol:
        *out = S::kCurrencySymbol;
        return true;
    case kNumberFormatterZeroSymbol:
        *out = S::kZeroDigitSymbol;
        return true;
    default:
        return false;
    }
}

} // namespace

NumberFormatter* NumberFormatter::create(const PlatformLocale* locale, NumberFormatterStyle style) {
    const std::string id = locale ? locale->identifier() : std::string();
    const std::string key = id + "|" + std::to_string(style);
    auto& kept = keptFormats();
    auto it = kept.find(key);
    if (it == kept.end()) {
        UErrorCode error = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> opened(icu::NumberFormat::createInstance(
            icu::Locale(id.c_str()), style == kNumberFormatterCurrencyStyle ? UNUM_CURRENCY : UNUM_DECIMAL,
            error));
        auto* decimal = dynamic_cast<icu::DecimalFormat*>(opened.get());
        if (U_FAILURE(error) || !decimal) return nullptr;
        opened.release();
        it = kept.emplace(key, std::unique_ptr<icu::DecimalFormat>(decimal)).first;
    }
    icu::DecimalFormat* copy = it->second->clone();
    return copy ? new NumberFormatter(copy) : nullptr;
}

void NumberFormatter::release(NumberFormatter* formatter) {
    delete formatter;
}

NumberFormatter::~NumberFormatter() {
    delete decimalOf(format_);
}

bool NumberFormatter::copyText(NumberFormatterTextProperty which, std::u16string* out) const {
    icu::DecimalFormat* f = decimalOf(format_);
    icu::UnicodeString text;
    icu::DecimalFormatSymbols::ENumberFormatSymbol symbol;
    switch (which) {
    case kNumberFormatterCurrencyCode: {
        const char16_t* code = f->getCurrency();
        if (!code || !*code) return false;
        *out = code;
        return true;
    }
    case kNumberFormatterPositivePrefix:
        f->getPositivePrefix(text);
        break;
    case kNumberFormatterPositiveSuffix:
        f->getPositiveSuffix(text);
        break;
    case kNumberFormatterNegativePrefix:
        f->getNegativePrefix(text);
        break;
    case kNumberFormatterNegativeSuffix:
        f->getNegativeSuffix(text);
        break;
    default: {
        if (!symbolOf(which, &symbol)) return false;
        const icu::DecimalFormatSymbols* symbols = f->getDecimalFormatSymbols();
        if (!symbols) return false;
        text = symbols->getSymbol(symbol);
        break;
    }
    }
    *out = textOf(text);
    return true;
}

bool NumberFormatter::setText(NumberFormatterTextProperty which, const std::u16string& value) {
    icu::DecimalFormat* f = decimalOf(format_);
    switch (which) {
    case kNumberFormatterPositivePrefix:
        f->setPositivePrefix(unicodeOf(value));
        return true;
    case kNumberFormatterPositiveSuffix:
        f->setPositiveSuffix(unicodeOf(value));
        return true;
    case kNumberFormatterNegativePrefix:
        f->setNegativePrefix(unicodeOf(value));
        return true;
    case kNumberFormatterNegativeSuffix:
        f->setNegativeSuffix(unicodeOf(value));
        return true;
    case kNumberFormatterCurrencyCode: {
        if (value.size() != 3) return false;
        UErrorCode error = U_ZERO_ERROR;
        f->setCurrency(value.c_str(), error);
        return U_SUCCESS(error);
    }
    default: {
        icu::DecimalFormatSymbols::ENumberFormatSymbol symbol;
        const icu::DecimalFormatSymbols* current = f->getDecimalFormatSymbols();
        if (!symbolOf(which, &symbol) || !current) return false;
        icu::DecimalFormatSymbols symbols(*current);
        symbols.setSymbol(symbol, unicodeOf(value), true);
        f->setDecimalFormatSymbols(symbols);
        return true;
    }
    }
}

bool NumberFormatter::copyNumber(NumberFormatterNumberProperty which, int32_t* out) const {
    icu::DecimalFormat* f = decimalOf(format_);
    switch (which) {
    case kNumberFormatterMaxFractionDigits:
        *out = f->getMaximumFractionDigits();
        return true;
    case kNumberFormatterMinFractionDigits:
        *out = f->getMinimumFractionDigits();
        return true;
    case kNumberFormatterMinIntegerDigits:
        *out = f->getMinimumIntegerDigits();
        return true;
    case kNumberFormatterUseGroupingSeparator:
        *out = f->isGroupingUsed() ? 1 : 0;
        return true;
    case kNumberFormatterGroupingSize:
        *out = f->getGroupingSize() < 0 ? 0 : f->getGroupingSize();
        return true;
    case kNumberFormatterSecondaryGroupingSize:
        *out = f->getSecondaryGroupingSize() < 0 ? 0 : f->getSecondaryGroupingSize();
        return true;
    case kNumberFormatterRoundingIncrement:
        *out = int32_t(f->getRoundingIncrement());
        return true;
    }
    return false;
}

bool NumberFormatter::setNumber(NumberFormatterNumberProperty which, int32_t value) {
    icu::DecimalFormat* f = decimalOf(format_);
    switch (which) {
    case kNumberFormatterMaxFractionDigits:
        f->setMaximumFractionDigits(value);
        return true;
    case kNumberFormatterMinFractionDigits:
        f->setMinimumFractionDigits(value);
        return true;
    case kNumberFormatterMinIntegerDigits:
        f->setMinimumIntegerDigits(value);
        return true;
    case kNumberFormatterUseGroupingSeparator:
        f->setGroupingUsed(value != 0);
        return true;
    case kNumberFormatterGroupingSize:
        f->setGroupingSize(value);
        return true;
    case kNumberFormatterSecondaryGroupingSize:
        f->setSecondaryGroupingSize(value);
        return true;
    case kNumberFormatterRoundingIncrement:
        f->setRoundingIncrement(double(value));
        return true;
    }
    return false;
}

std::u16string NumberFormatter::stringWithDouble(double value) const {
    icu::UnicodeString out;
    decimalOf(format_)->format(value, out);
    return textOf(out);
}

std::u16string NumberFormatter::stringWithInt64(int64_t value) const {
    icu::UnicodeString out;
    decimalOf(format_)->format(value, out);
    return textOf(out);
}

} // namespace hostcf
