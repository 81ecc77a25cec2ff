#include "host/corefoundation/HostCFDateFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "host/corefoundation/HostCFLocale.h"

namespace hostcf {

namespace {

icu::DateFormat* formatOf(void* p) {
    return static_cast<icu::DateFormat*>(p);
}

icu::DateFormat::EStyle icuStyle(DateFormatterStyle style) {
    switch (style) {
    case kDateFormatterShortStyle:
        return icu::DateFormat::kShort;
    case kDateFormatterMediumStyle:
        return icu::DateFormat::kMedium;
    case kDateFormatterLongStyle:
        return icu::DateFormat::kLong;
    case kDateFormatterFullStyle:
        return icu::DateFormat::kFull;
    default:
        return icu::DateFormat::kNone;
    }
}

// The formatters opened so far on this thread: by locale and styles, and by
// those and a pattern ("\x1f" and the pattern after the key). Never freed
// before the thread ends; a process opens few.
using KeptFormatters = std::map<std::u16string, std::unique_ptr<icu::DateFormat>>;
KeptFormatters& kept() {
    thread_local KeptFormatters k;
    return k;
}

std::u16string keyOf(const std::string& key) {
    return std::u16string(key.begin(), key.end());
}

std::unique_ptr<icu::DateFormat> openFormat(const std::string& id, DateFormatterStyle dateStyle,
                                            DateFormatterStyle timeStyle) {
    const icu::Locale locale(id.c_str());
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> f;
    if (dateStyle == kDateFormatterNoStyle && timeStyle == kDateFormatterNoStyle)
        f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(), locale, error);
    else
        f.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale));
    if (!f || U_FAILURE(error)) return nullptr;
    return f;
}

icu::TimeZone* openZone(const FormatterTimeZone& zone) {
    if (zone.isDefault) return icu::TimeZone::createDefault();
    const int32_t s = zone.secondsFromGMT;
    if (s == 0) return icu::TimeZone::createTimeZone("UTC");
    const int32_t a = s < 0 ? -s : s;
    char id[32];
    std::snprintf(id, sizeof id, "GMT%c%02d:%02d", s < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
    return icu::TimeZone::createTimeZone(id);
}

// The zones and Gregorian calendars used so far on this thread.
struct ZoneCache {
    std::map<std::pair<bool, int32_t>, std::unique_ptr<icu::TimeZone>> zones;
    std::map<std::pair<bool, int32_t>, std::unique_ptr<icu::GregorianCalendar>> calendars;
};
ZoneCache& zoneCache() {
    thread_local ZoneCache c;
    return c;
}

const icu::TimeZone& zoneOf(const FormatterTimeZone& zone) {
    auto& slot = zoneCache().zones[{zone.isDefault, zone.isDefault ? 0 : zone.secondsFromGMT}];
    if (!slot) slot.reset(openZone(zone));
    return *slot;
}

icu::GregorianCalendar* calendarOf(const FormatterTimeZone& zone) {
    auto& slot = zoneCache().calendars[{zone.isDefault, zone.isDefault ? 0 : zone.secondsFromGMT}];
    if (!slot) {
        UErrorCode error = U_ZERO_ERROR;
        auto calendar = std::make_unique<icu::GregorianCalendar>(zoneOf(zone), error);
        if (U_FAILURE(error)) return nullptr;
        calendar->setLenient(true);
        slot = std::move(calendar);
    }
    return slot.get();
}

std::u16string fromUnicodeString(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), size_t(s.length()));
}

} // namespace

DateFormatter* DateFormatter::create(const PlatformLocale* locale, DateFormatterStyle dateStyle,
                                     DateFormatterStyle timeStyle) {
    const std::string id = locale ? locale->identifier() : std::string();
    std::string key = id + "|" + std::to_string(dateStyle) + "|" + std::to_string(timeStyle);
    KeptFormatters& k = kept();
    auto it = k.find(keyOf(key));
    if (it == k.end()) {
        std::unique_ptr<icu::DateFormat> opened = openFormat(id, dateStyle, timeStyle);
        if (!opened) return nullptr;
        it = k.emplace(keyOf(key), std::move(opened)).first;
    }
    return new DateFormatter(std::move(key), it->second.get());
}

