#include "api/services/globalization/DateFormatHandle.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "api/services/globalization/GlobalizationStatus.h"
#include "host/corefoundation/HostCFDateFormatter.h"

namespace globalization {

namespace {

bool validStyle(int32_t style) {
    return style >= kLongStyle && style <= kMediumStyle;
}

hostcf::DateFormatterStyle platformStyle(int32_t style) {
    switch (style) {
    case kLongStyle:
        return hostcf::kDateFormatterLongStyle;
    case kShortStyle:
        return hostcf::kDateFormatterShortStyle;
    case kMediumStyle:
        return hostcf::kDateFormatterMediumStyle;
    default: // custom (the pattern is set) and none
        return hostcf::kDateFormatterNoStyle;
    }
}

struct PatternLetter {
    char letter;
    int32_t longest, cutTo;
};
constexpr PatternLetter kPatternLetters[] = {
    {'E', 5, 4}, {'y', 5, 5}, {'M', 5, 4}, {'d', 2, 2}, {'G', 1, 1}, {'H', 2, 2}, {'h', 2, 2},
    {'K', 2, 2}, {'k', 2, 2}, {'m', 2, 2}, {'s', 2, 2}, {'a', 1, 1}, {'z', 4, 4}, {'Z', 4, 4},
    {'v', 4, 4}, {'Q', 4, 4}, {'D', 3, 3}, {'F', 1, 1}, {'w', 2, 2}, {'W', 1, 1}, {'S', 5, 5},
};

const PatternLetter* patternLetter(char16_t c) {
    for (const PatternLetter& p : kPatternLetters)
        if (c == char16_t(p.letter)) return &p;
    return nullptr;
}

bool asciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

int32_t patternLength(const DateFormatHandle* h) {
    int32_t n = 0;
    while (n < DateFormatHandle::kPatternCapacity && h->pattern[n]) ++n;
    return n;
}

struct FormatterDeleter {
    void operator()(hostcf::DateFormatter* f) const { hostcf::DateFormatter::release(f); }
};
using Formatter = std::unique_ptr<hostcf::DateFormatter, FormatterDeleter>;

// The platform formatter of the handle's state; null with status 11.
Formatter platformFormatter(const DateFormatHandle* h, int32_t* status) {
    const hostcf::PlatformLocale* locale = h->locales.actual ? h->locales.actual->platformLocale : nullptr;
    Formatter f(
        hostcf::DateFormatter::create(locale, platformStyle(h->dateStyle), platformStyle(h->timeStyle)));
    if (!f) {
        *status = kPlatformAPIFailed;
        return nullptr;
    }
    if (h->dateStyle == kCustomStyle) f->setFormat(std::u16string(h->pattern, size_t(patternLength(h))));
    return f;
}

int32_t copyUnits(const std::u16string& text, char16_t* buffer, int32_t capacity, int32_t* status) {
    const int32_t length = int32_t(text.size());
    if (capacity == 0) return length + 1;
    if (!buffer || capacity < length + 1) {
        *status = kBufferOverflowError;
        return 0;
    }
    std::memcpy(buffer, text.data(), sizeof(char16_t) * text.size());
    buffer[length] = 0;
    return length + 1;
}

bool symbolsOf(DateFormatHandle* h, int32_t kind, std::vector<std::u16string>* names, int32_t* status) {
    static constexpr hostcf::DateFormatterSymbols kSymbols[] = {
        hostcf::kDateFormatterMonthSymbols,        hostcf::kDateFormatterStandaloneMonthSymbols,
        hostcf::kDateFormatterShortMonthSymbols,   hostcf::kDateFormatterWeekdaySymbols,
        hostcf::kDateFormatterShortWeekdaySymbols, hostcf::kDateFormatterVeryShortStandaloneWeekdaySymbols,
    };
    if (!h || kind < kMonthNames || kind > kVeryShortStandaloneWeekdayNames) {
        *status = kIllegalArgumentError;
        return false;
    }
    Formatter f = platformFormatter(h, status);
    if (!f) return false;
    if (!f->copySymbols(kSymbols[kind - 1], names)) {
        *status = kPlatformAPIFailed;
        return false;
    }
    return true;
}

} // namespace

DateFormatHandle* openDateFormat(int32_t dateStyle, int32_t timeStyle, const LocaleRecord* requested,
                                 int32_t* status) {
    if (!validStyle(dateStyle) || !validStyle(timeStyle)) {
        *status = kIllegalArgumentError;
        return nullptr;
    }
    auto* h = new (std::nothrow) DateFormatHandle;
    if (!h) {
        *status = kMemoryAllocationError;
        return nullptr;
    }
    if (!openServiceLocales(&h->locales, requested, "calendar", status)) {
        delete h;
        return nullptr;
    }
    h->dateStyle = dateStyle;
    h->timeStyle = timeStyle;
    return h;
}

void closeDateFormat(DateFormatHandle* h) {
    if (!h) return;
    closeServiceLocales(&h->locales);
    delete h;
}

void setDateStyles(DateFormatHandle* h, int32_t dateStyle, int32_t timeStyle, int32_t* status) {
    if (!h || !validStyle(dateStyle) || !validStyle(timeStyle)) {
        *status = kIllegalArgumentError;
        return;
    }
    h->dateStyle = dateStyle;
    h->timeStyle = timeStyle;
    h->pattern[0] = 0;
}

void setDatePattern(DateFormatHandle* h, const char16_t* text, int32_t count, int32_t* status) {
    if (!h || !text) {
        *status = kIllegalArgumentError;
        return;
    }
    int32_t n = 0;
    if (count < 0)
        while (text[n]) ++n;
    else
        n = count;
    if (n > DateFormatHandle::kPatternCapacity - 1) {
        *status = kPatternSyntaxError;
        return;
    }
    bool quoted = false;
    for (int32_t i = 0; i < n; ++i) {
        if (text[i] == u'\'')
            quoted = !quoted;
        else if (!quoted && asciiLetter(text[i]) && !patternLetter(text[i])) {
            *status = kPatternSyntaxError;
            return;
        }
    }
    std::u16string pattern(text, size_t(n));
    quoted = false;
    for (size_t i = 0; i < pattern.size();) {
        const char16_t c = pattern[i];
        if (c == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        const PatternLetter* letter = quoted ? nullptr : patternLetter(c);
        if (!letter) {
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        if (int32_t(run) > letter->longest) {
            pattern.erase(i + size_t(letter->cutTo), run - size_t(letter->cutTo));
            run = size_t(letter->cutTo);
            mergeStatus(status, kUsingFallbackWarning);
        }
        i += run;
    }
    if (quoted) {
        // No room for the closing quote: refused whole, the pattern before
        // kept (an emptied one would format every date to nothing).
        if (int32_t(pattern.size()) >= DateFormatHandle::kPatternCapacity - 1) {
            *status = kBufferOverflowError;
            return;
        }
        pattern += u'\'';
        mergeStatus(status, kUsingFallbackWarning);
    }
    std::memcpy(h->pattern, pattern.data(), sizeof(char16_t) * pattern.size());
    h->pattern[pattern.size()] = 0;
    h->dateStyle = kCustomStyle;
}

int32_t getDatePattern(DateFormatHandle* h, char16_t* buffer, int32_t capacity, int32_t* status) {
    if (!h) {
        *status = kIllegalArgumentError;
        return 0;
    }
    if (h->dateStyle == kCustomStyle)
        return copyUnits(std::u16string(h->pattern, size_t(patternLength(h))), buffer, capacity, status);
    Formatter f = platformFormatter(h, status);
    if (!f) return 0;
    return copyUnits(f->format(), buffer, capacity, status);
}

int32_t getStyle(DateFormatHandle* h, int32_t which, int32_t* status) {
    if (!h || which < 0 || which > 2) {
        *status = kIllegalArgumentError;
        return -1;
    }
    if (which == 1) return h->dateStyle;
    if (which == 2) return h->timeStyle;
    Formatter f = platformFormatter(h, status);
    if (!f) return -1;
    return f->firstWeekday() - 1;
}

int32_t nameCount(DateFormatHandle* h, int32_t kind, int32_t* status) {
    std::vector<std::u16string> names;
    if (!symbolsOf(h, kind, &names, status)) return -1;
    return int32_t(names.size());
}

int32_t nameAt(DateFormatHandle* h, int32_t kind, int32_t index, char16_t* buffer, int32_t capacity,
               int32_t* status) {
    std::vector<std::u16string> names;
    if (!symbolsOf(h, kind, &names, status)) return 0;
    if (index < 0 || size_t(index) >= names.size()) {
        *status = kIndexOutOfBoundsError;
        return 0;
    }
    return copyUnits(names[size_t(index)], buffer, capacity, status);
}

int32_t formatDateTime(DateFormatHandle* h, const DateTimeRecord& r, char16_t* buffer, int32_t capacity,
                       int32_t* status) {
    if (!h || r.year <= 1600 || r.year > 30827) {
        *status = kIllegalArgumentError;
        return 0;
    }
    const hostcf::FormatterTimeZone zone = r.utc ? hostcf::FormatterTimeZone::withTimeIntervalFromGMT(0)
                                                 : hostcf::FormatterTimeZone::copyDefault();
    hostcf::AbsoluteTime at = 0;
    if (!hostcf::gregorianDateGetAbsoluteTime(r.year, r.month, r.day, r.hours, r.minutes,
                                              double(r.seconds) + double(r.milliseconds) / 1000.0, zone,
                                              &at)) {
        *status = kPlatformAPIFailed;
        return 0;
    }
    Formatter f = platformFormatter(h, status);
    if (!f) return 0;
    f->setTimeZone(zone);
    return copyUnits(f->stringWithAbsoluteTime(at), buffer, capacity, status);
}

} // namespace globalization
