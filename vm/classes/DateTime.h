// The time-value arithmetic of Date: milliseconds since 1970-01-01 UTC,
// days of exactly 86,400,000 ms, the proleptic Gregorian calendar for every
// year; local time through the platform's zone offset and daylight-saving
// state; the seven text forms and the date-text parser. Free of the VM, so
// the object encodings, the storage layers and the tests can use it alone.
#pragma once

#include <cstdint>
#include <string_view>

namespace qvmplus {

inline constexpr double kMsPerDay = 86400000.0;
inline constexpr double kMsPerHour = 3600000.0;
inline constexpr double kMsPerMinute = 60000.0;
inline constexpr double kMsPerSecond = 1000.0;
inline constexpr double kTimeClipLimit = 8.64e15;

// ---- Calendar
double Day(double t);
double TimeWithinDay(double t);
double DayFromYear(double year);
double TimeFromYear(double year);
int32_t YearFromTime(double t);
bool isLeapYear(int32_t year);
int32_t MonthFromTime(double t);
int32_t DateFromTime(double t);
int32_t WeekDay(double t);
int32_t HourFromTime(double t);
int32_t MinFromTime(double t);
int32_t SecFromTime(double t);
int32_t MsFromTime(double t);
double MakeTime(double hours, double minutes, double seconds, double ms);
double MakeDay(double year, double month, double date);
double MakeDate(double day, double time);
// NaN outside +-8.64e15 or for NaN and infinities; integral, never -0.
double TimeClip(double t);

// ---- Local time
double LocalTZA();
double DaylightSavingTA(double t);
double LocalTime(double t);
// The UTC instant of a local time; a local time inside the hour skipped by
// the switch to daylight saving is moved one hour on.
double UTCFromLocal(double t);
// (t - LocalTime(t)) / 60,000: positive west of UTC.
double timezoneOffsetMinutes(double t);

// The current wall-clock time in whole milliseconds.
void fillCurrentTimeMillis(double* out);
// The time value of the fields (years 0..99 mean 1900..1999), clipped.
void makeDateFromFields(double* out, double year, double month, double date, double hours, double minutes,
                        double seconds, double ms, bool isUTC);

// Field indexes of getDateField: 0..7 the UTC full year, month, date, day,
// hours, minutes, seconds, ms; 8..15 the same in local time; 16 the zone
// offset in minutes; 17 the time value. NaN for an invalid date, 0 above 17.
double getDateField(double t, int32_t index);

// The setters: field 1..7 (full year, month, date, hours, minutes, seconds,
// ms), negative for the UTC forms; values are the converted arguments from
// that field on (none NaN: the caller stops at a NaN). The new time value.
double setDateFields(double t, int32_t field, const double* values, int32_t count);

// Text forms 0..6 (toString, toDateString, toTimeString, toLocaleString,
// toLocaleDateString, toLocaleTimeString, toUTCString) into a buffer of
// kDateTextCapacity units; returns the length. "Invalid Date" for NaN.
inline constexpr int32_t kDateTextCapacity = 256;
int32_t formatDateText(double t, int32_t form, char16_t* buffer);

// The time value of a date text; NaN when it is not recognised.
double parseDateString(std::u16string_view s);

} // namespace qvmplus