void DateFormatter::release(DateFormatter* formatter) {
    delete formatter;
}

DateFormatter::~DateFormatter() = default;

std::u16string DateFormatter::format() const {
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(formatOf(format_));
    if (!simple) return {};
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return fromUnicodeString(pattern);
}

bool DateFormatter::setFormat(const std::u16string& pattern) {
    KeptFormatters& k = kept();
    const std::u16string key = keyOf(key_) + u'\x1f' + pattern;
    auto it = k.find(key);
    if (it == k.end()) {
        auto* base = dynamic_cast<icu::SimpleDateFormat*>(k[keyOf(key_)].get());
        if (!base) return false;
        std::unique_ptr<icu::SimpleDateFormat> made(base->clone());
        if (!made) return false;
        made->applyPattern(icu::UnicodeString(pattern.data(), int32_t(pattern.size())));
        it = k.emplace(key, std::move(made)).first;
    }
    format_ = it->second.get();
    return true;
}

void DateFormatter::setTimeZone(const FormatterTimeZone& zone) {
    zone_ = zone;
}

std::u16string DateFormatter::stringWithAbsoluteTime(AbsoluteTime at) const {
    // The kept formatter is shared: its zone is set at every use.
    const icu::TimeZone& zone = zoneOf(zone_);
    if (formatOf(format_)->getTimeZone() != zone) formatOf(format_)->setTimeZone(zone);
    icu::UnicodeString out;
    formatOf(format_)->format(UDate((at + kAbsoluteTimeIntervalSince1970) * 1000.0), out);
    return fromUnicodeString(out);
}

bool DateFormatter::copySymbols(DateFormatterSymbols which, std::vector<std::u16string>* out) const {
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(formatOf(format_));
    const icu::DateFormatSymbols* symbols = simple ? simple->getDateFormatSymbols() : nullptr;
    if (!symbols) return false;
    using S = icu::DateFormatSymbols;
    int32_t count = 0;
    const icu::UnicodeString* names = nullptr;
    bool weekdays = false;
    switch (which) {
    case kDateFormatterMonthSymbols:
        names = symbols->getMonths(count, S::FORMAT, S::WIDE);
        break;
    case kDateFormatterStandaloneMonthSymbols:
        names = symbols->getMonths(count, S::STANDALONE, S::WIDE);
        break;
    case kDateFormatterShortMonthSymbols:
        names = symbols->getMonths(count, S::FORMAT, S::ABBREVIATED);
        break;
    case kDateFormatterWeekdaySymbols:
        names = symbols->getWeekdays(count, S::FORMAT, S::WIDE);
        weekdays = true;
        break;
    case kDateFormatterShortWeekdaySymbols:
        names = symbols->getWeekdays(count, S::FORMAT, S::ABBREVIATED);
        weekdays = true;
        break;
    case kDateFormatterVeryShortStandaloneWeekdaySymbols:
        names = symbols->getWeekdays(count, S::STANDALONE, S::NARROW);
        weekdays = true;
        break;
    }
    if (!names) return false;
    out->clear();
    // ICU's weekday arrays start with an empty entry before Sunday.
    for (int32_t i = weekdays ? 1 : 0; i < count; ++i) out->push_back(fromUnicodeString(names[i]));
    return true;
}

int32_t DateFormatter::firstWeekday() const {
    const icu::Calendar* calendar = formatOf(format_)->getCalendar();
    if (!calendar) return 1;
    UErrorCode error = U_ZERO_ERROR;
    const int32_t day = int32_t(calendar->getFirstDayOfWeek(error));
    return U_FAILURE(error) ? 1 : day;
}

bool gregorianDateGetAbsoluteTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                  double second, const FormatterTimeZone& zone, AbsoluteTime* out) {
    icu::GregorianCalendar* calendar = calendarOf(zone);
    if (!calendar) return false;
    UErrorCode error = U_ZERO_ERROR;
    calendar->clear();
    calendar->set(year, month - 1, day, hour, minute, int32_t(second));
    const UDate ms = calendar->getTime(error);
    if (U_FAILURE(error)) return false;
    *out = ms / 1000.0 - kAbsoluteTimeIntervalSince1970 + (second - double(int32_t(second)));
    return true;
}

} // namespace hostcf
