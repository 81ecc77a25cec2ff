#include "api/services/globalization/DateTimeFormatterObject.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "api/services/globalization/DateFormatHandle.h"
#include "api/services/globalization/GlobalizationNatives.h"
#include "api/services/globalization/GlobalizationStatus.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/PlayerConstants.h"
#include "player/core/PlayerQvmCore.h"
#include "vm/classes/DateObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF16StringCopy.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

using namespace globalization;

namespace {

constexpr const char* kConstructorFailedText = "Constructor Failed";

// The style names by the player core's constant strings.
constexpr player::EnumConstant kDateStyles[] = {
    {371, kCustomStyle}, {368, kLongStyle},   {370, kShortStyle},
    {220, kNoneStyle},   {369, kMediumStyle}, {0, 0},
};
constexpr const char* kStyleNames[] = {"custom", "long", "short", "none", "medium"};
constexpr int32_t kFullConstant = player::playerConstant("full");
constexpr int32_t kLongAbbreviationConstant = player::playerConstant("longAbbreviation");
constexpr int32_t kShortAbbreviationConstant = player::playerConstant("shortAbbreviation");
constexpr int32_t kStandaloneConstant = player::playerConstant("standalone");
constexpr int32_t kFormatConstant = player::playerConstant("format");

int32_t styleOf(ScriptObject* self, String* name, const char* parameter) {
    player::checkNullArgumentForObject(self, name, parameter);
    return player::lookupEnumValueInterned(self->toplevel(), kDateStyles, "DateTimeFormatterStyle", name);
}

// A date field as an int (NaN and out-of-range values as 0).
int32_t dateField(double v) {
    if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0) return 0;
    return int32_t(v);
}

// Reads a text of the layer into a buffer of the first size, again at the
// needed size on status 13.
template <typename Read>
String* readText(ScriptObject* self, int32_t* status, int32_t firstSize, Read read) {
    std::vector<char16_t> buffer(size_t(firstSize), 0);
    int32_t n = read(buffer.data(), firstSize, status);
    if (*status == kBufferOverflowError) {
        *status = 0;
        const int32_t needed = read(nullptr, 0, status);
        if (*status > 0 || needed <= 0) return self->core()->stringFromUTF8("", 0);
        buffer.assign(size_t(needed), 0);
        n = read(buffer.data(), needed, status);
    }
    return self->core()->stringFromUTF16(buffer.data(), n > 0 ? n - 1 : 0);
}

} // namespace

DateTimeFormatterObject::~DateTimeFormatterObject() {
    closeDateFormat(handle_);
    handle_ = nullptr;
}

ScriptObject* DateTimeFormatterObject::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(DateTimeFormatterObject)))
        DateTimeFormatterObject(vt, cls->prototype());
}

void DateTimeFormatterObject::ctor(String* requestedLocaleIDName, String* dateStyle, String* timeStyle) {
    player::checkNullArgumentForObject(this, requestedLocaleIDName, "requestedLocaleIDName");
    player::checkNullArgumentForObject(this, dateStyle, "dateStyle");
    player::checkNullArgumentForObject(this, timeStyle, "timeStyle");
    const int32_t date = styleOf(this, dateStyle, "dateStyle");
    const int32_t time = styleOf(this, timeStyle, "timeStyle");
    status_ = 0;
    LocaleRecord* requested = parseLocaleRecord(utf8Of(requestedLocaleIDName).c_str(), &status_);
    closeDateFormat(handle_);
    handle_ = requested ? openDateFormat(date, time, requested, &status_) : nullptr;
    LocaleRecord::release(requested);
    if (!handle_) player::checkNullArgumentForObject(this, nullptr, kConstructorFailedText);
}

void DateTimeFormatterObject::setDateTimeStyles(String* dateStyle, String* timeStyle) {
    player::checkNullArgumentForObject(this, dateStyle, "dateStyle");
    player::checkNullArgumentForObject(this, timeStyle, "timeStyle");
    const int32_t date = styleOf(this, dateStyle, "dateStyle");
    const int32_t time = styleOf(this, timeStyle, "timeStyle");
    status_ = 0;
    setDateStyles(handle_, date, time, &status_);
}

String* DateTimeFormatterObject::styleName(int32_t which, const char* what) {
    status_ = 0;
    const int32_t style = getStyle(handle_, which, &status_);
    if (style < 0 || style > 4) toplevel()->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, what);
    return core()->stringFromUTF8(kStyleNames[style], int32_t(std::strlen(kStyleNames[style])));
}

String* DateTimeFormatterObject::getDateStyle() {
    return styleName(1, "getDateStyle");
}

String* DateTimeFormatterObject::getTimeStyle() {
    return styleName(2, "getTimeStyle");
}

