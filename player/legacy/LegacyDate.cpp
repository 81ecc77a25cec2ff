#include "player/legacy/LegacyDate.h"
#include "player/foundation/ContentVersions.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "gc/SystemAlloc.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/PlayerMath.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"

namespace player {

namespace legacydate {

namespace {

constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr int32_t kMonthStarts[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

const int32_t* monthTable(double year) {
    return kMonthStarts[inLeapYear(year) ? 1 : 0];
}

double toInteger(double x) {
    return std::isfinite(x) ? std::trunc(x) : x;
}

// A component: the remainder made positive, truncated to an integer.
int32_t positiveRemainder(double value, double modulus) {
    double r = std::fmod(value, modulus);
    if (r < 0) r += modulus;
    return std::isfinite(r) ? int32_t(r) : 0;
}

} // namespace

double day(double t) {
    return std::floor(t / kMsPerDay);
}

double timeWithinDay(double t) {
    return std::fmod(t, kMsPerDay);
}

double dayFromYear(double y) {
    return 365.0 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
           std::floor((y - 1601) / 400);
}

bool inLeapYear(double y) {
    return (std::fmod(y, 4) == 0 && std::fmod(y, 100) != 0) || std::fmod(y, 400) == 0;
}

double yearFromTime(double t) {
    if (!std::isfinite(t)) return kNaN;
    double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
    while (dayFromYear(y) * kMsPerDay > t) --y;
    while (dayFromYear(y + 1) * kMsPerDay <= t) ++y;
    return y;
}

int32_t monthFromTime(double t) {
    const double year = yearFromTime(t);
    if (std::isnan(year)) return 12;
    const double d = day(t) - dayFromYear(year);
    const int32_t* table = monthTable(year);
    for (int32_t m = 0; m < 12; ++m)
        if (d < table[m + 1]) return m;
    return 12;
}

int32_t dateFromTime(double t) {
    const double year = yearFromTime(t);
    if (std::isnan(year)) return 0;
    const double d = day(t) - dayFromYear(year);
    const int32_t m = monthFromTime(t);
    return int32_t(d - monthTable(year)[m] + 1);
}

int32_t weekDay(double t) {
    return positiveRemainder(day(t) + 4, 7);
}

int32_t hourFromTime(double t) {
    return positiveRemainder(std::floor((t + 0.5) / kMsPerHour), 24);
}

int32_t minFromTime(double t) {
    return positiveRemainder(std::floor(t / kMsPerMinute), 60);
}

int32_t secFromTime(double t) {
    return positiveRemainder(std::floor(t / kMsPerSecond), 60);
}

int32_t msFromTime(double t) {
    return positiveRemainder(t, kMsPerSecond);
}

double makeTime(double hours, double minutes, double seconds, double ms) {
    return toInteger(hours) * kMsPerHour + toInteger(minutes) * kMsPerMinute +
           toInteger(seconds) * kMsPerSecond + toInteger(ms);
}

double makeDay(double year, double month, double date) {
    const double y = toInteger(year), m = toInteger(month), dt = toInteger(date);
    if (!std::isfinite(y) || !std::isfinite(m)) return kNaN;
    // The year as a 32-bit integer; years beyond it are no valid date.
    const double ymWide = y + std::floor(m / 12);
    if (ymWide < -2147483648.0 || ymWide > 2147483647.0) return kNaN;
    const int32_t ym = int32_t(ymWide);
    double mn = std::fmod(m, 12);
    if (mn < 0) mn += 12;
    return dayFromYear(ym) + monthTable(ym)[int32_t(mn)] + dt - 1;
}

double makeDateFromArgs(const double args[7]) {
    double year = args[0];
    if (year < 100) year += 1900;
    return makeDay(year, args[1], args[2]) * kMsPerDay + makeTime(args[3], args[4], args[5], args[6]);
}

namespace {

double standardOffset(double t) {
    return std::isfinite(t) ? timeZoneOffsetMs(t) : 0.0;
}

double daylightSaving(double t) {
    return std::isfinite(t) ? daylightOffsetMs(t) : 0.0;
}

} // namespace

double localTime(double t) {
    return t + standardOffset(t) + daylightSaving(t);
}

double utcFromLocal(double local) {
    const double l = local - standardOffset(local);
    return l - daylightSaving(l);
}

double timeClip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > 8.64e15) return kNaN;
    return toInteger(t) + 0.0;
}

double timeZoneOffsetMinutes(double t) {
    return (t - localTime(t)) / kMsPerMinute;
}

} // namespace legacydate

