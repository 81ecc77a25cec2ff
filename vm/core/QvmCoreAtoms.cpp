// Tagged values: boxing, the conversions to Boolean, Number, int and String,
// typeof, strict equality, the relational comparison and the type tests, and
// the String wrappers the rest of the VM makes its texts with.
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "vm/core/Namespace.h"
#include "vm/core/NumberUtils.h"
#include "vm/core/ObjectOps.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UnicodeUtils.h"

namespace qvmplus {

using HXgc::GC;

namespace {
constexpr uint64_t kVmNaNBits = QvmCore::kVmNaNBits;

// The builtin types every atom of a kind belongs to (kind 0 is null).
constexpr uint32_t bit(uint32_t code) {
    return 1u << code;
}
constexpr uint32_t kKindMemberships[8] = {
    bit(BUILTIN_null),
    bit(BUILTIN_object),
    bit(BUILTIN_object) | bit(BUILTIN_string),
    bit(BUILTIN_namespace) | bit(BUILTIN_object),
    bit(BUILTIN_void),
    bit(BUILTIN_boolean) | bit(BUILTIN_object),
    bit(BUILTIN_number) | bit(BUILTIN_object),
    bit(BUILTIN_number) | bit(BUILTIN_object),
};

// Truncation toward zero that saturates (NaN gives 0).
int64_t saturatingTruncate(double d, int64_t low, int64_t high) {
    if (d != d) return 0;
    if (d <= double(low)) return low;
    if (d >= double(high)) return high;
    return int64_t(d);
}
} // namespace

int32_t doubleToInt32(double d) {
    // Fast path: the hardware conversion inside the int32 range.
    if (d > -2147483648.0 && d < 2147483647.0) return int32_t(d);
    if (d != d || std::isinf(d) || d == 0) return 0;
    double v = std::floor(std::fabs(d));
    if (v > 4294967295.0) v = std::fmod(v, 4294967296.0);
    // Modulo 2^32 in unsigned arithmetic, the sign restored the same way.
    uint32_t u = uint32_t(v);
    if (d < 0) u = 0u - u;
    return int32_t(u);
}

// ---- Boxing

double QvmCore::vmNaN() {
    return std::bit_cast<double>(kVmNaNBits);
}

// The collector skips the words of in-word doubles by the same bound.
static_assert(kInlineDoubleFloor == HXgc::GC::kInlineValueFloor);

Atom QvmCore::allocDouble(double d) {
    if (Atom inlined; inlineDoubleAtom(d, inlined)) return inlined;
    auto* box = static_cast<double*>(gc()->allocate(sizeof(double), 0));
    *box = d;
    return pointerAtom(box, kDoubleType);
}

Atom QvmCore::intToAtom(int32_t v) {
    if (fitsIntAtom(v)) return qvmplus::intToAtom(v);
    return allocDouble(double(v));
}

Atom QvmCore::uintToAtom(uint32_t v) {
    if (v < 0x10000000u) return qvmplus::intToAtom(int32_t(v));
    return allocDouble(double(v));
}

Atom QvmCore::doubleToAtom(double d) {
    const int64_t i = saturatingTruncate(d, INT64_MIN, INT64_MAX);
    if (fitsIntAtom(i) && double(i) == d && !(i == 0 && std::signbit(d)))
        return qvmplus::intToAtom(int32_t(i));
    return allocDouble(d);
}

Atom QvmCore::numberAtom(Atom a) {
    for (;;) {
        if (atomIsNull(a)) return qvmplus::intToAtom(0);
        switch (atomKind(a)) {
        case kSpecialType:
            return kNaNAtom;
        case kBooleanType:
            return qvmplus::intToAtom(atomGetBoolean(a) ? 1 : 0);
        case kIntptrType:
        case kDoubleType:
            return a;
        case kStringType:
            return doubleToAtom(stringToNumber(static_cast<String*>(atomPtr(a))));
        case kNamespaceType:
            return doubleToAtom(stringToNumber(static_cast<Namespace*>(atomPtr(a))->uri()));
        default:
            a = ObjectOps::get().toPrimitiveNumberHint(a);
        }
    }
}

// ---- Conversions

bool QvmCore::atomToBool(Atom a) {
    if (atomIsNull(a)) return false;
    switch (atomKind(a)) {
    case kSpecialType:
        return false;
    case kBooleanType:
        return atomGetBoolean(a);
    case kIntptrType:
        return atomGetInt(a) != 0;
    case kDoubleType: {
        const double d = atomGetDouble(a);
        return d == d && d != 0;
    }
    case kStringType:
        return static_cast<String*>(atomPtr(a))->length() > 0;
    default:
        return true;
    }
}

double QvmCore::stringToNumber(const String* s) {
    return s ? s->toNumber() : 0;
}

double QvmCore::atomToNumber(Atom a) {
    for (;;) {
        if (atomIsNull(a)) return 0;
        switch (atomKind(a)) {
        case kSpecialType:
            return std::bit_cast<double>(kVmNaNBits);
        case kBooleanType:
            return atomGetBoolean(a) ? 1 : 0;
        case kIntptrType:
            return atomGetInt(a);
        case kDoubleType:
            return atomGetDouble(a);
        case kStringType:
            return stringToNumber(static_cast<String*>(atomPtr(a)));
        case kNamespaceType:
            return stringToNumber(static_cast<Namespace*>(atomPtr(a))->uri());
        default:
            a = ObjectOps::get().toPrimitiveNumberHint(a);
        }
    }
}

int32_t QvmCore::atomToInt32(Atom a) {
    if (atomKind(a) == kIntptrType || atomKind(a) == kBooleanType) return int32_t(intptr_t(a) >> 3);
    return doubleToInt32(atomToNumber(a));
}

String* QvmCore::atomToString(Atom a) {
    if (atomIsNull(a)) return kstr_null;
    switch (atomKind(a)) {
    case kSpecialType:
        return kstr_undefined;
    case kBooleanType:
        return booleanString(atomGetBoolean(a));
    case kIntptrType:
        return textOfInt(atomGetInt(a));
    case kDoubleType:
        return textOfNumber(atomGetDouble(a));
    case kStringType:
        return static_cast<String*>(atomPtr(a));
    case kNamespaceType:
        return static_cast<Namespace*>(atomPtr(a))->uri();
    default:
        return ObjectOps::get().toPrimitiveStringHint(a);
    }
}

String* QvmCore::coerceToString(Atom a) {
    if (atomIsNull(a) || a == undefinedAtom) return nullptr;
    return atomToString(a);
}

String* QvmCore::typeOf(Atom a) {
    if (atomIsNull(a)) return kstr_object;
    switch (atomKind(a)) {
    case kSpecialType:
        return kstr_undefined;
    case kBooleanType:
        return kstr_boolean;
    case kIntptrType:
    case kDoubleType:
        return kstr_number;
    case kStringType:
        return kstr_string;
    case kNamespaceType:
        return kstr_object;
    default: {
        const ObjectOps& ops = ObjectOps::get();
        const uint32_t code = ops.builtinTypeCode(a);
        if (code == BUILTIN_xml || code == BUILTIN_xmlList) return kstr_xml;
        if (Traits* function = builtinTraits_[kTraitsFunction]; function && ops.isSubtypeOf(a, function))
            return kstr_function;
        return kstr_object;
    }
    }
}

Atom QvmCore::toPrimitive(Atom a) {
    if (atomIsObject(a)) return ObjectOps::get().toPrimitiveNumberHint(a);
    return a;
}

// ---- Comparison and types

Atom QvmCore::strictEquals(Atom a, Atom b) {
    if (atomIsNull(a)) return booleanAtom(atomIsNull(b));
    if (atomIsNull(b)) return falseAtom;
    const uint32_t ka = atomKind(a);
    const uint32_t kb = atomKind(b);
    if (ka == kb) {
        switch (ka) {
        case kObjectType: {
            if (a == b) return trueAtom;
            const ObjectOps& ops = ObjectOps::get();
            const void* node = ops.xmlNode(a);
            const bool sameNode = ops.builtinTypeCode(a) == BUILTIN_xml &&
                                  ops.builtinTypeCode(b) == BUILTIN_xml && node && node == ops.xmlNode(b);
            return booleanAtom(sameNode);
        }
        case kStringType:
            return booleanAtom(
                a == b || String::equals(static_cast<String*>(atomPtr(a)), static_cast<String*>(atomPtr(b))));
        case kDoubleType:
            return booleanAtom(atomGetDouble(a) == atomGetDouble(b));
        default:
            return booleanAtom(a == b);
        }
    }
    if ((ka == kIntptrType || ka == kDoubleType) && (kb == kIntptrType || kb == kDoubleType))
        return booleanAtom(atomToNumber(a) == atomToNumber(b));
    return falseAtom;
}

Atom QvmCore::lessThan(Atom a, Atom b) {
    if (atomKind(a) == kIntptrType && atomKind(b) == kIntptrType)
        return booleanAtom(intptr_t(a) < intptr_t(b));
    if (atomIsObject(a)) a = ObjectOps::get().toPrimitiveNumberHint(a);
    if (atomIsObject(b)) b = ObjectOps::get().toPrimitiveNumberHint(b);
    if (atomIsString(a) && atomIsString(b)) {
        const auto* x = static_cast<const String*>(atomPtr(a));
        const auto* y = static_cast<const String*>(atomPtr(b));
        return booleanAtom(x->compare(y, 0, 0) > 0);
    }
    const double x = atomToNumber(a);
    const double y = atomToNumber(b);
    if (x != x || y != y) return undefinedAtom;
    return booleanAtom(x < y);
}

bool QvmCore::isAtomOfBuiltinType(Atom a, uint32_t code) {
    if (code >= 32) return false;
    const uint32_t kind = atomIsNull(a) ? 0 : atomKind(a);
    if (kKindMemberships[kind] & bit(code)) return true;
    switch (kind) {
    case kDoubleType: {
        const double d = atomGetDouble(a);
        if (code == BUILTIN_uint) return double(uint32_t(saturatingTruncate(d, 0, 0xFFFFFFFFll))) == d;
        if (code == BUILTIN_int) return double(int32_t(saturatingTruncate(d, INT32_MIN, INT32_MAX))) == d;
        return false;
    }
    case kIntptrType:
        if (code == BUILTIN_int) return true;
        if (code == BUILTIN_uint) return atomGetInt(a) >= 0;
        return false;
    case kObjectType:
        return ObjectOps::get().builtinTypeCode(a) == code;
    default:
        return false;
    }
}

bool QvmCore::isObjectAtomOfType(Atom a, const Traits* t) {
    if (!t) return true;
    return atomIsObject(a) && ObjectOps::get().isSubtypeOf(a, t);
}

bool QvmCore::atomKindHasBuiltinType(Atom a, uint32_t code) {
    return code < 32 && (kKindMemberships[atomIsNull(a) ? 0 : atomKind(a)] & bit(code));
}

bool QvmCore::atomHasBuiltinType(Atom a, uint32_t code) {
    return atomIsObject(a) && ObjectOps::get().builtinTypeCode(a) == code;
}

bool QvmCore::atomHasBuiltinTypeIn(Atom a, uint32_t mask) {
    if (!atomIsObject(a)) return false;
    const uint32_t code = ObjectOps::get().builtinTypeCode(a);
    return code < 32 && (mask & bit(code));
}

// ---- Text and String wrappers

String* QvmCore::textOfNumber(double d) {
    return NumberUtils::doubleToString(this, d, 0, 15);
}

String* QvmCore::textOfInt(int32_t v) {
    return NumberUtils::integerToDecimalString(this, v, false);
}

String* QvmCore::textOfUint(uint32_t v) {
    return NumberUtils::integerToDecimalString(this, int32_t(v), true);
}

String* QvmCore::joinStrings(String* a, String* b) {
    return String::concatenate(a ? a : kstr_null, b ? b : kstr_null);
}

String* QvmCore::stringFromUTF8(const char* bytes, int32_t length, bool strict) {
    return String::fromUTF8(this, bytes, length, String::kAuto, false, strict);
}

String* QvmCore::stringFromCString(const char* cstr) {
    if (!cstr) return kstr_empty;
    return String::fromUTF8(this, cstr, -1, String::kAuto, false, false);
}

String* QvmCore::stringFromUTF16(const char16_t* units, int32_t length, bool strict) {
    return String::fromUTF16(this, units, length, String::kAuto, false, strict);
}

String* QvmCore::stringFromUTF16ByteOrder(bool littleEndian, const char16_t* units, int32_t length,
                                          bool strict) {
    if (units && length < 0) length = utf16Length(units);
    if (!units || length <= 0) return kstr_empty;
    if (littleEndian) return stringFromUTF16(units, length, strict);
    // Swapped into a scratch buffer: the machine stack for short texts, the
    // collector's temporary stack for long ones.
    char16_t local[2000];
    GC::TempStackCookie cookie;
    char16_t* swapped = local;
    if (2 * size_t(length) > sizeof local)
        swapped = static_cast<char16_t*>(gc()->pushTempStack(uint32_t(2 * size_t(length)), cookie));
    for (int32_t i = 0; i < length; ++i) swapped[i] = char16_t((units[i] >> 8) | (units[i] << 8));
    String* s = stringFromUTF16(swapped, length, strict);
    if (swapped != local) gc()->restoreTempStack(cookie.savedTop);
    return s;
}

String* QvmCore::stringFromLatin1(const char* bytes, int32_t length) {
    return String::fromLatin1(this, bytes, length, String::k8, false);
}

String* QvmCore::stringFromStaticLatin1(const char* cstr) {
    return String::fromLatin1(this, cstr, -1, String::k8, true);
}

} // namespace qvmplus
