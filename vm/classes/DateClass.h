// The class object of Date: constructing makes a date from nothing (now), a
// text or a number, or from fields in local time; calling gives the current
// time as text. Its prototype is a date whose time value is NaN.
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class DateObject;

class DateClass : public ClassClosure {
public:
    explicit DateClass(VTable* cvtable);

    static ScriptObject* createInstance(ClassClosure* cls);

    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    // The statics: parse of the argument's text, UTC of up to seven fields.
    double parse(Atom text);
    double UTC(int32_t argc, const Atom* argv);

private:
    // The first seven arguments as fields (date 1, the rest 0 when missing).
    void readFields(int32_t argc, const Atom* argv, double fields[7]);
};

} // namespace qvmplus