using namespace legacydate;

std::string formatDateText(double t) {
    static constexpr char kDays[] = "SunMonTueWedThuFriSat";
    static constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (std::isnan(t)) return "Invalid Date";
    const double local = localTime(t);
    const int32_t month = monthFromTime(local);
    const int32_t weekday = weekDay(local);
    if (month < 0 || month > 11 || weekday < 0 || weekday > 6) return "Invalid Date";
    const double offsetWide = std::trunc((local - t) / 60000.0);
    const int32_t offset = std::isfinite(offsetWide) ? int32_t(offsetWide) : 0;
    const int32_t magnitude = offset < 0 ? -offset : offset;
    char text[96];
    std::snprintf(text, sizeof text, "%.3s %.3s %d %02d:%02d:%02d GMT%c%02d%02d %.0f", kDays + 3 * weekday,
                  kMonths + 3 * month, dateFromTime(local), hourFromTime(local), minFromTime(local),
                  secFromTime(local), offset >= 0 ? '+' : '-', magnitude / 60, magnitude % 60,
                  yearFromTime(local));
    return text;
}

namespace {

void freeDateValue(ScriptObject*, uintptr_t data) {
    HXgc::systemFreeIfSet(reinterpret_cast<void*>(data));
}

double* dateSlot(ScriptObject* object) {
    if (!object || object->kind() != kDateKind || !object->nativeBlock() ||
        object->nativeBlock()->releaseRoutine != freeDateValue)
        return nullptr;
    return reinterpret_cast<double*>(object->nativeData());
}

void storeDateResult(LegacyPlayer& player, LegacyNativeCall& call, double value) {
    ScriptAtom::assignCounted(&call.result, ScriptAtom::fromNumber(value, player.collector()));
}

void storeDateText(LegacyPlayer& player, LegacyNativeCall& call, double t, int32_t version) {
    ScriptAtom::assignCounted(&call.result,
                              ScriptAtom::fromCString(formatDateText(t).c_str(), &player, version));
}

int32_t callingVersion(LegacyPlayer& player) {
    return player.runningCode() ? player.actionContextVersion() : player.rootContentVersion();
}

} // namespace

bool legacyDateValue(ScriptObject* object, double* time) {
    double* slot = dateSlot(object);
    if (!slot) return false;
    *time = *slot;
    return true;
}

bool makeLegacyDate(ScriptObject* object, double time) {
    if (!object) return false;
    if (double* existing = dateSlot(object)) {
        *existing = time;
        return true;
    }
    auto* value =
        static_cast<double*>(HXgc::systemMalloc(sizeof(double), HXgc::kSystemZero | HXgc::kSystemCanFail));
    if (!value) return false;
    *value = time;
    object->setNativeData(reinterpret_cast<uintptr_t>(value));
    object->setKind(kDateKind);
    object->setNativeFinalizer(freeDateValue);
    return true;
}

