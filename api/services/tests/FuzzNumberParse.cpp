// Any UTF-16 text parsed as a number in the three modes and as an amount,
// by formatters of several locales with every digit set and separators of
// their own. The text is held in a buffer of exactly its length (no NUL),
// so that a read past it is caught by the sanitizers. Checks: no crash, no
// hang; a number found lies inside the text and is a number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/services/globalization/LocaleRecord.h"
#include "api/services/globalization/NumberFormatHandle.h"
#include "api/services/globalization/NumberParse.h"

namespace {

using namespace globalization;

void check(bool ok) {
    if (!ok) std::abort();
}

// The digit sets' zeros, and separators that overlap digits, signs and
// spaces.
constexpr int32_t kZeros[] = {0x30,   0x660,  0x6F0,  0x7C0,  0x966,  0x9E6,  0xA66,  0xAE6,
                              0xB66,  0xBE6,  0xC66,  0xCE6,  0xD66,  0xE50,  0xED0,  0xF20,
                              0x1040, 0x1090, 0x17E0, 0x1810, 0x1946, 0x19D0, 0x1B50, 0x1BB0,
                              0x1C40, 0x1C50, 0xA620, 0xA8D0, 0xA900, 0xAA50, 0xFF10, 0x104A0};
const char16_t* const kSeparators[] = {u".", u",", u"\u00a0", u" ", u"'", u"\u066b", u"--", u"1", u"\u202f."};
const char* const kLocales[] = {"en-US", "de-DE", "fr-FR", "ar-EG", "hi-IN", "ja-JP"};

struct Handles {
    std::vector<NumberFormatHandle*> decimal, currency;
    Handles() {
        for (const char* name : kLocales) {
            int32_t status = 0;
            LocaleRecord* r = parseLocaleRecord(name, &status);
            decimal.push_back(openNumberFormat(kDecimalKind, r, &status));
            currency.push_back(openNumberFormat(kCurrencyKind, r, &status));
            LocaleRecord::release(r);
        }
    }
    // Closed at exit: the leak check runs after the vectors are gone.
    ~Handles() {
        for (NumberFormatHandle* h : decimal) closeNumberFormat(h);
        for (NumberFormatHandle* h : currency) closeNumberFormat(h);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Handles handles;
    if (size < 4) return 0;
    const size_t which = data[0] % std::size(kLocales);
    NumberFormatHandle* h = (data[1] & 1) ? handles.currency[which] : handles.decimal[which];
    if (!h) return 0;
    int32_t status = 0;
    setNumberAttribute(h, kDigitsType, kZeros[data[2] % std::size(kZeros)], &status);
    const std::u16string decimal = kSeparators[data[3] % std::size(kSeparators)];
    const std::u16string grouping = kSeparators[(data[3] / 16) % std::size(kSeparators)];
    const bool currency = data[1] & 1;
    setTextAttribute(h, currency ? kCurrencyDecimalSeparator : kDecimalSeparator, decimal, &status);
    setTextAttribute(h, currency ? kCurrencyGroupingSeparator : kGroupingSeparator, grouping, &status);
    setNumberAttribute(h, currency ? kNegativeCurrencyFormat : kNegativeNumberFormat, (data[1] >> 1) % 16,
                       &status);

    const size_t units = (size - 4) / 2;
    if (units == 0) return 0;
    std::unique_ptr<char16_t[]> text(new char16_t[units]);
    for (size_t i = 0; i < units; ++i) text[i] = char16_t(data[4 + 2 * i] | (data[5 + 2 * i] << 8));
    const int32_t n = int32_t(units);
    for (int32_t mode : {kParseNumberMode, kParseMode, kParseCurrencyNumberMode}) {
        int32_t start = 0, end = n;
        status = 0;
        const double value = parseNumberText(h, text.get(), &start, &end, mode, &status);
        // A success is a number: never NaN with no error.
        if (status <= 0) check(start >= 0 && start < end && end <= n && !std::isnan(value));
    }
    std::u16string found;
    status = 0;
    parseCurrencyText(h, text.get(), n, &found, &status);
    if (status <= 0) check(found.size() <= units);
    return 0;
}
