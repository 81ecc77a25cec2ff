#include "vm/classes/DateObject.h"

#include "vm/classes/DateTime.h"
#include "vm/core/NumberUtils.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

namespace qvmplus {

DateObject* DateObject::create(VTable* ivtable, ScriptObject* delegate) {
    return new (allocate(ivtable, sizeof(DateObject))) DateObject(ivtable, delegate);
}

DateObject::DateObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {
    fillCurrentTimeMillis(&time_);
}

double DateObject::_setTime(double t) {
    time_ = TimeClip(t);
    return time_;
}

double DateObject::_get(int32_t index) const {
    return getDateField(time_, index);
}

double DateObject::setDateFields(int32_t field, int32_t argc, const Atom* argv) {
    // Seven slots at most are used, but every argument is converted and tested.
    double values[7];
    int32_t used = 0;
    for (int32_t i = 0; i < argc; i++) {
        const double d = core()->atomToNumber(argv[i]);
        if (NumberUtils::isNaN(d)) {
            time_ = NAN;
            return time_;
        }
        if (used < 7) values[used++] = d;
    }
    time_ = qvmplus::setDateFields(time_, field, values, used);
    return time_;
}

String* DateObject::_toString(int32_t form) const {
    char16_t units[kDateTextCapacity];
    const int32_t length = formatDateText(time_, form, units);
    return core()->stringFromUTF16(units, length);
}

PrintWriter& DateObject::describe(PrintWriter& writer) const {
    writer.writeCString("<");
    writer.writeString(_toString(0));
    writer.writeCString(">@");
    return writer.writeHex64(uint64_t(uintptr_t(this)));
}

} // namespace qvmplus
