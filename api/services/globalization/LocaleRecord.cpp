#include "api/services/globalization/LocaleRecord.h"

#include <cstring>
#include <new>

#include "api/services/globalization/GlobalizationStatus.h"
#include "host/corefoundation/HostCFLocale.h"

namespace globalization {

namespace {

constexpr LikelySubtagRow kLikelySubtags[] = {
#define LIKELY_SUBTAG(language, script, region, source) {language, script, region},
#include "api/services/globalization/LikelySubtags.def"
#undef LIKELY_SUBTAG
};

struct SubtagPair {
    const char* key;
    const char* value;
};
// The script of a language in a region, and the region of a language in a
// script, where they differ from the language's own row.
constexpr SubtagPair kScriptByRegion[] = {
    {"az_IR", "Arab"}, {"ha_SD", "Arab"}, {"ku_TR", "Latn"}, {"mn_CN", "Mong"}, {"pa_PK", "Arab"},
    {"uz_AF", "Arab"}, {"zh_HK", "Hant"}, {"zh_MO", "Hant"}, {"zh_TW", "Hant"},
};
constexpr SubtagPair kRegionByScript[] = {
    {"az_Arab", "IR"}, {"ku_Latn", "TR"}, {"mn_Mong", "CN"}, {"pa_Arab", "PK"},
    {"uz_Arab", "AF"}, {"zh_Hani", "CN"}, {"zh_Hans", "CN"}, {"zh_Hant", "TW"},
};

struct DirectionRow {
    const char* script;
    int32_t direction;
    int32_t second; // kept with the row; nothing reads it
};
constexpr DirectionRow kDirections[] = {
    {"Arab", 2, 4}, {"Hebr", 2, 4}, {"Syrc", 2, 4}, {"Syre", 2, 4},
    {"Syrj", 2, 4}, {"Syrn", 2, 4}, {"Thaa", 2, 4}, {"Mong", 4, 1},
};

const char* lookupPair(const SubtagPair* table, size_t count, const char* key) {
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(table[i].key, key) == 0) return table[i].value;
    return nullptr;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

enum CharClass : int32_t { kNoClass = 0, kLetters = 1, kDigits = 2, kBoth = 3 };

struct Token {
    char separator; // '>' none, '-', ';', '=', '@'
    int32_t start, length;
    int32_t first; // class of the first character
    int32_t rest;  // union of the classes of the others
};

// Reads the token at *pos (rewriting "," to ";" and "_" to "-" in place);
// false when no token can start there.
bool nextToken(char* text, int32_t end, int32_t* pos, Token* token) {
    int32_t p = *pos;
    if (p >= end) return false;
    char c = text[p];
    switch (c) {
    case ',':
        text[p] = ';';
        token->separator = ';';
        ++p;
        break;
    case '_':
        text[p] = '-';
        token->separator = '-';
        ++p;
        break;
    case ';':
    case '=':
    case '@':
    case '-':
        token->separator = c;
        ++p;
        break;
    default:
        token->separator = '>';
        break;
    }
    const int32_t start = p;
    int32_t rest = kNoClass;
    while (p < end && (isLetter(text[p]) || isDigit(text[p]))) {
        if (p > start) rest |= isLetter(text[p]) ? kLetters : kDigits;
        ++p;
    }
    if (p == start) return false;
    token->start = start;
    token->length = p - start;
    token->first = isLetter(text[start]) ? kLetters : kDigits;
    token->rest = rest;
    *pos = p;
    return true;
}

enum Part : int32_t {
    kLanguagePart,
    kScriptPart,
    kRegionPart,
    kVariantPart,
    kKeywordNamePart,
    kKeywordValuePart
};

struct GrammarRow {
    int32_t stateBound;
    char separator;
    int32_t minLength, maxLength;
    int32_t first, rest;
    Part part;
    int32_t next;
};
constexpr GrammarRow kGrammar[] = {
    {0, '>', 2, 8, kLetters, kLetters, kLanguagePart, 1},
    {1, '-', 4, 4, kLetters, kLetters, kScriptPart, 2},
    {2, '-', 2, 2, kLetters, kLetters, kRegionPart, 3},
    {2, '-', 3, 3, kDigits, kDigits, kRegionPart, 3},
    {3, '-', 5, 8, kLetters, kLetters, kVariantPart, 3},
    {3, '-', 4, 4, kDigits, kLetters, kVariantPart, 3},
    {3, '-', 1, 20, kLetters, kLetters, kVariantPart, 3},
    {3, '@', 1, 20, kLetters, kLetters, kKeywordNamePart, 5},
    {4, ';', 1, 20, kLetters, kLetters, kKeywordNamePart, 5},
    {5, '=', 1, 20, kLetters, kLetters, kKeywordValuePart, 4},
    {5, '=', 1, 20, kDigits, kDigits, kKeywordValuePart, 4},
    {5, '=', 1, 20, kLetters, kBoth, kKeywordValuePart, 4},
};

const GrammarRow* matchGrammar(int32_t state, const Token& t) {
    for (const GrammarRow& row : kGrammar) {
        if (state > row.stateBound || t.separator != row.separator) continue;
        if (t.length < row.minLength || t.length > row.maxLength) continue;
        if (t.first != row.first || t.rest != row.rest) continue;
        return &row;
    }
    return nullptr;
}

void extendSpan(LocaleSpan& span, const Token& t) {
    if (span.start < 0) {
        span.start = t.start;
        span.length = t.length;
    } else {
        span.length += 1 + t.length;
    }
}

void applyPart(LocaleRecord* r, Part part, const Token& t) {
    char* s = r->name + t.start;
    switch (part) {
    case kLanguagePart:
        for (int32_t i = 0; i < t.length; ++i) s[i] = lower(s[i]);
        r->language = {t.start, t.length};
        break;
    case kScriptPart:
        for (int32_t i = 0; i < t.length; ++i) s[i] = lower(s[i]);
        s[0] = upper(s[0]);
        r->script = {t.start, t.length};
        break;
    case kRegionPart:
        for (int32_t i = 0; i < t.length; ++i) s[i] = upper(s[i]);
        r->region = {t.start, t.length};
        break;
    case kVariantPart:
        for (int32_t i = 0; i < t.length; ++i) s[i] = upper(s[i]);
        extendSpan(r->variant, t);
        break;
    case kKeywordNamePart:
        for (int32_t i = 0; i < t.length; ++i) s[i] = lower(s[i]);
        extendSpan(r->keywords, t);
        break;
    case kKeywordValuePart:
        extendSpan(r->keywords, t);
        break;
    }
}

// The span's text joined to another with "_" ("zh" + "TW" → "zh_TW").
void joinSpans(const LocaleRecord* r, const LocaleSpan& a, const LocaleSpan& b, char* out, size_t capacity) {
    out[0] = 0;
    if (a.start < 0 || b.start < 0 || size_t(a.length + b.length + 2) > capacity) return;
    std::memcpy(out, r->name + a.start, size_t(a.length));
    out[a.length] = '_';
    std::memcpy(out + a.length + 1, r->name + b.start, size_t(b.length));
    out[a.length + 1 + b.length] = 0;
}

void copySpan(const LocaleRecord* r, const LocaleSpan& span, char* out, size_t capacity) {
    out[0] = 0;
    if (span.start < 0 || size_t(span.length) + 1 > capacity) return;
    std::memcpy(out, r->name + span.start, size_t(span.length));
    out[span.length] = 0;
}

void deriveLikelySubtags(LocaleRecord* r) {
    char language[LocaleRecord::kNameCapacity];
    copySpan(r, r->language, language, sizeof language);
    const char* rowScript = nullptr;
    const char* rowRegion = nullptr;
    const bool hasRow = likelySubtagsOfLanguage(language, &rowScript, &rowRegion);

    char key[LocaleRecord::kNameCapacity];
    char script[sizeof r->likelyScript] = {};
    if (r->region.start >= 0) {
        joinSpans(r, r->language, r->region, key, sizeof key);
        if (const char* s = lookupPair(kScriptByRegion, std::size(kScriptByRegion), key))
            std::strncpy(script, s, sizeof script - 1);
    } else {
        copySpan(r, r->script, script, sizeof script);
    }
    if (!script[0] && hasRow) std::strncpy(script, rowScript, sizeof script - 1);
    std::memcpy(r->likelyScript, script, sizeof script);

    char region[sizeof r->likelyRegion] = {};
    if (script[0]) {
        joinSpans(r, r->language, r->script, key, sizeof key);
        if (const char* s = lookupPair(kRegionByScript, std::size(kRegionByScript), key))
            std::strncpy(region, s, sizeof region - 1);
    } else {
        copySpan(r, r->region, region, sizeof region);
    }
    if (!region[0] && hasRow) std::strncpy(region, rowRegion, sizeof region - 1);
    std::memcpy(r->likelyRegion, region, sizeof region);
}

void parseInto(LocaleRecord* r, const char* text) {
    const size_t n = std::strlen(text);
    if (n < LocaleRecord::kNameCapacity) std::memcpy(r->name, text, n + 1);
    const int32_t end = int32_t(std::strlen(r->name));
    int32_t state = 0;
    int32_t pos = 0;
    bool first = true;
    for (;;) {
        Token t;
        const bool started = nextToken(r->name, end, &pos, &t);
        const GrammarRow* row = started ? matchGrammar(state, t) : nullptr;
        if (!row) {
            // Text that is no identifier of this grammar is a language as a
            // whole; in a keyword list a bad token only ends it.
            if ((started || first) && state <= 3) {
                for (int32_t i = 0; i < end; ++i) r->name[i] = lower(r->name[i]);
                r->language = {0, end};
            }
            break;
        }
        applyPart(r, row->part, t);
        state = row->next;
        first = false;
    }
    deriveLikelySubtags(r);
}

// The token walk over the keyword span.
template <typename Visit>
void walkKeywords(const LocaleRecord* r, Visit visit) {
    if (r->keywords.start < 0) return;
    char text[LocaleRecord::kNameCapacity];
    std::memcpy(text, r->name, sizeof text);
    int32_t pos = r->keywords.start;
    const int32_t end = r->keywords.start + r->keywords.length;
    Token t;
    while (nextToken(text, end, &pos, &t))
        if (!visit(t)) return;
}

int32_t copyOut(const char* value, int32_t length, char* buffer, int32_t capacity, int32_t* status) {
    if (capacity == 0) return length + 1;
    if (!buffer || capacity < length + 1) {
        if (buffer && capacity > 0) buffer[0] = 0;
        *status = kBufferOverflowError;
        return 0;
    }
    std::memcpy(buffer, value, size_t(length));
    buffer[length] = 0;
    return length + 1;
}

int32_t copySpanOut(const LocaleRecord* r, const LocaleSpan& span, char* buffer, int32_t capacity,
                    int32_t* status) {
    if (span.start < 0) return copyOut("", 0, buffer, capacity, status);
    return copyOut(r->name + span.start, span.length, buffer, capacity, status);
}

bool isKeywordName(const Token& t) {
    return t.separator == ';' || t.separator == '>';
}

} // namespace

bool likelySubtagsOfLanguage(const char* language, const char** script, const char** region) {
    size_t lo = 0, hi = std::size(kLikelySubtags);
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = std::strcmp(kLikelySubtags[mid].language, language);
        if (c == 0) {
            *script = kLikelySubtags[mid].script;
            *region = kLikelySubtags[mid].region;
            return true;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}

const LikelySubtagRow* likelySubtagRows(size_t* count) {
    *count = std::size(kLikelySubtags);
    return kLikelySubtags;
}

LocaleRecord* parseLocaleRecord(const char* text, int32_t* status) {
    auto* r = new (std::nothrow) LocaleRecord;
    if (!r) {
        *status = kMemoryAllocationError;
        return nullptr;
    }
    const char* name = text ? text : kDefaultLocaleName;
    // A name longer than a record holds is no name: the record stays empty
    // and the caller hears why, rather than a success over nothing.
    if (std::strlen(name) >= LocaleRecord::kNameCapacity) *status = kIllegalArgumentError;
    parseInto(r, name);
    return r;
}

LocaleRecord* LocaleRecord::copy(const LocaleRecord* record, int32_t* status) {
    if (!record) return parseLocaleRecord(kDefaultLocaleName, status);
    auto* r = new (std::nothrow) LocaleRecord(*record);
    if (!r) {
        *status = kMemoryAllocationError;
        return nullptr;
    }
    r->platformLocale = record->platformLocale ? record->platformLocale->copy() : nullptr;
    return r;
}

void LocaleRecord::release(LocaleRecord* record) {
    if (!record) return;
    hostcf::PlatformLocale::release(record->platformLocale);
    delete record;
}

int32_t localeField(const LocaleRecord* r, int32_t kind, char* buffer, int32_t capacity, int32_t* status) {
    if (!r || kind < kFieldName || kind > kFieldVariant) {
        *status = kIllegalArgumentError;
        return 0;
    }
    switch (kind) {
    case kFieldName:
        return copyOut(r->name, int32_t(std::strlen(r->name)), buffer, capacity, status);
    case kFieldLanguage:
        return copySpanOut(r, r->language, buffer, capacity, status);
    case kFieldScript:
        return copySpanOut(r, r->script, buffer, capacity, status);
    case kFieldLikelyScript:
        return copyOut(r->likelyScript, int32_t(std::strlen(r->likelyScript)), buffer, capacity, status);
    case kFieldRegion:
        return copySpanOut(r, r->region, buffer, capacity, status);
    case kFieldLikelyRegion:
        return copyOut(r->likelyRegion, int32_t(std::strlen(r->likelyRegion)), buffer, capacity, status);
    default:
        return copySpanOut(r, r->variant, buffer, capacity, status);
    }
}

namespace {
int32_t withFallback(const LocaleRecord* r, int32_t explicitKind, int32_t likelyKind, char* buffer,
                     int32_t capacity, int32_t* status) {
    int32_t n = localeField(r, explicitKind, buffer, capacity, status);
    const bool empty = capacity == 0 ? n <= 1 : (n <= 1);
    if (!r || !empty) return n;
    n = localeField(r, likelyKind, buffer, capacity, status);
    mergeStatus(status, kUsingFallbackWarning);
    return n;
}
} // namespace

int32_t localeScriptWithFallback(const LocaleRecord* r, char* buffer, int32_t capacity, int32_t* status) {
    return withFallback(r, kFieldScript, kFieldLikelyScript, buffer, capacity, status);
}

int32_t localeRegionWithFallback(const LocaleRecord* r, char* buffer, int32_t capacity, int32_t* status) {
    return withFallback(r, kFieldRegion, kFieldLikelyRegion, buffer, capacity, status);
}

int32_t localeKeywordCount(const LocaleRecord* r, int32_t* status) {
    if (!r) {
        *status = kIllegalArgumentError;
        return 0;
    }
    int32_t count = 0;
    walkKeywords(r, [&](const Token& t) {
        if (isKeywordName(t)) ++count;
        return true;
    });
    return count;
}

int32_t localeKeywordName(const LocaleRecord* r, int32_t index, char* buffer, int32_t capacity,
                          int32_t* status) {
    if (!r) {
        *status = kIllegalArgumentError;
        return 0;
    }
    int32_t seen = 0;
    int32_t result = -1;
    walkKeywords(r, [&](const Token& t) {
        if (!isKeywordName(t)) return true;
        if (seen++ != index) return true;
        result = copyOut(r->name + t.start, t.length, buffer, capacity, status);
        return false;
    });
    if (result < 0) {
        *status = kIndexOutOfBoundsError;
        return 0;
    }
    return result;
}

int32_t localeKeywordValue(const LocaleRecord* r, const char* name, char* buffer, int32_t capacity,
                           int32_t* status) {
    if (!r || !name) {
        *status = kIllegalArgumentError;
        return 0;
    }
    const size_t nameLength = std::strlen(name);
    bool found = false;
    bool afterName = false;
    int32_t valueStart = -1;
    walkKeywords(r, [&](const Token& t) {
        if (afterName) {
            if (t.separator == '=') valueStart = t.start;
            return false;
        }
        if (isKeywordName(t) && size_t(t.length) == nameLength &&
            std::memcmp(r->name + t.start, name, nameLength) == 0) {
            found = true;
            afterName = true;
        }
        return true;
    });
    if (!found) {
        *status = kIndexOutOfBoundsError;
        return 0;
    }
    if (valueStart < 0) {
        *status = kUnexpectedToken;
        return 0;
    }
    int32_t end = valueStart;
    while (r->name[end] && (isLetter(r->name[end]) || isDigit(r->name[end]) || r->name[end] == '-')) ++end;
    const int32_t length = end - valueStart;
    if (capacity == 0) return length + 1;
    if (!buffer || capacity < length + 1) return 0;
    std::memcpy(buffer, r->name + valueStart, size_t(length));
    buffer[length] = 0;
    return length + 1;
}

int32_t localeCharacterOrder(const LocaleRecord* r, int32_t* status) {
    char script[6] = {};
    localeScriptWithFallback(r, script, sizeof script, status);
    for (const DirectionRow& row : kDirections)
        if (std::strcmp(row.script, script) == 0) return row.direction;
    return 1;
}

} // namespace globalization