void legacyDateHandler(LegacyPlayer& player, LegacyNativeCall& call) {
    const int32_t method = int32_t(call.nativeData);
    const int32_t version = callingVersion(player);

    // At most seven numbers, up to the first undefined argument.
    double args[7];
    bool present[7] = {};
    int32_t count = 0;
    for (; count < 7 && count < call.argumentCount; ++count) {
        const ScriptAtom value = call.argument(count).unboxed();
        if (value.isUndefined()) break;
        args[count] = player.atomToNumber(value, false);
        present[count] = true;
    }

    if (method == 256 || method == 257) {
        static constexpr double kDefaults[7] = {0, 0, 1, 0, 0, 0, 0};
        for (int32_t i = count; i < 7; ++i) args[i] = kDefaults[i];
        if (method == 257) {
            if (count >= 2) storeDateResult(player, call, makeDateFromArgs(args));
            return;
        }
        if (!call.construct) {
            storeDateText(player, call, wallClockMs(), version);
            return;
        }
        ScriptObject* self = player.atomToObject(call.thisAtom);
        if (!self) return;
        double time;
        if (count == 0) {
            time = wallClockMs();
            if (version >= contentversion::kRoundedDateNow) time = roundHalfUp(time);
        } else if (count == 1) {
            time = args[0];
        } else {
            time = utcFromLocal(makeDateFromArgs(args));
        }
        makeLegacyDate(self, time);
        return;
    }

    double* slot = dateSlot(call.thisAtom.unboxed().asObject());
    if (!slot) return;
    for (int32_t i = count; i < 7; ++i) args[i] = std::numeric_limits<double>::quiet_NaN();
    const double t = *slot;
    const bool utc = method >= 128;
    const int32_t n = utc ? method - 128 : method;

    if (n == 16) {
        storeDateResult(player, call, t);
        return;
    }
    if (n == 18) {
        storeDateResult(player, call, timeZoneOffsetMinutes(t));
        return;
    }
    if (n == 17) {
        *slot = timeClip(args[0]);
        storeDateResult(player, call, *slot);
        return;
    }
    if (n == 19) {
        storeDateText(player, call, t, version);
        return;
    }
    if (n >= 0 && n <= 8 && std::isnan(t)) {
        storeDateResult(player, call, t);
        return;
    }
    const double local = utc ? t : localTime(t);
    double result = 0;
    switch (n) {
    case 0:
        storeDateResult(player, call, yearFromTime(local));
        return;
    case 1:
        storeDateResult(player, call, yearFromTime(local) - 1900);
        return;
    case 2:
        storeDateResult(player, call, monthFromTime(local));
        return;
    case 3:
        storeDateResult(player, call, dateFromTime(local));
        return;
    case 4:
        storeDateResult(player, call, weekDay(local));
        return;
    case 5:
        storeDateResult(player, call, hourFromTime(local));
        return;
    case 6:
        storeDateResult(player, call, minFromTime(local));
        return;
    case 7:
        storeDateResult(player, call, secFromTime(local));
        return;
    case 8:
        storeDateResult(player, call, msFromTime(local));
        return;
    case 9:
    case 10:
    case 11:
    case 20: {
        double year = yearFromTime(local);
        double month = monthFromTime(local);
        double date = dateFromTime(local);
        if (n == 9 || n == 20) {
            year = args[0];
            if (n == 20 && year >= 0 && year < 100) year += 1900;
            if (present[1]) month = args[1];
            if (present[2]) date = args[2];
        } else if (n == 10) {
            month = std::isnan(args[0]) ? 0 : args[0];
            if (present[1]) {
                date = args[1];
            } else if (version >= contentversion::kSetMonthClampsDay && month >= 0 && month < 12 &&
                       date >= 1 && date <= 31) {
                // A day beyond the new month's last becomes its last.
                const int32_t m = int32_t(month);
                const int32_t* table = kMonthStarts[inLeapYear(year) ? 1 : 0];
                const double last = table[m + 1] - table[m];
                if (date > last) date = last;
            }
        } else {
            date = args[0];
        }
        double timeOfDay = timeWithinDay(local);
        if (timeOfDay < 0 && version >= contentversion::kPositiveTimeOfDay) timeOfDay += kMsPerDay;
        result = makeDay(year, month, date) * kMsPerDay + timeOfDay;
        break;
    }
    case 12:
    case 13:
    case 14:
    case 15: {
        double parts[4] = {double(hourFromTime(local)), double(minFromTime(local)),
                           double(secFromTime(local)), double(msFromTime(local))};
        const int32_t first = n - 12;
        for (int32_t i = first; i < 4; ++i) {
            const int32_t a = i - first;
            if (a == 0 || present[a]) parts[i] = args[a];
        }
        result = day(local) * kMsPerDay + makeTime(parts[0], parts[1], parts[2], parts[3]);
        break;
    }
    default:
        result = local;
        break;
    }
    if (!utc) result = utcFromLocal(result);
    *slot = timeClip(result);
    storeDateResult(player, call, *slot);
}

} // namespace player
