#include "host/corefoundation/HostCFLocale.h"

#include <unicode/ucal.h>
#include <unicode/ucol.h>
#include <unicode/uenum.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/corefoundation/HostCFString.h"
#include "host/foundation/Locale.h"
#include "host/foundation/UserDefaults.h"

namespace hostcf {

namespace {

std::string canonicalIdentifier(const char* identifier) {
    char out[ULOC_FULLNAME_CAPACITY + 64];
    UErrorCode error = U_ZERO_ERROR;
    const int32_t n = uloc_canonicalize(identifier, out, int32_t(sizeof out), &error);
    if (U_FAILURE(error) || error == U_STRING_NOT_TERMINATED_WARNING || n <= 0) return identifier;
    return std::string(out, size_t(n));
}

// The collator slot of a set of options: the options that change ICU's
// attributes (width is folded before comparing instead).
size_t collatorSlot(uint32_t options) {
    return ((options & kCompareCaseInsensitive) ? 1 : 0) | ((options & kCompareNumerically) ? 2 : 0) |
           ((options & kCompareDiacriticInsensitive) ? 4 : 0);
}

// Full-width ASCII forms and the ideographic space as their narrow forms,
// half-width katakana and Hangul left to the collator's width level.
bool hasWideForms(const char16_t* units, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if ((units[i] >= 0xFF01 && units[i] <= 0xFF5E) || units[i] == 0x3000) return true;
    return false;
}

std::u16string foldWidth(const char16_t* units, size_t count) {
    std::u16string out(units, count);
    for (char16_t& c : out) {
        if (c >= 0xFF01 && c <= 0xFF5E)
            c = char16_t(c - 0xFF01 + 0x21);
        else if (c == 0x3000)
            c = u' ';
    }
    return out;
}

// The collators of comparisons without a platform locale: the root rules,
// one set per thread.
PlatformLocale* rootLocale() {
    thread_local std::unique_ptr<PlatformLocale, void (*)(PlatformLocale*)> root(PlatformLocale::create(""),
                                                                                 PlatformLocale::release);
    return root.get();
}

bool mapCase(std::u16string& text, const PlatformLocale* locale, bool upper) {
    const char* id = locale ? locale->identifier().c_str() : "";
    auto convert = upper ? u_strToUpper : u_strToLower;
    std::u16string out(text.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode error = U_ZERO_ERROR;
        const int32_t n =
            convert(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                    reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), id, &error);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(size_t(n), u'\0');
            continue;
        }
        if (U_FAILURE(error)) return false;
        out.resize(size_t(n));
        text = std::move(out);
        return true;
    }
    return false;
}

} // namespace

PlatformLocale* PlatformLocale::create(const char* identifier) {
    if (!identifier) return nullptr;
    return new PlatformLocale(canonicalIdentifier(identifier));
}

PlatformLocale* PlatformLocale::copyCurrent() {
    return new PlatformLocale(currentLocaleIdentifier());
}

void PlatformLocale::release(PlatformLocale* locale) {
    delete locale;
}

PlatformLocale* PlatformLocale::copy() const {
    return new PlatformLocale(identifier_);
}

PlatformLocale::~PlatformLocale() {
    for (UCollator* c : collators_)
        if (c) ucol_close(c);
}

UCollator* PlatformLocale::collatorFor(uint32_t options) {
    UCollator*& slot = collators_[collatorSlot(options)];
    if (slot) return slot;
    UErrorCode error = U_ZERO_ERROR;
    UCollator* c = ucol_open(identifier_.c_str(), &error);
    if (U_FAILURE(error)) {
        if (c) ucol_close(c);
        return nullptr;
    }
    const bool noCase = options & kCompareCaseInsensitive;
    const bool noDiacritics = options & kCompareDiacriticInsensitive;
    if (noDiacritics) {
        ucol_setStrength(c, UCOL_PRIMARY);
        // Case still counts unless it is ignored too.
        if (!noCase) ucol_setAttribute(c, UCOL_CASE_LEVEL, UCOL_ON, &error);
    } else if (noCase) {
        ucol_setStrength(c, UCOL_SECONDARY);
    }
    if (options & kCompareNumerically) ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &error);
    if (U_FAILURE(error)) {
        ucol_close(c);
        return nullptr;
    }
    slot = c;
    return c;
}

std::string currentLocaleIdentifier() {
    std::string text;
    if (std::optional<std::string> set = hostfoundation::UserDefaults::standard().string("AppleLocale"))
        text = *set;
    if (text.empty()) {
        for (const char* name : {"LC_ALL", "LANG"}) {
            const char* value = std::getenv(name);
            if (value && *value) {
                text = value;
                break;
            }
        }
    }
    std::string canonical = hostfoundation::Locale::canonicalLocaleIdentifier(text);
    return canonical.empty() ? std::string("en_US") : canonicalIdentifier(canonical.c_str());
}

std::vector<std::string> availableLocaleIdentifiers() {
    std::vector<std::string> out;
    const int32_t count = uloc_countAvailable();
    out.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) out.emplace_back(uloc_getAvailable(i));
    return out;
}

bool calendarIdentifierKnown(const char* identifier) {
    if (!identifier || !*identifier) return false;
    UErrorCode error = U_ZERO_ERROR;
    UEnumeration* values = ucal_getKeywordValuesForLocale("calendar", "", false, &error);
    if (U_FAILURE(error)) return false;
    bool known = false;
    for (const char* value; !known && (value = uenum_next(values, nullptr, &error)) && U_SUCCESS(error);)
        known = std::strcmp(value, identifier) == 0;
    uenum_close(values);
    return known;
}

int compareStrings(const PlatformString* a, size_t rangeLength, const PlatformString* b, uint32_t options,
                   PlatformLocale* locale) {
    if (!a || !b) return 0;
    const size_t countA = rangeLength < a->length() ? rangeLength : a->length();
    return compareCharacters(a->characters(), countA, b->characters(), b->length(), options, locale);
}

int compareCharacters(const char16_t* a, size_t countA, const char16_t* b, size_t countB, uint32_t options,
                      PlatformLocale* locale) {
    if (!a || !b) return 0;
    PlatformLocale* rules = locale ? locale : rootLocale();
    UCollator* collator = rules ? rules->collatorFor(options) : nullptr;
    if (!collator) return 0;
    UCollationResult result;
    if ((options & kCompareWidthInsensitive) && (hasWideForms(a, countA) || hasWideForms(b, countB))) {
        const std::u16string fa = foldWidth(a, countA);
        const std::u16string fb = foldWidth(b, countB);
        result = ucol_strcoll(collator, reinterpret_cast<const UChar*>(fa.data()), int32_t(fa.size()),
                              reinterpret_cast<const UChar*>(fb.data()), int32_t(fb.size()));
    } else {
        result = ucol_strcoll(collator, reinterpret_cast<const UChar*>(a), int32_t(countA),
                              reinterpret_cast<const UChar*>(b), int32_t(countB));
    }
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

bool uppercaseString(std::u16string& text, const PlatformLocale* locale) {
    return mapCase(text, locale, true);
}

bool lowercaseString(std::u16string& text, const PlatformLocale* locale) {
    return mapCase(text, locale, false);
}

} // namespace hostcf