void DateTimeFormatterObject::setDateTimePattern(String* pattern) {
    player::checkNullArgumentForObject(this, pattern, "pattern");
    status_ = 0;
    UTF16StringCopy text(pattern);
    setDatePattern(handle_, text.units, text.length, &status_);
}

String* DateTimeFormatterObject::getDateTimePattern() {
    status_ = 0;
    return readText(this, &status_, 128, [&](char16_t* buffer, int32_t capacity, int32_t* status) {
        return getDatePattern(handle_, buffer, capacity, status);
    });
}

String* DateTimeFormatterObject::formatImplementation(DateObject* dateTime, bool utc) {
    player::checkNullArgumentForObject(this, dateTime, "dateTime");
    DateTimeRecord record;
    record.utc = utc;
    if (utc) {
        record.year = dateField(dateTime->getUTCFullYear());
        record.month = dateField(dateTime->getUTCMonth()) + 1;
        record.day = dateField(dateTime->getUTCDate());
        record.hours = dateField(dateTime->getUTCHours());
        record.minutes = dateField(dateTime->getUTCMinutes());
        record.seconds = dateField(dateTime->getUTCSeconds());
        record.milliseconds = dateField(dateTime->getUTCMilliseconds());
    } else {
        record.year = dateField(dateTime->getFullYear());
        record.month = dateField(dateTime->getMonth()) + 1;
        record.day = dateField(dateTime->getDate());
        record.hours = dateField(dateTime->getHours());
        record.minutes = dateField(dateTime->getMinutes());
        record.seconds = dateField(dateTime->getSeconds());
        record.milliseconds = dateField(dateTime->getMilliseconds());
    }
    status_ = 0;
    return readText(this, &status_, 128, [&](char16_t* buffer, int32_t capacity, int32_t* status) {
        return formatDateTime(handle_, record, buffer, capacity, status);
    });
}

ScriptObject* DateTimeFormatterObject::names(String* nameStyle, String* context, bool months) {
    player::checkNullArgumentForObject(this, nameStyle, "nameStyle");
    player::checkNullArgumentForObject(this, context, "context");
    auto* core = static_cast<player::PlayerQvmCore*>(this->core());
    String* style = core->internStringObject(nameStyle);
    String* where = core->internStringObject(context);
    const bool standalone = where == core->constant(kStandaloneConstant);
    if (!standalone && where != core->constant(kFormatConstant))
        toplevel()->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "invalid style or context");
    int32_t kind;
    if (style == core->constant(kFullConstant))
        kind = months ? (standalone ? kStandaloneMonthNames : kMonthNames) : kWeekdayNames;
    else if (style == core->constant(kLongAbbreviationConstant))
        kind = months ? kShortMonthNames : kShortWeekdayNames;
    else if (style == core->constant(kShortAbbreviationConstant))
        kind = months ? kShortMonthNames : kVeryShortStandaloneWeekdayNames;
    else
        toplevel()->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "invalid style or context");

    status_ = 0;
    int32_t status = 0;
    const int32_t count = nameCount(handle_, kind, &status);
    if (status > 0 || count <= 0) {
        status_ = status;
        return newStringVector(toplevel(), 0);
    }
    ScriptObject* out = newStringVector(toplevel(), 0);
    uint32_t listed = 0;
    for (int32_t i = 0; i < count; ++i) {
        String* name = readText(this, &status, 64, [&](char16_t* buffer, int32_t capacity, int32_t* st) {
            return nameAt(handle_, kind, i, buffer, capacity, st);
        });
        if (status > 0) break;
        out->setPropertyByIndex(listed++, name->atom());
    }
    status_ = status;
    return out;
}

ScriptObject* DateTimeFormatterObject::getMonthNames(String* nameStyle, String* context) {
    return names(nameStyle, context, true);
}

ScriptObject* DateTimeFormatterObject::getWeekdayNames(String* nameStyle, String* context) {
    return names(nameStyle, context, false);
}

int32_t DateTimeFormatterObject::getFirstWeekday() {
    status_ = 0;
    return getStyle(handle_, 0, &status_);
}

String* DateTimeFormatterObject::get_lastOperationStatus() {
    return statusString(toplevel(), status_);
}

String* DateTimeFormatterObject::get_actualLocaleIDName() {
    return handle_ ? serviceLocaleName(toplevel(), &handle_->locales, 0) : nullptr;
}

String* DateTimeFormatterObject::get_requestedLocaleIDName() {
    return handle_ ? serviceLocaleName(toplevel(), &handle_->locales, 2) : nullptr;
}

ScriptObject* DateTimeFormatterClass::getAvailableLocaleIDNames() {
    return availableLocaleIDNames(toplevel(), "calendar", "DateTimeFormatter.getAvailableLocaleIDNames");
}

} // namespace qvmplus
