// Dates formatted by a locale's date and time styles or by a custom
// pattern, the month and weekday names and the first day of the week, over
// the locale pair of the "calendar" service. Every operation makes a
// platform formatter from the handle's state, uses it and releases it.
#pragma once

#include <cstdint>

#include "api/services/globalization/LocaleMatching.h"

namespace globalization {

// The internal styles; a date style of custom means the pattern is in force.
enum DateStyle : int32_t {
    kCustomStyle = 0,
    kLongStyle = 1,
    kShortStyle = 2,
    kNoneStyle = 3,
    kMediumStyle = 4
};

// The name lists: 1 months, 2 stand-alone months, 3 short months,
// 4 weekdays, 5 short weekdays, 6 very short stand-alone weekdays.
enum DateNameKind : int32_t {
    kMonthNames = 1,
    kStandaloneMonthNames = 2,
    kShortMonthNames = 3,
    kWeekdayNames = 4,
    kShortWeekdayNames = 5,
    kVeryShortStandaloneWeekdayNames = 6,
};

struct DateFormatHandle {
    static constexpr int32_t kPatternCapacity = 256; // units, the NUL included

    ServiceLocales locales;
    int32_t dateStyle = kLongStyle;
    int32_t timeStyle = kLongStyle;
    char16_t pattern[kPatternCapacity] = {};
};

struct DateTimeRecord {
    int32_t year, month, day, hours, minutes, seconds; // month 1-12
    bool utc;
    // Within the second, for a pattern's fractions of a second ("SSS").
    int32_t milliseconds = 0;
};

// Both styles 1 to 4, else status 6 and null.
DateFormatHandle* openDateFormat(int32_t dateStyle, int32_t timeStyle, const LocaleRecord* requested,
                                 int32_t* status);
void closeDateFormat(DateFormatHandle* handle);
// Both 1 to 4 (else status 6, nothing changes); clears the custom pattern.
void setDateStyles(DateFormatHandle* handle, int32_t dateStyle, int32_t timeStyle, int32_t* status);
// count -1: up to the NUL. Status 3 for a pattern of more than 255 units or
// a letter outside the pattern letters (nothing changes); runs too long for
// their letter are cut, and an open quote closed, with status -127; an open
// quote with no room left to close it is status 13 (nothing changes).
void setDatePattern(DateFormatHandle* handle, const char16_t* text, int32_t count, int32_t* status);
// The length with its NUL (capacity 0: the length needed; status 13 when it
// does not fit): the custom pattern, or the styles' own.
int32_t getDatePattern(DateFormatHandle* handle, char16_t* buffer, int32_t capacity, int32_t* status);
// which 1: date style, 2: time style, 0: first weekday (0 for Sunday).
int32_t getStyle(DateFormatHandle* handle, int32_t which, int32_t* status);
int32_t nameCount(DateFormatHandle* handle, int32_t kind, int32_t* status);
int32_t nameAt(DateFormatHandle* handle, int32_t kind, int32_t index, char16_t* buffer, int32_t capacity,
               int32_t* status);
// Years above 1600 and up to 30827 (else status 6 and 0), in UTC or the
// default zone.
int32_t formatDateTime(DateFormatHandle* handle, const DateTimeRecord& record, char16_t* buffer,
                       int32_t capacity, int32_t* status);

} // namespace globalization
