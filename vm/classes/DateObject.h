// An instance of Date: a script object with one time value (NaN for an
// invalid date, else integral milliseconds within +-8.64e15, never -0).
#pragma once

#include <cstdint>

#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class String;

class DateObject : public ScriptObject {
public:
    // A date of the current time.
    static DateObject* create(VTable* ivtable, ScriptObject* delegate);
    DateObject(VTable* ivtable, ScriptObject* delegate);

    double valueOf() const { return time_; }
    // Stores TimeClip(t) and returns it.
    double _setTime(double t);
    // The field of getDateField.
    double _get(int32_t index) const;
    // The setters: field 1..7, negative for UTC; every argument is converted
    // to a Number in order, and a NaN makes the date invalid at once.
    double setDateFields(int32_t field, int32_t argc, const Atom* argv);
    // Text form 0..6.
    String* _toString(int32_t form) const;

    // "<", the toString form, ">@" and the address.
    PrintWriter& describe(PrintWriter& writer) const override;

private:
    double time_;
};

} // namespace qvmplus
