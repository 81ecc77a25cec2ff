#include "api/services/globalization/NumberFormatHandle.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "api/services/globalization/GlobalizationStatus.h"
#include "host/corefoundation/HostCFNumberFormatter.h"

namespace globalization {

namespace {

constexpr AffixPattern kAffixPatterns[] = {
    {"($#)", 0, 1, 1},   {"-$#", 1, 1, 32},  {"$-#", 2, 1, 64},   {"$#-", 3, 1, 4},    {"(#$)", 4, 1, 2},
    {"-#$", 5, 1, 128},  {"#-$", 6, 1, 16},  {"#$-", 7, 1, 8},    {"-# $", 8, 1, 128}, {"-$ #", 9, 1, 32},
    {"# $-", 10, 1, 8},  {"$ #-", 11, 1, 4}, {"$ -#", 12, 1, 64}, {"#- $", 13, 1, 16}, {"($ #)", 14, 1, 1},
    {"(# $)", 15, 1, 2}, {"$#", 0, 2, 256},  {"#$", 1, 2, 512},   {"$ #", 2, 2, 256},  {"# $", 3, 2, 512},
    {"#", 0, 4, 768},    {"(#)", 0, 3, 3},   {"(# )", 0, 3, 3},   {"( #)", 0, 3, 3},   {"-#", 1, 3, 224},
    {"- #", 2, 3, 224},  {"#-", 3, 3, 28},   {"# -", 4, 3, 28},
};
constexpr AffixPattern kNoAffixPattern = {"", -1, 0, 0};

// The locales whose layouts cannot be set.
constexpr const char* kFixedLayoutLocales[] = {"or-IN", "en-IN", "ml-IN", "kn-IN", "ur-IN"};

enum SetBit : uint32_t {
    kSetFractionalDigits = 0x1,
    kSetUseGrouping = 0x2,
    kSetDigitsType = 0x4,
    kSetNegativeNumberFormat = 0x8,
    kSetDecimalSeparator = 0x10,
    kSetGroupingSeparator = 0x20,
    kSetCurrencySymbol = 0x40,
    kSetGroupingPattern = 0x80,
    kSetCurrencyDecimalSeparator = 0x100,
    kSetCurrencyGroupingSeparator = 0x200,
    kSetNegativeSymbol = 0x400,
    kSetNegativeCurrencyFormat = 0x800,
    kSetPositiveCurrencyFormat = 0x1000,
    kSetLeadingZero = 0x2000,
    kSetTrailingZeros = 0x4000,
    kSetCurrencyISOCode = 0x8000,
};

struct PlatformDeleter {
    void operator()(hostcf::NumberFormatter* f) const { hostcf::NumberFormatter::release(f); }
};
using Platform = std::unique_ptr<hostcf::NumberFormatter, PlatformDeleter>;

// A fresh platform formatter of the handle's locale and style, for the
// locale's own values.
Platform freshFormatter(const NumberFormatHandle* h, int32_t* status) {
    const hostcf::PlatformLocale* locale = h->locales.actual ? h->locales.actual->platformLocale : nullptr;
    Platform f(hostcf::NumberFormatter::create(locale, h->kind == kCurrencyKind
                                                           ? hostcf::kNumberFormatterCurrencyStyle
                                                           : hostcf::kNumberFormatterDecimalStyle));
    if (!f) *status = kPlatformAPIFailed;
    return f;
}

bool fixedLayoutLocale(const NumberFormatHandle* h) {
    if (!h->locales.actual) return false;
    for (const char* name : kFixedLayoutLocales)
        if (std::strcmp(h->locales.actual->name, name) == 0) return true;
    return false;
}

std::u16string defaultText(const NumberFormatHandle* h, hostcf::NumberFormatterTextProperty which,
                           int32_t* status) {
    Platform f = freshFormatter(h, status);
    if (!f) return {};
    std::u16string out;
    if (!f->copyText(which, &out)) {
        if (which == hostcf::kNumberFormatterCurrencyCode) return u"XXX";
        if (which == hostcf::kNumberFormatterCurrencySymbol) return u"\u00a4";
        *status = kPlatformAPIFailed;
    }
    return out;
}

int32_t defaultNumber(const NumberFormatHandle* h, hostcf::NumberFormatterNumberProperty which,
                      int32_t* status) {
    Platform f = freshFormatter(h, status);
    int32_t out = 0;
    if (f && !f->copyNumber(which, &out)) *status = kPlatformAPIFailed;
    return out;
}

int32_t firstCodePoint(const std::u16string& s) {
    if (s.empty()) return 0;
    if (s.size() > 1 && s[0] >= 0xD800 && s[0] < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000)
        return 0x10000 + ((int32_t(s[0]) - 0xD800) << 10) + (int32_t(s[1]) - 0xDC00);
    return s[0];
}

int32_t localeZeroDigit(const NumberFormatHandle* h, int32_t* status) {
    const std::u16string zero = defaultText(h, hostcf::kNumberFormatterZeroSymbol, status);
    if (!zero.empty()) return firstCodePoint(zero);
    Platform f = freshFormatter(h, status);
    return f ? firstCodePoint(f->stringWithInt64(0)) : u'0';
}

// The template of an affix pair: the currency text as "$", the minus sign
// as "-", any space as " "; bidirectional marks dropped.
std::u16string affixTemplate(const std::u16string& prefix, const std::u16string& suffix,
                             const std::u16string& minus, const std::u16string& currency) {
    auto part = [&](const std::u16string& text) {
        std::u16string out;
        for (size_t i = 0; i < text.size();) {
            if (!currency.empty() && text.compare(i, currency.size(), currency) == 0) {
                out += u'$';
                i += currency.size();
            } else if (!minus.empty() && text.compare(i, minus.size(), minus) == 0) {
                out += u'-';
                i += minus.size();
            } else {
                const char16_t c = text[i++];
                if (c == u' ' || c == 0xA0 || c == 0x202F)
                    out += u' ';
                else if (c == 0x200E || c == 0x200F || c == 0x061C)
                    continue;
                else
                    out += c;
            }
        }
        return out;
    };
    return part(prefix) + u'#' + part(suffix);
}

int32_t localeLayout(const NumberFormatHandle* h, int32_t index, int32_t* status) {
    Platform f = freshFormatter(h, status);
    if (!f) return 1;
    const bool positive = index == kPositiveCurrencyFormat;
    std::u16string prefix, suffix, minus, symbol;
    f->copyText(positive ? hostcf::kNumberFormatterPositivePrefix : hostcf::kNumberFormatterNegativePrefix,
                &prefix);
    f->copyText(positive ? hostcf::kNumberFormatterPositiveSuffix : hostcf::kNumberFormatterNegativeSuffix,
                &suffix);
    f->copyText(hostcf::kNumberFormatterMinusSign, &minus);
    f->copyText(hostcf::kNumberFormatterCurrencySymbol, &symbol);
    const int32_t kind = index == kNegativeNumberFormat     ? kNegativeNumberLayout
                         : index == kNegativeCurrencyFormat ? kNegativeCurrencyLayout
                                                            : kPositiveCurrencyLayout;
    const std::u16string key =
        affixTemplate(prefix, suffix, minus, index == kNegativeNumberFormat ? u"" : symbol);
    const AffixPattern& row = affixPatternOf(key); // the patterns differ across kinds
    if (row.kind == kind) return row.index;
    *status = kUnsupportedError;
    return 1;
}

const std::u16string& textOrDefault(const NumberFormatHandle* h, uint32_t bit, const std::u16string& value,
                                    hostcf::NumberFormatterTextProperty which, std::u16string* scratch,
                                    int32_t* status) {
    if (h->setMask & bit) return value;
    *scratch = defaultText(h, which, status);
    return *scratch;
}

// The currency text of a mode: the ISO code (mode 1) or the symbol.
const std::u16string& currencyText(const NumberFormatHandle* h, int32_t mode, std::u16string* scratch,
                                   int32_t* status) {
    return mode == 1 ? textOrDefault(h, kSetCurrencyISOCode, h->currencyISOCode,
                                     hostcf::kNumberFormatterCurrencyCode, scratch, status)
                     : textOrDefault(h, kSetCurrencySymbol, h->currencySymbol,
                                     hostcf::kNumberFormatterCurrencySymbol, scratch, status);
}

std::u16string groupingPatternOf(NumberFormatHandle* h, int32_t* status) {
    if (h->setMask & kSetGroupingPattern) return h->groupingPattern;
    const int32_t g = defaultNumber(h, hostcf::kNumberFormatterGroupingSize, status);
    const int32_t s = defaultNumber(h, hostcf::kNumberFormatterSecondaryGroupingSize, status);
    std::u16string out(1, char16_t(u'0' + g));
    if (s != 0 && s != g) out += std::u16string(u";") + char16_t(u'0' + s);
    out += u";*";
    return out;
}

bool applyLayout(NumberFormatHandle* h, int32_t kind, int32_t index, int32_t mode, int32_t* status) {
    const AffixPattern& row = affixPatternAt(kind, index);
    if (row.index < 0) return true;
    std::u16string scratch;
    const std::u16string minus = textOrDefault(h, kSetNegativeSymbol, h->negativeSymbol,
                                               hostcf::kNumberFormatterMinusSign, &scratch, status);
    std::u16string scratch2;
    const std::u16string currency = currencyText(h, mode, &scratch2, status);
    std::u16string prefix, suffix;
    bool afterNumber = false;
    for (const char* p = row.pattern; *p; ++p) {
        std::u16string& out = afterNumber ? suffix : prefix;
        switch (*p) {
        case '#':
            afterNumber = true;
            break;
        case '$':
            out += currency;
            break;
        case '-':
            out += minus;
            break;
        default:
            out += char16_t(*p);
            break;
        }
    }
    if (prefix.size() > 190) prefix.clear();
    if (suffix.size() > 190) suffix.clear();
    const bool positive = kind == kPositiveCurrencyLayout;
    h->platform->setText(
        positive ? hostcf::kNumberFormatterPositivePrefix : hostcf::kNumberFormatterNegativePrefix, prefix);
    h->platform->setText(
        positive ? hostcf::kNumberFormatterPositiveSuffix : hostcf::kNumberFormatterNegativeSuffix, suffix);
    return true;
}

bool applyCommon(NumberFormatHandle* h, int32_t* status) {
    hostcf::NumberFormatter* f = h->platform;
    const int32_t grouping = getNumberAttribute(h, kUseGrouping, status);
    f->setNumber(hostcf::kNumberFormatterUseGroupingSeparator, grouping);
    if (h->setMask & kSetNegativeSymbol) f->setText(hostcf::kNumberFormatterMinusSign, h->negativeSymbol);
    const int32_t digits = getNumberAttribute(h, kFractionalDigits, status);
    const bool leading = getNumberAttribute(h, kLeadingZero, status) != 0;
    const bool trailing = getNumberAttribute(h, kTrailingZeros, status) != 0;
    f->setNumber(hostcf::kNumberFormatterMaxFractionDigits, digits);
    f->setNumber(hostcf::kNumberFormatterMinIntegerDigits, leading ? 1 : 0);
    f->setNumber(hostcf::kNumberFormatterMinFractionDigits, trailing ? digits : 0);
    const std::u16string pattern = groupingPatternOf(h, status);
    if (!pattern.empty()) {
        f->setNumber(hostcf::kNumberFormatterGroupingSize, int32_t(pattern[0]) - u'0');
        int32_t secondary = 1024;
        if (pattern.size() >= 3)
            secondary = pattern[2] == u'*' ? int32_t(pattern[0]) - u'0' : int32_t(pattern[2]) - u'0';
        f->setNumber(hostcf::kNumberFormatterSecondaryGroupingSize, secondary);
    }
    return *status <= 0;
}

bool applyCurrency(NumberFormatHandle* h, int32_t mode, int32_t* status) {
    if (h->setMask & kSetNegativeCurrencyFormat)
        applyLayout(h, kNegativeCurrencyLayout, h->negativeCurrencyFormat, mode, status);
    if (h->setMask & kSetPositiveCurrencyFormat)
        applyLayout(h, kPositiveCurrencyLayout, h->positiveCurrencyFormat, mode, status);
    h->currencyMode = mode;
    std::u16string scratch;
    const std::u16string& symbol = currencyText(h, mode, &scratch, status);
    h->platform->setText(hostcf::kNumberFormatterCurrencySymbol, symbol);
    if (h->setMask & kSetCurrencyDecimalSeparator)
        h->platform->setText(hostcf::kNumberFormatterCurrencyDecimalSeparator, h->currencyDecimalSeparator);
    if (h->setMask & kSetCurrencyGroupingSeparator)
        h->platform->setText(hostcf::kNumberFormatterCurrencyGroupingSeparator, h->currencyGroupingSeparator);
    if (!applyCommon(h, status)) return false;
    h->platform->setNumber(hostcf::kNumberFormatterRoundingIncrement, 0);
    return *status <= 0;
}

// Pushes every attribute into the platform formatter; the status of the
// first failing step.
void applyAttributes(NumberFormatHandle* h, int32_t* status) {
    if (h->kind == kCurrencyKind) {
        applyCurrency(h, 1, status);
        return;
    }
    if (h->setMask & kSetNegativeNumberFormat)
        applyLayout(h, kNegativeNumberLayout, h->negativeNumberFormat, 1, status);
    if (h->setMask & kSetDecimalSeparator)
        h->platform->setText(hostcf::kNumberFormatterDecimalSeparator, h->decimalSeparator);
    if (h->setMask & kSetGroupingSeparator)
        h->platform->setText(hostcf::kNumberFormatterGroupingSeparator, h->groupingSeparator);
    applyCommon(h, status);
}

bool validScalar(int32_t v) {
    return v >= 0 && v <= 0x10FFF6 && !(v >= 0xD800 && v <= 0xDFFF) && v != 0xFFFE && v != 0xFFFF;
}

} // namespace

const AffixPattern& affixPatternAt(int32_t kind, int32_t index) {
    for (const AffixPattern& row : kAffixPatterns)
        if (row.kind == kind && row.index == index) return row;
    return kNoAffixPattern;
}

const AffixPattern& affixPatternOf(const std::u16string& pattern) {
    for (const AffixPattern& row : kAffixPatterns)
        if (std::u16string(row.pattern, row.pattern + std::strlen(row.pattern)) == pattern) return row;
    return kNoAffixPattern;
}

NumberFormatHandle* openNumberFormat(int32_t kind, const LocaleRecord* requested, int32_t* status) {
    if (kind != kDecimalKind && kind != kCurrencyKind) {
        *status = kIllegalArgumentError;
        return nullptr;
    }
    auto* h = new (std::nothrow) NumberFormatHandle;
    if (!h) {
        *status = kMemoryAllocationError;
        return nullptr;
    }
    h->kind = kind;
    if (!openServiceLocales(&h->locales, requested, "numberformat", status)) {
        delete h;
        return nullptr;
    }
    Platform f = freshFormatter(h, status);
    if (!f) {
        closeNumberFormat(h);
        return nullptr;
    }
    h->platform = f.release();
    if (kind == kCurrencyKind) h->platform->setNumber(hostcf::kNumberFormatterRoundingIncrement, 0);
    int32_t applied = 0;
    applyAttributes(h, &applied);
    if (applied > 0) {
        *status = applied;
        closeNumberFormat(h);
        return nullptr;
    }
    return h;
}

void closeNumberFormat(NumberFormatHandle* h) {
    if (!h) return;
    hostcf::NumberFormatter::release(h->platform);
    closeServiceLocales(&h->locales);
    delete h;
}

void setNumberAttribute(NumberFormatHandle* h, int32_t index, int32_t value, int32_t* status) {
    if (!h || value < 0 || index < 0 || index > kPositiveCurrencyFormat) {
        *status = kIllegalArgumentError;
        return;
    }
    switch (index) {
    case kFractionalDigits:
        h->fractionalDigits = value;
        h->setMask |= kSetFractionalDigits;
        break;
    case kUseGrouping:
    case kLeadingZero:
    case kTrailingZeros: {
        if (value > 1) {
            *status = kIllegalArgumentError;
            return;
        }
        const uint32_t bit = index == kUseGrouping ? 1 : index == kLeadingZero ? 2 : 4;
        h->valueBits = value ? (h->valueBits | bit) : (h->valueBits & ~bit);
        h->setMask |= index == kUseGrouping   ? kSetUseGrouping
                      : index == kLeadingZero ? kSetLeadingZero
                                              : kSetTrailingZeros;
        break;
    }
    case kDigitsType:
        if (!validScalar(value)) {
            *status = kInvalidAttrValue;
            return;
        }
        h->digitsType = value;
        h->setMask |= kSetDigitsType;
        break;
    default: {
        const int32_t limit = index == kNegativeNumberFormat ? 4 : index == kNegativeCurrencyFormat ? 15 : 3;
        if (value > limit) {
            *status = kInvalidAttrValue;
            return;
        }
        if (fixedLayoutLocale(h)) {
            *status = kUnsupportedError;
            return;
        }
        if (index == kNegativeNumberFormat) {
            h->negativeNumberFormat = value;
            h->setMask |= kSetNegativeNumberFormat;
        } else if (index == kNegativeCurrencyFormat) {
            h->negativeCurrencyFormat = value;
            h->setMask |= kSetNegativeCurrencyFormat;
        } else {
            h->positiveCurrencyFormat = value;
            h->setMask |= kSetPositiveCurrencyFormat;
        }
        break;
    }
    }
    applyAttributes(h, status);
}

int32_t getNumberAttribute(NumberFormatHandle* h, int32_t index, int32_t* status) {
    if (!h || index < 0 || index > kPositiveCurrencyFormat) {
        *status = kIllegalArgumentError;
        return 0;
    }
    switch (index) {
    case kFractionalDigits:
        return (h->setMask & kSetFractionalDigits)
                   ? h->fractionalDigits
                   : defaultNumber(h, hostcf::kNumberFormatterMaxFractionDigits, status);
    case kUseGrouping:
        return (h->setMask & kSetUseGrouping)
                   ? int32_t(h->valueBits & 1)
                   : defaultNumber(h, hostcf::kNumberFormatterUseGroupingSeparator, status);
    case kDigitsType:
        return (h->setMask & kSetDigitsType) ? h->digitsType : localeZeroDigit(h, status);
    case kLeadingZero:
        return (h->setMask & kSetLeadingZero)
                   ? int32_t((h->valueBits >> 1) & 1)
                   : (defaultNumber(h, hostcf::kNumberFormatterMinIntegerDigits, status) != 0 ? 1 : 0);
    case kTrailingZeros:
        if (h->setMask & kSetTrailingZeros) return int32_t((h->valueBits >> 2) & 1);
        return defaultNumber(h, hostcf::kNumberFormatterMaxFractionDigits, status) ==
                       defaultNumber(h, hostcf::kNumberFormatterMinFractionDigits, status)
                   ? 1
                   : 0;
    case kNegativeNumberFormat:
        return (h->setMask & kSetNegativeNumberFormat) ? h->negativeNumberFormat
                                                       : localeLayout(h, index, status);
    case kNegativeCurrencyFormat:
        return (h->setMask & kSetNegativeCurrencyFormat) ? h->negativeCurrencyFormat
                                                         : localeLayout(h, index, status);
    default:
        return (h->setMask & kSetPositiveCurrencyFormat) ? h->positiveCurrencyFormat
                                                         : localeLayout(h, index, status);
    }
}

namespace {
struct TextSlot {
    std::u16string NumberFormatHandle::*field;
    uint32_t bit;
    hostcf::NumberFormatterTextProperty property;
    size_t minLength, maxLength;
};
constexpr TextSlot kTextSlots[] = {
    {&NumberFormatHandle::decimalSeparator, kSetDecimalSeparator, hostcf::kNumberFormatterDecimalSeparator, 1,
     3},
    {&NumberFormatHandle::groupingSeparator, kSetGroupingSeparator, hostcf::kNumberFormatterGroupingSeparator,
     0, 3},
    {&NumberFormatHandle::negativeSymbol, kSetNegativeSymbol, hostcf::kNumberFormatterMinusSign, 1, 3},
    {&NumberFormatHandle::currencyISOCode, kSetCurrencyISOCode, hostcf::kNumberFormatterCurrencyCode, 3, 3},
    {&NumberFormatHandle::currencySymbol, kSetCurrencySymbol, hostcf::kNumberFormatterCurrencySymbol, 0, 127},
    {&NumberFormatHandle::currencyDecimalSeparator, kSetCurrencyDecimalSeparator,
     hostcf::kNumberFormatterCurrencyDecimalSeparator, 1, 3},
    {&NumberFormatHandle::currencyGroupingSeparator, kSetCurrencyGroupingSeparator,
     hostcf::kNumberFormatterCurrencyGroupingSeparator, 0, 3},
};
} // namespace

void setTextAttribute(NumberFormatHandle* h, int32_t index, const std::u16string& value, int32_t* status) {
    if (!h || index < 0 || index > kCurrencyGroupingSeparator) {
        *status = kIllegalArgumentError;
        return;
    }
    const TextSlot& slot = kTextSlots[index];
    bool valid = value.size() >= slot.minLength && value.size() <= slot.maxLength;
    if (index == kCurrencyISOCode)
        for (char16_t c : value) valid = valid && c >= u'A' && c <= u'Z';
    if (!valid) {
        *status = kIllegalArgumentError;
        return;
    }
    h->*slot.field = value;
    h->setMask |= slot.bit;
    applyAttributes(h, status);
}

std::u16string getTextAttribute(NumberFormatHandle* h, int32_t index, int32_t* status) {
    if (!h || index < 0 || index > kCurrencyGroupingSeparator) {
        *status = kIllegalArgumentError;
        return {};
    }
    const TextSlot& slot = kTextSlots[index];
    if (h->setMask & slot.bit) return h->*slot.field;
    return defaultText(h, slot.property, status);
}

void setGroupingPattern(NumberFormatHandle* h, const std::u16string& pattern, int32_t* status) {
    if (!h) {
        *status = kIllegalArgumentError;
        return;
    }
    // Digits at even places, ";" at odd ones; the last element may be "*".
    bool valid = !pattern.empty() && pattern.size() <= 9 && pattern.back() != u';';
    for (size_t i = 0; valid && i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        if (i % 2)
            valid = c == u';';
        else
            valid = (c >= u'1' && c <= u'9') || (c == u'*' && i + 1 == pattern.size());
    }
    // A first element "*" leaves the group sizes undefined: refused too.
    if (valid && pattern[0] == u'*') valid = false;
    if (!valid) {
        *status = kIllegalArgumentError;
        return;
    }
    h->groupingPattern = pattern;
    h->setMask |= kSetGroupingPattern;
    applyAttributes(h, status);
}

std::u16string getGroupingPattern(NumberFormatHandle* h, int32_t* status) {
    if (!h) {
        *status = kIllegalArgumentError;
        return {};
    }
    return groupingPatternOf(h, status);
}

std::u16string formatNumberValue(NumberFormatHandle* h, double value, bool integer, int32_t currencyMode,
                                 int32_t* status) {
    if (!h || !h->platform) {
        *status = kIllegalArgumentError;
        return {};
    }
    if (h->kind == kCurrencyKind && h->currencyMode != currencyMode) applyCurrency(h, currencyMode, status);
    std::u16string text;
    if (integer) {
        const double clamped = std::isfinite(value) ? std::trunc(value) : 0;
        const int64_t v = clamped >= 9.2233720368547758e18    ? INT64_MAX
                          : clamped <= -9.2233720368547758e18 ? INT64_MIN
                                                              : int64_t(clamped);
        text = h->platform->stringWithInt64(v);
    } else {
        text = h->platform->stringWithDouble(value);
    }
    if (!(h->setMask & kSetDigitsType)) return text;
    int32_t scratch = 0;
    const int32_t zero = localeZeroDigit(h, &scratch);
    if (h->digitsType == zero) return text;
    // The locale's digits as the same digits of the chosen script.
    std::u16string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        const int32_t offset = int32_t(c) - zero;
        if (offset < 0 || offset > 9) {
            out += c;
            continue;
        }
        const int32_t digit = h->digitsType + offset;
        if (digit <= 0xFFFF) {
            if (digit >= 0xD800 && digit <= 0xDFFF) {
                *status = kInvalidCharFound;
                return out;
            }
            out += char16_t(digit);
        } else {
            const int32_t v = digit - 0x10000;
            out += char16_t(0xD800 + (v >> 10));
            out += char16_t(0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

} // namespace globalization
