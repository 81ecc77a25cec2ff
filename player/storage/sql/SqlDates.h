// Dates as the engine stores them: Julian day numbers, computed from and
// split into calendar and clock fields with the engine's own arithmetic, so
// that a bound date reads back through julianday() and strftime() alike.
#pragma once

#include <cstdint>

struct sqlite3_stmt;

namespace player::sql {

struct SqlDateComponents {
    int year = 0;
    int month = 1; // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;      // whole seconds
    int millisecond = 0; // 0 to 999
};

// The Julian day of a date and time in whole milliseconds.
int64_t julianDayMilliseconds(const SqlDateComponents& date);

// Year, month, day and clock fields of a Julian day number.
SqlDateComponents julianDayToComponents(double julianDay);

// Binds the Julian day of the date to the statement's 1-based parameter as
// a REAL; returns the bind result.
int bindDate(sqlite3_stmt* statement, int index, const SqlDateComponents& date);

} // namespace player::sql
