#include "player/storage/sql/SqlDates.h"

#include <sqlite3.h>

#include <cmath>

namespace player::sql {
namespace {

constexpr int64_t kMsPerDay = 86400000;

} // namespace

int64_t julianDayMilliseconds(const SqlDateComponents& date) {
    int y = date.year;
    int m = date.month;
    int d = date.day;
    if (m <= 2) {
        y--;
        m += 12;
    }
    int a = y / 100;
    int b = 2 - a + (a / 4);
    int x1 = 36525 * (y + 4716) / 100;
    int x2 = 306001 * (m + 1) / 10000;
    auto jd = int64_t((x1 + x2 + d + b - 1524.5) * double(kMsPerDay));
    jd += int64_t(date.hour) * 3600000 + int64_t(date.minute) * 60000 + int64_t(date.second) * 1000 +
          date.millisecond;
    return jd;
}

SqlDateComponents julianDayToComponents(double julianDay) {
    SqlDateComponents out;
    auto jd = int64_t(julianDay * double(kMsPerDay) + 0.5);
    int z = int((jd + 43200000) / kMsPerDay);
    int a = int((z - 1867216.25) / 36524.25);
    a = z + 1 + a - (a / 4);
    int b = a + 1524;
    int c = int((b - 122.1) / 365.25);
    int d = (36525 * (c & 32767)) / 100;
    int e = int((b - d) / 30.6001);
    int x1 = int(30.6001 * e);
    out.day = b - d - x1;
    out.month = e < 14 ? e - 1 : e - 13;
    out.year = out.month > 2 ? c - 4716 : c - 4715;
    // The clock fields in whole milliseconds: splitting a floating-point
    // seconds value would read 5 ms back as 4.
    int64_t dayMs = (jd + 43200000) % kMsPerDay;
    if (dayMs < 0) dayMs += kMsPerDay;
    out.hour = int(dayMs / 3600000);
    out.minute = int(dayMs / 60000 % 60);
    out.second = int(dayMs / 1000 % 60);
    out.millisecond = int(dayMs % 1000);
    return out;
}

int bindDate(sqlite3_stmt* statement, int index, const SqlDateComponents& date) {
    return sqlite3_bind_double(statement, index, double(julianDayMilliseconds(date)) / double(kMsPerDay));
}

} // namespace player::sql
