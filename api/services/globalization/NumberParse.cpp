#include "api/services/globalization/NumberParse.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "api/services/globalization/GlobalizationStatus.h"
#include "api/services/globalization/NumberFormatHandle.h"

namespace globalization {

namespace {

struct DigitFold {
    int32_t first, last, base;
};
constexpr DigitFold kDigitFolds[] = {
#define DIGIT_FOLD(first, last, base) {first, last, base},
#include "api/services/globalization/DigitFolds.def"
#undef DIGIT_FOLD
};

bool parseWhiteSpace(int32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// The embedding marks, and the direction marks the platform's own output
// carries around numbers and currency texts (so that what a formatter
// writes reads back).
bool bidiMark(int32_t c) {
    return (c >= 0x202A && c <= 0x202D) || c == 0x200E || c == 0x200F || c == 0x061C;
}

std::u16string withoutMarks(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text)
        if (!bidiMark(c)) out += c;
    return out;
}

// The character at i (a surrogate pair as one) and its width, never
// reading at or past n.
int32_t charAt(const char16_t* t, int32_t n, int32_t i, int32_t* width) {
    const char16_t c = t[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000) {
        *width = 2;
        return 0x10000 + ((int32_t(c) - 0xD800) << 10) + (int32_t(t[i + 1]) - 0xDC00);
    }
    *width = 1;
    return c;
}

// The end of sep matched at i (folded), or -1.
int32_t matchAt(const char16_t* t, int32_t n, int32_t i, const std::u16string& sep) {
    if (sep.empty()) return -1;
    int32_t p = i;
    for (size_t k = 0; k < sep.size();) {
        if (p >= n) return -1;
        int32_t wt, ws;
        const int32_t a = charAt(t, n, p, &wt);
        const int32_t b = charAt(sep.data(), int32_t(sep.size()), int32_t(k), &ws);
        if (foldForMatch(a) != foldForMatch(b)) return -1;
        p += wt;
        k += size_t(ws);
    }
    return p;
}

struct ParseContext {
    const char16_t* text;
    int32_t n;
    int32_t mode;
    int32_t negativeFormat;
    int32_t digitsType;
    std::u16string grouping, decimal, minus;
};

// A digit at i: its value and the position after it, or -1.
int32_t readDigit(const ParseContext& c, int32_t i, int32_t* next) {
    if (i >= c.n) return -1;
    int32_t w;
    const int32_t ch = charAt(c.text, c.n, i, &w);
    const int32_t folded = foldForMatch(ch);
    int32_t digit = -1;
    if (folded >= '0' && folded <= '9')
        digit = folded - '0';
    else if (ch >= c.digitsType && ch <= c.digitsType + 9)
        digit = ch - c.digitsType;
    if (digit >= 0) *next = i + w;
    return digit;
}

enum SignKind { kNoSign, kMinusSign, kParenthesis };

// A sign at i, at the prefix or the suffix; *next after it when found.
SignKind readSign(const ParseContext& c, int32_t i, bool prefix, int32_t* next) {
    if (i >= c.n) return kNoSign;
    const bool paren = c.negativeFormat == 0;
    const std::u16string sign = paren ? std::u16string(prefix ? u"(" : u")") : withoutMarks(c.minus);
    int32_t p = i;
    int32_t w;
    while (p < c.n && bidiMark(charAt(c.text, c.n, p, &w))) p += w;
    if (prefix) {
        if (c.negativeFormat > 2) return kNoSign;
        int32_t end = matchAt(c.text, c.n, p, sign);
        if (end < 0) return kNoSign;
        if (end < c.n && foldForMatch(charAt(c.text, c.n, end, &w)) == ' ') end += w;
        *next = end;
        return paren ? kParenthesis : kMinusSign;
    }
    if (c.negativeFormat == 1 || c.negativeFormat == 2) return kNoSign;
    int32_t end = matchAt(c.text, c.n, p, sign);
    if (end < 0 && p < c.n && foldForMatch(charAt(c.text, c.n, p, &w)) == ' ')
        end = matchAt(c.text, c.n, p + w, sign);
    if (end < 0) return kNoSign;
    *next = end;
    return paren ? kParenthesis : kMinusSign;
}

struct Parsed {
    double value;
    int32_t end;
};

int32_t skipWhiteSpace(const ParseContext& c, int32_t p) {
    int32_t w;
    while (p < c.n && parseWhiteSpace(charAt(c.text, c.n, p, &w))) p += w;
    return p;
}

// One try at a candidate position.
// The value of digits with at most one "." among them, correctly rounded;
// past the largest double it is infinity, below the smallest 0.
double asciiNumberValue(const std::string& ascii) {
    const std::string text = (ascii.empty() || ascii[0] == '.' ? "0" : "") + ascii;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        const size_t point = text.find('.');
        const bool whole = text.find_first_not_of('0') < (point == std::string::npos ? text.size() : point);
        return whole ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return value;
}

bool tryNumber(const ParseContext& c, int32_t candidate, Parsed* out, int32_t* status) {
    int32_t p = candidate;
    if (c.mode == kParseNumberMode) p = skipWhiteSpace(c, p);
    SignKind prefix = kNoSign;
    if (c.mode != kParseCurrencyNumberMode) prefix = readSign(c, p, true, &p);

    // The number's ASCII form, converted once it is read: accumulating the
    // digits in a double overflows past 308 of them (a long fraction became
    // infinity over infinity, NaN) and rounds long ones wrongly.
    std::string ascii;
    bool anyDigit = false;
    for (;;) {
        int32_t next;
        const int32_t d = readDigit(c, p, &next);
        if (d >= 0) {
            ascii += char('0' + d);
            anyDigit = true;
            p = next;
            continue;
        }
        // A grouping separator only between digits.
        const int32_t afterGroup = anyDigit ? matchAt(c.text, c.n, p, c.grouping) : -1;
        if (afterGroup >= 0 && readDigit(c, afterGroup, &next) >= 0) {
            p = afterGroup;
            continue;
        }
        break;
    }
    const int32_t afterDecimal = matchAt(c.text, c.n, p, c.decimal);
    if (afterDecimal >= 0) {
        int32_t q = afterDecimal, next;
        bool fractionDigit = false;
        std::string fraction;
        for (int32_t d; (d = readDigit(c, q, &next)) >= 0; q = next) {
            fraction += char('0' + d);
            fractionDigit = true;
        }
        if (fractionDigit || anyDigit) {
            ascii += "." + fraction;
            anyDigit = anyDigit || fractionDigit;
            p = q;
        }
    }
    if (!anyDigit) {
        *status = kParseError;
        return false;
    }
    SignKind suffix = kNoSign;
    int32_t afterSuffix = p;
    if (c.mode != kParseCurrencyNumberMode) suffix = readSign(c, p, false, &afterSuffix);
    bool negative = false;
    if (prefix == kParenthesis && suffix != kParenthesis) {
        *status = kParseError;
        return false;
    }
    if (suffix == kParenthesis && prefix != kParenthesis) {
        suffix = kNoSign; // the number ends in front of it
    } else if (suffix != kNoSign) {
        p = afterSuffix;
    }
    negative =
        prefix == kMinusSign || suffix == kMinusSign || (prefix == kParenthesis && suffix == kParenthesis);
    if (c.mode == kParseNumberMode) p = skipWhiteSpace(c, p);
    const double value = asciiNumberValue(ascii);
    out->value = negative ? -value : value;
    out->end = p;
    return true;
}

} // namespace

int32_t foldForMatch(int32_t c) {
    if (c == 0xA0 || c == 0x202F || c == 0x3000) return ' ';
    if (c == 0x2212 || c == 0xFE63 || c == 0xFF0D) return '-';
    if (c == 0xFB29 || c == 0xFE62 || c == 0xFF0B) return '+';
    for (const DigitFold& f : kDigitFolds)
        if (c >= f.first && c <= f.last) return c - f.first + f.base;
    return c;
}

double parseNumberText(NumberFormatHandle* h, const char16_t* text, int32_t* start, int32_t* length,
                       int32_t mode, int32_t* status) {
    if (!h || !text || !start || !length) {
        *status = kIllegalArgumentError;
        return 0;
    }
    int32_t n = *length;
    if (n < 0) {
        n = 0;
        while (text[n]) ++n;
    } else if (n == 0) {
        *status = kIllegalArgumentError;
        return 0;
    }
    if (*start < 0 || *start >= n) {
        *status = kIllegalArgumentError;
        return 0;
    }
    const bool currency = h->kind == kCurrencyKind;
    int32_t ignored = 0;
    ParseContext c;
    c.text = text;
    c.n = n;
    c.mode = mode;
    c.negativeFormat = getNumberAttribute(h, kNegativeNumberFormat, &ignored);
    c.digitsType = getNumberAttribute(h, kDigitsType, &ignored);
    c.grouping = getTextAttribute(h, currency ? kCurrencyGroupingSeparator : kGroupingSeparator, &ignored);
    c.decimal = getTextAttribute(h, currency ? kCurrencyDecimalSeparator : kDecimalSeparator, &ignored);
    c.minus = getTextAttribute(h, kNegativeSymbol, &ignored);

    int32_t tryStatus = kParseError;
    for (int32_t candidate = *start; candidate < n;) {
        Parsed parsed;
        tryStatus = 0;
        if (tryNumber(c, candidate, &parsed, &tryStatus)) {
            *start = candidate;
            *length = parsed.end;
            return parsed.value;
        }
        int32_t w;
        const int32_t ch = charAt(text, n, candidate, &w);
        // Every candidate inside a run of white space skips to its end and
        // fails the same way: go past the run at once (linear time).
        if (mode == kParseNumberMode && parseWhiteSpace(ch))
            candidate = skipWhiteSpace(c, candidate);
        else
            candidate += w;
        // With signs read, a single character left is not tried ("(5"
        // fails); the number inside an amount reads no sign, so "$7" is
        // tried to its last digit.
        if (mode != kParseCurrencyNumberMode && candidate < n) {
            int32_t lastWidth;
            charAt(text, n, candidate, &lastWidth);
            if (candidate + lastWidth >= n) break;
        }
    }
    *status = tryStatus;
    return 0;
}

std::u16string affixTemplate(const std::u16string& negativeSymbol, const char16_t* text, int32_t length,
                             int32_t* runStart, int32_t* runEnd) {
    *runStart = *runEnd = -1;
    const std::u16string minus = withoutMarks(negativeSymbol);
    std::u16string out;
    int32_t p = 0, w;
    if (length > 0 && bidiMark(charAt(text, length, 0, &w))) p = w;
    bool afterSign = false;
    bool inRun = false;
    // Direction marks stand for nothing; "first" and "last" are of the rest.
    int32_t end = length;
    while (end > p && bidiMark(text[end - 1])) --end;
    const int32_t firstAt = p;
    while (p < end && out.size() < 63) {
        const int32_t ch = charAt(text, end, p, &w);
        if (bidiMark(ch)) {
            p += w;
            continue;
        }
        const bool first = p == firstAt;
        const bool last = p + w == end;
        const int32_t minusEnd = matchAt(text, end, p, minus);
        const bool edgeMinus = minusEnd >= 0 && (first || minusEnd == end);
        const bool edgeParen = (ch == '(' || ch == ')') && (first || last);
        const bool space = foldForMatch(ch) == ' ' && (first || last || afterSign);
        if (edgeParen || edgeMinus || space) {
            inRun = false;
            out += edgeParen ? char16_t(ch) : edgeMinus ? u'-' : u' ';
            afterSign = edgeParen || edgeMinus;
            p = edgeMinus ? minusEnd : p + w;
            continue;
        }
        if (!inRun) {
            out += u'$';
            inRun = true;
            *runStart = p;
        }
        *runEnd = p + w;
        afterSign = false;
        p += w;
    }
    return out;
}

double parseCurrencyText(NumberFormatHandle* h, const char16_t* text, int32_t count, std::u16string* currency,
                         int32_t* status) {
    if (!h || !text || !currency || count == 0) {
        *status = kIllegalArgumentError;
        return 0;
    }
    int32_t n = count;
    if (n < 0) {
        n = 0;
        while (text[n]) ++n;
    }
    int32_t begin = 0, end = n, w;
    while (begin < end && parseWhiteSpace(charAt(text, end, begin, &w))) begin += w;
    while (end > begin && parseWhiteSpace(text[end - 1])) --end;
    if (begin >= end) {
        *status = kParseError;
        return 0;
    }
    const char16_t* rest = text + begin;
    int32_t start = 0, stop = end - begin;
    int32_t numberStatus = 0;
    double value = parseNumberText(h, rest, &start, &stop, kParseCurrencyNumberMode, &numberStatus);
    if (numberStatus > 0) {
        *status = numberStatus;
        return 0;
    }
    int32_t ignored = 0;
    const std::u16string minus = getTextAttribute(h, kNegativeSymbol, &ignored);
    int32_t beforeStart, beforeEnd, afterStart, afterEnd;
    const std::u16string before = affixTemplate(minus, rest, start, &beforeStart, &beforeEnd);
    const std::u16string after =
        affixTemplate(minus, rest + stop, end - begin - stop, &afterStart, &afterEnd);
    const AffixPattern& found = affixPatternOf(before + u"#" + after);
    if (found.kind == 0) {
        *status = kParseError;
        return 0;
    }
    const bool negative = found.kind == kNegativeCurrencyLayout || found.kind == kNegativeNumberLayout;
    const AffixPattern& expected =
        negative ? affixPatternAt(kNegativeCurrencyLayout,
                                  getNumberAttribute(h, kNegativeCurrencyFormat, &ignored))
                 : affixPatternAt(kPositiveCurrencyLayout,
                                  getNumberAttribute(h, kPositiveCurrencyFormat, &ignored));
    if (expected.kind == 0) {
        *status = kIllegalArgumentError;
        return 0;
    }
    if ((found.mask & expected.mask) == 0) {
        *status = kParseError;
        return 0;
    }
    if (beforeStart >= 0)
        *currency = std::u16string(rest + beforeStart, size_t(beforeEnd - beforeStart));
    else if (afterStart >= 0)
        *currency = std::u16string(rest + stop + afterStart, size_t(afterEnd - afterStart));
    else
        currency->clear();
    return negative ? -value : value;
}

} // namespace globalization
