// The foundation framework's date formatters, calendars and Gregorian
// dates, provided over ICU's date formats and calendars. A formatter is
// made for a locale and a date and a time style (or a pattern). The
// stand-in keeps the ICU formatters it opened (per thread, by locale,
// styles and pattern) and hands out light formatters over them that keep
// their own pattern and zone and apply them at use, so that a formatter
// made for every operation costs neither an ICU open nor a deep ICU clone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/corefoundation/HostCFTime.h"

namespace hostcf {

class PlatformLocale;

enum DateFormatterStyle : int32_t {
    kDateFormatterNoStyle = 0,
    kDateFormatterShortStyle = 1,
    kDateFormatterMediumStyle = 2,
    kDateFormatterLongStyle = 3,
    kDateFormatterFullStyle = 4,
};

// The name arrays a formatter holds.
enum DateFormatterSymbols : int32_t {
    kDateFormatterMonthSymbols,
    kDateFormatterStandaloneMonthSymbols,
    kDateFormatterShortMonthSymbols,
    kDateFormatterWeekdaySymbols,
    kDateFormatterShortWeekdaySymbols,
    kDateFormatterVeryShortStandaloneWeekdaySymbols,
};

// A zone for formatting: the process's default zone, or a fixed offset.
struct FormatterTimeZone {
    bool isDefault = true;
    int32_t secondsFromGMT = 0;

    static FormatterTimeZone copyDefault() { return {}; }
    static FormatterTimeZone withTimeIntervalFromGMT(int32_t seconds) { return {false, seconds}; }
};

class DateFormatter {
public:
    // Null when ICU has no formatter for the locale (null: the root locale)
    // and styles.
    static DateFormatter* create(const PlatformLocale* locale, DateFormatterStyle dateStyle,
                                 DateFormatterStyle timeStyle);
    // Null is ignored.
    static void release(DateFormatter* formatter);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    // The pattern in force (the styles' own until one is set).
    std::u16string format() const;
    bool setFormat(const std::u16string& pattern);
    void setTimeZone(const FormatterTimeZone& zone);
    std::u16string stringWithAbsoluteTime(AbsoluteTime at) const;
    // False when the locale has no such names.
    bool copySymbols(DateFormatterSymbols which, std::vector<std::u16string>* out) const;
    // The calendar's first day of the week, 1 for Sunday.
    int32_t firstWeekday() const;

private:
    DateFormatter(std::string key, void* format) : key_(std::move(key)), format_(format) {}
    std::string key_; // locale and styles
    void* format_;    // the kept ICU formatter of key_ and the pattern in force
    FormatterTimeZone zone_;
};

// The absolute time of a Gregorian date and time in a zone; false when ICU
// cannot compute it.
bool gregorianDateGetAbsoluteTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                  double second, const FormatterTimeZone& zone, AbsoluteTime* out);

} // namespace hostcf
