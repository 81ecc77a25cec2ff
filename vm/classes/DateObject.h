// An instance of Date: a script object with one time value (NaN for an
// invalid date, else integral milliseconds within +-8.64e15, never -0).
#pragma once

#include <cstdint>

#include "vm/runtime/RestValues.h"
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

    // The script getters: the fields of _get in its index order.
    double getUTCFullYear() const { return _get(0); }
    double getUTCMonth() const { return _get(1); }
    double getUTCDate() const { return _get(2); }
    double getUTCDay() const { return _get(3); }
    double getUTCHours() const { return _get(4); }
    double getUTCMinutes() const { return _get(5); }
    double getUTCSeconds() const { return _get(6); }
    double getUTCMilliseconds() const { return _get(7); }
    double getFullYear() const { return _get(8); }
    double getMonth() const { return _get(9); }
    double getDate() const { return _get(10); }
    double getDay() const { return _get(11); }
    double getHours() const { return _get(12); }
    double getMinutes() const { return _get(13); }
    double getSeconds() const { return _get(14); }
    double getMilliseconds() const { return _get(15); }
    double getTimezoneOffset() const { return _get(16); }
    double getTime() const { return _get(17); }

    // The script setters: exactly the arguments the caller passed, from the
    // named field on (the rest triple of the native's only parameter).
    double _setFullYear(Atom* argv, uint32_t argc, UnreadRestArray) {
        return setDateFields(1, int32_t(argc), argv);
    }
    double _setMonth(Atom* argv, uint32_t argc, UnreadRestArray) {
        return setDateFields(2, int32_t(argc), argv);
    }
    double _setDate(Atom* argv, uint32_t argc, UnreadRestArray) {
        return setDateFields(3, int32_t(argc), argv);
    }
    double _setHours(Atom* argv, uint32_t argc, UnreadRestArray) {
        return setDateFields(4, int32_t(argc), argv);
    }
    double _setMinutes(Atom* argv, uint32_t argc, UnreadRestArray) {
        return setDateFields(5, int32_t(argc), argv);
    }
    double _setSeconds(Atom* argv, uint32_t argc, UnreadRestArray) {
        return setDateFields(6, int32_t(argc), argv);
    }
    double _setMilliseconds(Atom* argv, uint32_t argc, UnreadRestArray) {
        return setDateFields(7, int32_t(argc), argv);
    }
    double _setUTCFullYear(Atom* argv, uint32_t argc, UnreadRestArray) {
        return setDateFields(-1, int32_t(argc), argv);
    }
    double _setUTCMonth(Atom* argv, uint32_t argc, UnreadRestArray) {
        return setDateFields(-2, int32_t(argc), argv);
    }
    double _setUTCDate(Atom* argv, uint32_t argc, UnreadRestArray) {
        return setDateFields(-3, int32_t(argc), argv);
    }
    double _setUTCHours(Atom* argv, uint32_t argc, UnreadRestArray) {
        return setDateFields(-4, int32_t(argc), argv);
    }
    double _setUTCMinutes(Atom* argv, uint32_t argc, UnreadRestArray) {
        return setDateFields(-5, int32_t(argc), argv);
    }
    double _setUTCSeconds(Atom* argv, uint32_t argc, UnreadRestArray) {
        return setDateFields(-6, int32_t(argc), argv);
    }
    double _setUTCMilliseconds(Atom* argv, uint32_t argc, UnreadRestArray) {
        return setDateFields(-7, int32_t(argc), argv);
    }

    // "<", the toString form, ">@" and the address.
    PrintWriter& describe(PrintWriter& writer) const override;

private:
    double time_;
};

} // namespace qvmplus
