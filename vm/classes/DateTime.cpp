#include "vm/classes/DateTime.h"

#include <cmath>

#include "gc/Platform.h"
#include "vm/core/NumberUtils.h"

namespace qvmplus {

namespace {

// Days before the first of each month, and the year's length last.
constexpr int16_t kMonthStarts[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};
constexpr char kDayNames[] = "SunMonTueWedThuFriSat";
constexpr char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
// The parser's words: twelve months, seven days, then GMT and UTC.
constexpr char kParserWords[] = "JanFebMarAprMayJunJulAugSepOctNovDecSunMonTueWedThuFriSatGMTUTC";

bool isFinite(double x) {
    return !NumberUtils::isNaN(x) && !NumberUtils::isInfinite(x);
}

// A remainder with the sign of the divisor (positive here).
double positiveMod(double a, double b) {
    double r = std::fmod(a, b);
    if (r < 0) r += b;
    return r + 0.0;
}

double toInteger(double x) {
    return NumberUtils::toIntegral(x);
}

int32_t DayWithinYear(double t) {
    return int32_t(Day(t) - DayFromYear(YearFromTime(t)));
}

const int16_t* monthStartsOf(int32_t year) {
    return kMonthStarts[isLeapYear(year) ? 1 : 0];
}

} // namespace

double Day(double t) {
    return std::floor(t / kMsPerDay);
}

double TimeWithinDay(double t) {
    return positiveMod(t, kMsPerDay);
}

double DayFromYear(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
           std::floor((y - 1601) / 400);
}

double TimeFromYear(double y) {
    return kMsPerDay * DayFromYear(y);
}

int32_t YearFromTime(double t) {
    const double d = Day(t);
    double low, high;
    if (t >= 0) {
        low = std::floor(d / 366) + 1970;
        high = std::ceil(d / 365) + 1970;
    } else {
        low = std::floor(d / 365) + 1970;
        high = std::ceil(d / 366) + 1970;
    }
    int32_t lo = int32_t(low), hi = int32_t(high);
    while (lo < hi) {
        const int32_t mid = int32_t((int64_t(lo) + hi) / 2);
        if (TimeFromYear(mid) > t)
            hi = mid - 1;
        else if (TimeFromYear(double(mid) + 1) <= t)
            lo = mid + 1;
        else
            return mid;
    }
    return lo;
}

bool isLeapYear(int32_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t MonthFromTime(double t) {
    const int32_t day = DayWithinYear(t);
    const int16_t* starts = monthStartsOf(YearFromTime(t));
    int32_t m = 0;
    while (m < 11 && day >= starts[m + 1]) m++;
    return m;
}

int32_t DateFromTime(double t) {
    return DayWithinYear(t) - monthStartsOf(YearFromTime(t))[MonthFromTime(t)] + 1;
}

int32_t WeekDay(double t) {
    return int32_t(positiveMod(Day(t) + 4, 7));
}

int32_t HourFromTime(double t) {
    return int32_t(positiveMod(std::floor(t / kMsPerHour), 24));
}
int32_t MinFromTime(double t) {
    return int32_t(positiveMod(std::floor(t / kMsPerMinute), 60));
}
int32_t SecFromTime(double t) {
    return int32_t(positiveMod(std::floor(t / kMsPerSecond), 60));
}
int32_t MsFromTime(double t) {
    return int32_t(positiveMod(t, kMsPerSecond));
}

double MakeTime(double hours, double minutes, double seconds, double ms) {
    if (!isFinite(hours) || !isFinite(minutes) || !isFinite(seconds) || !isFinite(ms)) return NAN;
    return toInteger(hours) * kMsPerHour + toInteger(minutes) * kMsPerMinute +
           toInteger(seconds) * kMsPerSecond + toInteger(ms);
}

double MakeDay(double year, double month, double date) {
    if (!isFinite(year) || !isFinite(month) || !isFinite(date)) return NAN;
    year = toInteger(year);
    month = toInteger(month);
    date = toInteger(date);
    const double ym = year + std::floor(month / 12);
    const int32_t mn = int32_t(positiveMod(month, 12));
    // The leap test on the double: the year may lie far outside 32 bits.
    const bool leap = positiveMod(ym, 4) == 0 && (positiveMod(ym, 100) != 0 || positiveMod(ym, 400) == 0);
    return DayFromYear(ym) + kMonthStarts[leap ? 1 : 0][mn] + date - 1;
}

double MakeDate(double day, double time) {
    if (!isFinite(day) || !isFinite(time)) return NAN;
    return day * kMsPerDay + time;
}

double TimeClip(double t) {
    if (!isFinite(t) || std::fabs(t) > kTimeClipLimit) return NAN;
    return toInteger(t) + 0.0;
}

double LocalTZA() {
    return HXgc::localTimeZoneOffset();
}

double DaylightSavingTA(double t) {
    // The platform converts with 64-bit seconds, so instants before 1901 and
    // after 2038 get their own zone rules. Its seconds are truncated; the
    // floor here keeps the last millisecond before a switch at a negative
    // time on the right side of it.
    return HXgc::daylightSavingOffset(std::floor(t / kMsPerSecond) * kMsPerSecond);
}

double LocalTime(double t) {
    return t + LocalTZA() + DaylightSavingTA(t);
}

double UTCFromLocal(double t) {
    const double tza = LocalTZA();
    const double c = DaylightSavingTA(t - tza);
    // A local time the switch to daylight saving skips is moved on by the
    // shift.
    if (c != 0 && DaylightSavingTA(t - tza - c) == 0) t += c;
    return t - tza - c;
}

double timezoneOffsetMinutes(double t) {
    return (t - LocalTime(t)) / kMsPerMinute;
}

void fillCurrentTimeMillis(double* out) {
    *out = HXgc::currentTimeMillisDouble();
}

void makeDateFromFields(double* out, double year, double month, double date, double hours, double minutes,
                        double seconds, double ms, bool isUTC) {
    // A NaN year stays NaN (its integer, 0, is no year of the 1900s).
    const double y = toInteger(year);
    if (!NumberUtils::isNaN(year) && y >= 0 && y <= 99) year = 1900 + y;
    double t = MakeDate(MakeDay(year, month, date), MakeTime(hours, minutes, seconds, ms));
    if (!isUTC) t = UTCFromLocal(t);
    *out = TimeClip(t);
}

double getDateField(double t, int32_t index) {
    if (NumberUtils::isNaN(t)) return NAN;
    if (index > 17 || index < 0) return 0;
    if (index == 16) return timezoneOffsetMinutes(t);
    if (index == 17) return t;
    const double b = index >= 8 ? LocalTime(t) : t;
    switch (index % 8) {
    case 0:
        return YearFromTime(b);
    case 1:
        return MonthFromTime(b);
    case 2:
        return DateFromTime(b);
    case 3:
        return WeekDay(b);
    case 4:
        return HourFromTime(b);
    case 5:
        return MinFromTime(b);
    case 6:
        return SecFromTime(b);
    default:
        return MsFromTime(b);
    }
}

double setDateFields(double t, int32_t field, const double* values, int32_t count) {
    const bool utc = field < 0;
    const int32_t first = utc ? -field : field;
    if (first < 1 || first > 7) return t;
    // Slots 1..7: year, month, date, hours, minutes, seconds, ms.
    double slot[8];
    for (double& s : slot) s = NAN;
    for (int32_t i = 0; i < count && first + i <= 7; i++) slot[first + i] = values[i];
    auto given = [&](int32_t i) { return !NumberUtils::isNaN(slot[i]); };
    if (first >= 4) {
        if (NumberUtils::isNaN(t)) return t;
        const double c = utc ? t : LocalTime(t);
        const double h = given(4) ? slot[4] : HourFromTime(c);
        const double m = given(5) ? slot[5] : MinFromTime(c);
        const double s = given(6) ? slot[6] : SecFromTime(c);
        const double ms = given(7) ? slot[7] : MsFromTime(c);
        double r = MakeDate(Day(c), MakeTime(h, m, s, ms));
        if (!utc) r = UTCFromLocal(r);
        return TimeClip(r);
    }
    double c;
    if (NumberUtils::isNaN(t)) {
        if (!given(1)) return t;
        c = 0;
    } else {
        c = utc ? t : LocalTime(t);
    }
    const double y = given(1) ? slot[1] : YearFromTime(c);
    const double mo = given(2) ? slot[2] : MonthFromTime(c);
    const double d = given(3) ? slot[3] : DateFromTime(c);
    double r = MakeDate(MakeDay(y, mo, d), TimeWithinDay(c));
    if (!utc) r = UTCFromLocal(r);
    return TimeClip(r);
}

namespace {

// One value of the small layout formatter: an integer, or the start of a
// name-table entry or C string.
struct FormatArg {
    int32_t number = 0;
    const char* text = nullptr;
};

class UnitWriter {
public:
    explicit UnitWriter(char16_t* buffer) : buffer_(buffer) {}
    void put(char16_t u) {
        if (length_ < kDateTextCapacity - 1) buffer_[length_++] = u;
    }
    void putDecimal(int32_t v) {
        char digits[12];
        int32_t n = 0;
        int64_t x = v;
        if (x < 0) {
            put(u'-');
            x = -x;
        }
        do {
            digits[n++] = char('0' + x % 10);
            x /= 10;
        } while (x);
        while (n) put(char16_t(digits[--n]));
    }
    int32_t finish() {
        buffer_[length_] = 0;
        return length_;
    }

private:
    char16_t* buffer_;
    int32_t length_ = 0;
};

int32_t formatLayout(char16_t* buffer, const char* layout, const FormatArg* args) {
    UnitWriter out(buffer);
    for (const char* p = layout; *p; p++) {
        if (*p != '%') {
            out.put(char16_t(*p));
            continue;
        }
        switch (*++p) {
        case '2': {
            const int32_t v = (args++)->number;
            out.put(char16_t('0' + (v / 10) % 10));
            out.put(char16_t('0' + v % 10));
            break;
        }
        case '3': {
            const char* name = (args++)->text;
            for (int i = 0; i < 3; i++) out.put(char16_t(name[i]));
            break;
        }
        case 'c':
            out.put(char16_t((args++)->number));
            break;
        case 'd':
            out.putDecimal((args++)->number);
            break;
        case 's':
            for (const char* s = (args++)->text; *s; s++) out.put(char16_t(uint8_t(*s)));
            break;
        case 0:
            return out.finish();
        default:
            break;
        }
    }
    return out.finish();
}

} // namespace

int32_t formatDateText(double t, int32_t form, char16_t* buffer) {
    if (NumberUtils::isNaN(t) || form < 0 || form > 6) {
        UnitWriter out(buffer);
        for (const char* s = "Invalid Date"; *s; s++) out.put(char16_t(*s));
        return out.finish();
    }
    const double b = form == 6 ? t : LocalTime(t);
    const int32_t year = YearFromTime(b);
    const char* month = kMonthNames + 3 * MonthFromTime(b);
    const char* weekday = kDayNames + 3 * WeekDay(b);
    const int32_t date = DateFromTime(b);
    const int32_t hours = HourFromTime(b);
    const int32_t minutes = MinFromTime(b);
    const int32_t seconds = SecFromTime(b);
    const int32_t offset = int32_t((b - t) / kMsPerMinute);
    const int32_t offsetSign = offset >= 0 ? '+' : '-';
    const int32_t offsetAbs = offset >= 0 ? offset : -offset;
    const int32_t hours12 = hours == 0 || hours == 12 ? 12 : hours > 12 ? hours - 12 : hours;
    const int32_t meridian = hours < 12 ? 'A' : 'P';
    auto n = [](int32_t v) { return FormatArg{v, nullptr}; };
    auto s = [](const char* text) { return FormatArg{0, text}; };
    switch (form) {
    case 0: {
        const FormatArg a[] = {s(weekday), s(month),      n(date),           n(hours),          n(minutes),
                               n(seconds), n(offsetSign), n(offsetAbs / 60), n(offsetAbs % 60), n(year)};
        return formatLayout(buffer, "%3 %3 %d %2:%2:%2 GMT%c%2%2 %d", a);
    }
    case 1:
    case 4: {
        const FormatArg a[] = {s(weekday), s(month), n(date), n(year)};
        return formatLayout(buffer, "%3 %3 %d %d", a);
    }
    case 2: {
        const FormatArg a[] = {n(hours),      n(minutes),        n(seconds),
                               n(offsetSign), n(offsetAbs / 60), n(offsetAbs % 60)};
        return formatLayout(buffer, "%2:%2:%2 GMT%c%2%2", a);
    }
    case 3: {
        const FormatArg a[] = {s(weekday), s(month),   n(date),    n(year),
                               n(hours12), n(minutes), n(seconds), n(meridian)};
        return formatLayout(buffer, "%3 %3 %d %d %2:%2:%2 %cM", a);
    }
    case 5: {
        const FormatArg a[] = {n(hours12), n(minutes), n(seconds), n(meridian)};
        return formatLayout(buffer, "%2:%2:%2 %cM", a);
    }
    default: {
        const FormatArg a[] = {s(weekday), s(month), n(date), n(hours), n(minutes), n(seconds), n(year)};
        return formatLayout(buffer, "%3 %3 %d %2:%2:%2 %d UTC", a);
    }
    }
}

namespace {

bool isDigit(char16_t u) {
    return u >= '0' && u <= '9';
}
bool isLetter(char16_t u) {
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

struct ParsedFields {
    int32_t year = -1, month = -1, day = -1, hours = -1, minutes = -1, seconds = -1;
    double offset = -1; // minutes; -1: none given
};

// A word of the date text; false when it is not one the parser knows.
bool parseDateWord(std::u16string_view word, ParsedFields& f) {
    if (word.size() > 3) return false;
    for (char16_t u : word)
        if (!isLetter(u)) return false;
    if (word.size() == 2) {
        const bool am = word == u"AM";
        if (!am && word != u"PM") return false;
        if (f.hours < 0 || f.hours >= 13) return false;
        if (am) {
            if (f.hours == 12) f.hours = 0;
        } else if (f.hours != 12) {
            f.hours += 12;
        }
        return true;
    }
    if (word.size() != 3) return false;
    for (int32_t i = 0; i < 21; i++) {
        const char* entry = kParserWords + 3 * i;
        if (word[0] != char16_t(entry[0]) || word[1] != char16_t(entry[1]) || word[2] != char16_t(entry[2]))
            continue;
        if (i < 12)
            f.month = i;
        else if (i == 20)
            f.offset = 0;
        return true;
    }
    return false;
}

bool isSeparator(char16_t u) {
    return u < 33 || u == ',';
}

} // namespace

double parseDateString(std::u16string_view s) {
    ParsedFields f;
    char16_t p = 0;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const char16_t u = s[i];
        if (u < 33 || u == ',' || u == '-') {
            if (u == '-' && i + 1 < n && isDigit(s[i + 1])) p = u;
            i++;
            continue;
        }
        if (u == '+' || u == '/' || u == ':') {
            p = u;
            i++;
            continue;
        }
        if (isDigit(u)) {
            // A 32-bit accumulator; longer runs wrap (no result is promised).
            uint32_t acc = 0;
            while (i < n && isDigit(s[i])) acc = acc * 10 + uint32_t(s[i++] - '0');
            const int32_t value = int32_t(acc);
            const bool hasNext = i < n;
            const char16_t c = hasNext ? s[i] : 0;
            if (p == '+' || p == '-') {
                const double minutes = value <= 23 ? value * 60.0 : (value / 100) * 60.0 + value % 100;
                if (f.offset != -1 && f.offset != 0) return NAN;
                f.offset = p == '+' ? -minutes : minutes;
                p = 0;
            } else if (value >= 70 || (p == '/' && f.month >= 0 && f.day >= 0 && f.year < 0)) {
                if (f.year >= 0) return NAN;
                if (hasNext && !isSeparator(c) && c != '/') return NAN;
                f.year = value < 100 ? value + 1900 : value;
                p = 0;
            } else if (hasNext && c == ':') {
                if (f.hours < 0)
                    f.hours = value;
                else if (f.minutes < 0)
                    f.minutes = value;
                else
                    return NAN;
                p = 0;
            } else if (hasNext && c == '/') {
                if (f.month < 0)
                    f.month = int32_t(uint32_t(value) - 1u); // wraps as the accumulator does
                else if (f.day < 0)
                    f.day = value;
                else
                    return NAN;
                p = 0;
            } else {
                if (hasNext && !isSeparator(c) && c != '-') return NAN;
                p = 0;
                if (f.hours >= 0 && f.minutes < 0)
                    f.minutes = value;
                else if (f.minutes >= 0 && f.seconds < 0)
                    f.seconds = value;
                else if (f.day < 0)
                    f.day = value;
                else
                    return NAN;
            }
            continue;
        }
        // A word: this unit and the ASCII letters after it.
        const size_t start = i++;
        while (i < n && isLetter(s[i])) i++;
        if (i - start == 1) return NAN;
        if (!parseDateWord(s.substr(start, i - start), f)) return NAN;
        p = 0;
    }
    if (f.year < 0 || f.month < 0 || f.day < 0) return NAN;
    const double hours = f.hours < 0 ? 0 : f.hours;
    const double minutes = f.minutes < 0 ? 0 : f.minutes;
    const double seconds = f.seconds < 0 ? 0 : f.seconds;
    double t;
    if (f.offset == -1) {
        makeDateFromFields(&t, f.year, f.month, f.day, hours, minutes, seconds, 0, false);
        return t;
    }
    makeDateFromFields(&t, f.year, f.month, f.day, hours, minutes, seconds, 0, true);
    return t + f.offset * kMsPerMinute;
}

} // namespace qvmplus
