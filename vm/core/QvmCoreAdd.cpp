// The script + operator on tagged values.
#include <atomic>
#include <cstdint>

#include "vm/core/ObjectOps.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

namespace qvmplus {

namespace {

std::atomic<QvmCore::XmlAddHook> xmlAddHook{nullptr};

bool isNonNullString(Atom a) {
    return atomIsString(a);
}

uint32_t objectTypeCode(Atom a) {
    return atomIsObject(a) ? ObjectOps::get().builtinTypeCode(a) : uint32_t(BUILTIN_none);
}

// Dates concatenate whatever the other operand is.
// TODO(date): this is only the type test: the Date class supplies the
// object's text through its string-hint default value.
bool isDate(Atom a) {
    return objectTypeCode(a) == BUILTIN_date;
}

bool isXmlValue(Atom a) {
    const uint32_t code = objectTypeCode(a);
    return code == BUILTIN_xml || code == BUILTIN_xmlList;
}

} // namespace

void QvmCore::setXmlAddHook(XmlAddHook hook) {
    xmlAddHook.store(hook, std::memory_order_release);
}

Atom QvmCore::addAtoms(Atom left, Atom right) {
    if (atomIsIntptr(left) && atomIsIntptr(right)) {
        // The low 32 bits of an int atom hold the whole 29-bit value over its
        // tag: the 32-bit sum of the tagged words (one tag taken off)
        // overflows exactly when the value leaves the int-atom range.
        int32_t sum;
        if (!__builtin_add_overflow(int32_t(uint32_t(left)) - int32_t(kIntptrType), int32_t(uint32_t(right)),
                                    &sum))
            return Atom(intptr_t(sum));
        return allocDouble(double(atomGetInt(left)) + double(atomGetInt(right)));
    }
    return addAtomsSlow(left, right);
}

Atom QvmCore::addAtomsSlow(Atom left, Atom right) {
    if (atomIsNumber(left) && atomIsNumber(right))
        return doubleToAtom(atomToNumber(left) + atomToNumber(right));
    Atom l = left;
    Atom r = right;
    if (!isNonNullString(left) && !isNonNullString(right) && !isDate(left) && !isDate(right)) {
        if (isXmlValue(left) && isXmlValue(right)) {
            if (XmlAddHook hook = xmlAddHook.load(std::memory_order_acquire)) return hook(this, left, right);
        }
        l = toPrimitive(left);
        r = toPrimitive(right);
        if (!isNonNullString(l) && !isNonNullString(r))
            return doubleToAtom(atomToNumber(l) + atomToNumber(r));
    }
    if (isNonNullString(l) && isNonNullString(r))
        return String::concatenate(static_cast<String*>(atomPtr(l)), static_cast<String*>(atomPtr(r)))
            ->atom();
    // A Date gives its text (string hint); a null String reads "null".
    return joinStrings(atomToString(l), atomToString(r))->atom();
}

Atom QvmCore::addNumberAtom(double left, Atom right) {
    return addAtomsSlow(doubleToAtom(left), right);
}

Atom QvmCore::addAtomNumber(Atom left, double right) {
    return addAtomsSlow(left, doubleToAtom(right));
}

Atom QvmCore::addIntAtom(int32_t left, Atom right) {
    return addAtoms(intToAtom(left), right);
}

Atom QvmCore::addAtomInt(Atom left, int32_t right) {
    return addAtoms(left, intToAtom(right));
}

} // namespace qvmplus
