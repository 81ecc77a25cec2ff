// The native half of DateTimeFormatter: a date-format handle of the
// "calendar" service and the status of its last operation.
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace globalization {
struct DateFormatHandle;
}

namespace qvmplus {

class DateObject;

class DateTimeFormatterObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    ~DateTimeFormatterObject() override;
    static ScriptObject* createInstance(ClassClosure* cls);

    // TypeError 2007 for a null argument and "Constructor Failed" when no
    // handle opens ("custom" among them); ArgumentError 2008
    // ("DateTimeFormatterStyle") for a name that is no style.
    void ctor(String* requestedLocaleIDName, String* dateStyle, String* timeStyle);
    void setDateTimeStyles(String* dateStyle, String* timeStyle);
    String* getDateStyle();
    String* getTimeStyle();
    void setDateTimePattern(String* pattern);
    String* getDateTimePattern();
    String* formatImplementation(DateObject* dateTime, bool utc);
    ScriptObject* getMonthNames(String* nameStyle, String* context);
    ScriptObject* getWeekdayNames(String* nameStyle, String* context);
    int32_t getFirstWeekday();
    String* get_lastOperationStatus();
    String* get_actualLocaleIDName();
    String* get_requestedLocaleIDName();

private:
    ScriptObject* names(String* nameStyle, String* context, bool months);
    String* styleName(int32_t which, const char* what);

    globalization::DateFormatHandle* handle_ = nullptr;
    int32_t status_ = 0;
};

class DateTimeFormatterClass : public ClassClosure {
public:
    explicit DateTimeFormatterClass(VTable* cvtable)
        : ClassClosure(cvtable, DateTimeFormatterObject::createInstance) {}
    ScriptObject* getAvailableLocaleIDNames();
};

} // namespace qvmplus
