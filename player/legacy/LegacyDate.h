// The legacy Date class (class id 103): a legacy object of kind 8 whose
// native data is a heap double, the time value in milliseconds since 1970
// UTC (NaN for an invalid date). The calendar arithmetic is the ECMAScript
// one of the legacy machine, with its differences by content version: the
// wall clock rounded from version 8, the month-end clamp of a month set
// without a day from version 7, and the time of day of dates before 1970
// taken as positive from version 8.
#pragma once

#include <cstdint>
#include <string>

namespace player {

class LegacyPlayer;
class ScriptObject;
struct LegacyNativeCall;

namespace legacydate {

constexpr double kMsPerDay = 86400000.0;

double day(double t);
double timeWithinDay(double t);
double dayFromYear(double year);
bool inLeapYear(double year);
double yearFromTime(double t);
// 0-11 (12 when the day lies beyond the year's table).
int32_t monthFromTime(double t);
int32_t dateFromTime(double t);
int32_t weekDay(double t);
// The hour turns half a millisecond early.
int32_t hourFromTime(double t);
int32_t minFromTime(double t);
int32_t secFromTime(double t);
int32_t msFromTime(double t);
double makeTime(double hours, double minutes, double seconds, double ms);
double makeDay(double year, double month, double date);
// The seven numbers of the constructor or UTC: a year below 100 is 1900 +
// the year.
double makeDateFromArgs(const double args[7]);
double localTime(double t);
double utcFromLocal(double local);
double timeClip(double t);
// (t - LocalTime(t)) / 60,000, not rounded.
double timeZoneOffsetMinutes(double t);

} // namespace legacydate

// The text of a time value in local time ("Mon Dec 14 23:17:55 GMT+0100
// 2026"), "Invalid Date" for NaN.
std::string formatDateText(double t);

// A legacy Date's time value; false for an object that is no Date.
bool legacyDateValue(ScriptObject* object, double* time);
// Makes a legacy object a Date of the time value; false when its value
// cannot be allocated.
bool makeLegacyDate(ScriptObject* object, double time);

void legacyDateHandler(LegacyPlayer& player, LegacyNativeCall& call);

} // namespace player
