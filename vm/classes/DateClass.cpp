#include "vm/classes/DateClass.h"

#include <string>

#include "vm/classes/DateObject.h"
#include "vm/classes/DateTime.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

double parseText(String* s) {
    if (!s) return NAN;
    std::u16string units(size_t(s->length()), u'\0');
    for (int32_t i = 0; i < s->length(); i++) units[size_t(i)] = s->codeUnitAt(i);
    return parseDateString(units);
}

} // namespace

DateClass::DateClass(VTable* cvtable) : ClassClosure(cvtable, createInstance) {
    Toplevel* t = toplevel();
    ScriptObject* objectPrototype = t->objectClass() ? t->objectClass()->prototype() : nullptr;
    DateObject* proto = DateObject::create(ivtable(), objectPrototype);
    proto->_setTime(NAN);
    setPrototype(proto);
    registerClassObject(this, RegisteredClass::kDate);
}

ScriptObject* DateClass::createInstance(ClassClosure* cls) {
    return DateObject::create(cls->ivtable(), cls->prototype());
}

Atom DateClass::call(int32_t, Atom*) {
    DateObject* now = DateObject::create(ivtable(), prototype());
    return pointerAtom(now->_toString(0), kStringType);
}

void DateClass::readFields(int32_t argc, const Atom* argv, double fields[7]) {
    static constexpr double kDefaults[7] = {0, 0, 1, 0, 0, 0, 0};
    for (int32_t i = 0; i < 7; i++) fields[i] = i < argc ? core()->atomToNumber(argv[i]) : kDefaults[i];
}

Atom DateClass::construct(int32_t argc, Atom* argv) {
    DateObject* date = DateObject::create(ivtable(), prototype());
    if (argc == 1) {
        const Atom a = argv[1];
        const bool isText = atomKind(a) == kStringType && atomPtr(a) != nullptr;
        date->_setTime(isText ? parseText(static_cast<String*>(atomPtr(a))) : core()->atomToNumber(a));
    } else if (argc >= 2) {
        double f[7];
        readFields(argc, argv + 1, f);
        double t;
        makeDateFromFields(&t, f[0], f[1], f[2], f[3], f[4], f[5], f[6], false);
        date->_setTime(t);
    }
    return date->atom();
}

double DateClass::parse(Atom text) {
    return parseText(core()->atomToString(text));
}

double DateClass::UTC(int32_t argc, const Atom* argv) {
    double f[7];
    readFields(argc, argv, f);
    double t;
    makeDateFromFields(&t, f[0], f[1], f[2], f[3], f[4], f[5], f[6], true);
    return t;
}

} // namespace qvmplus
