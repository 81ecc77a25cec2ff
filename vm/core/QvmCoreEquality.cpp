// The script == operator on tagged values: the abstract equality comparison
// of the language, on this VM's value kinds.
//
// XML values (XML and XMLList objects, and QName objects) have rules of their
// own, which the XML classes supply through their hooks; without them such
// objects compare like any other object.
#include <atomic>

#include "vm/core/Namespace.h"
#include "vm/core/ObjectOps.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

namespace qvmplus {

namespace {
// Every word below 4 is the one null value; it gets kind 0 here.
constexpr uint32_t kNullKind = 0;

uint32_t equalityKind(Atom a) {
    return atomIsNull(a) ? kNullKind : atomKind(a);
}

bool isNumberKind(uint32_t kind) {
    return kind == kIntptrType || kind == kDoubleType;
}

double numberOf(Atom a) {
    return atomKind(a) == kIntptrType ? double(atomGetInt(a)) : atomGetDouble(a);
}

std::atomic<const QvmCore::XmlValueHooks*> xmlHooks{nullptr};
} // namespace

void QvmCore::setXmlValueHooks(const XmlValueHooks* hooks) {
    xmlHooks.store(hooks, std::memory_order_release);
}

const QvmCore::XmlValueHooks* QvmCore::xmlValueHooks() {
    return xmlHooks.load(std::memory_order_acquire);
}

Atom QvmCore::equals(Atom a, Atom b) {
    if (atomIsObject(a) || atomIsObject(b)) {
        if (const XmlValueHooks* hooks = xmlValueHooks()) {
            const Atom r = hooks->equals(this, a, b);
            if (r != undefinedAtom) return r;
        }
    }
    for (;;) {
        const uint32_t ka = equalityKind(a);
        const uint32_t kb = equalityKind(b);
        if (ka == kb) {
            switch (ka) {
            case kNullKind:
            case kSpecialType:
                return trueAtom;
            case kStringType:
                return booleanAtom(a == b || String::equals(static_cast<String*>(atomPtr(a)),
                                                            static_cast<String*>(atomPtr(b))));
            case kNamespaceType:
                return booleanAtom(Namespace::equals(static_cast<Namespace*>(atomPtr(a)),
                                                     static_cast<Namespace*>(atomPtr(b))));
            case kDoubleType:
                return booleanAtom(atomGetDouble(a) == atomGetDouble(b));
            default:
                // Booleans and ints by their word, objects by identity.
                return booleanAtom(a == b);
            }
        }
        const bool nullishA = ka == kNullKind || ka == kSpecialType;
        const bool nullishB = kb == kNullKind || kb == kSpecialType;
        if (nullishA && nullishB) return trueAtom;
        if (isNumberKind(ka) && isNumberKind(kb)) return booleanAtom(numberOf(a) == numberOf(b));
        if (isNumberKind(ka) && kb == kStringType)
            return booleanAtom(numberOf(a) == stringToNumber(static_cast<String*>(atomPtr(b))));
        if (ka == kStringType && isNumberKind(kb))
            return booleanAtom(stringToNumber(static_cast<String*>(atomPtr(a))) == numberOf(b));
        // A Boolean becomes the int 0 or 1 and the comparison starts again.
        if (ka == kBooleanType) {
            a = qvmplus::intToAtom(atomGetBoolean(a) ? 1 : 0);
            continue;
        }
        if (kb == kBooleanType) {
            b = qvmplus::intToAtom(atomGetBoolean(b) ? 1 : 0);
            continue;
        }
        // An object meeting a String or a number becomes its default value.
        const bool primitiveA = ka == kStringType || isNumberKind(ka);
        const bool primitiveB = kb == kStringType || isNumberKind(kb);
        if (primitiveA && kb == kObjectType) {
            b = ObjectOps::get().toPrimitiveNumberHint(b);
            continue;
        }
        if (ka == kObjectType && primitiveB) {
            a = ObjectOps::get().toPrimitiveNumberHint(a);
            continue;
        }
        return falseAtom;
    }
}

} // namespace qvmplus
