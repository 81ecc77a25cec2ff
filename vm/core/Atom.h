// The VM's tagged value. An Atom is one machine word whose low three bits
// give its kind; the rest is a pointer or a small value. Any word below 4 is
// null (the typed nulls 1, 2 and 3 and a zeroed slot behave alike). The
// value operations that need a core (boxing numbers, conversions, equality)
// are QvmCore's; the encoding and the tests that need nothing else are here.
//
// Number atoms that are not integers come in two forms under one kind. Most
// doubles live in the word itself (see inlineDoubleAtom): every double with
// a magnitude from 2^-126 up to 2^129, which is nearly every non-integral
// value a program computes. Such words are at least kInlineDoubleFloor, above
// any address, so they carry no pointer and nothing traces or counts them.
// The rest (signed zero, tiny and huge magnitudes, infinities, NaN) point at
// a collected 8-byte box.
#pragma once

#include <bit>
#include <cstdint>

namespace qvmplus {

using Atom = uintptr_t;

enum AtomKind : uint32_t {
    kUnusedAtomTag = 0, // never a value; an empty slot in atom tables
    kObjectType = 1,    // ScriptObject pointer; 1 itself is the null object
    kStringType = 2,    // String pointer; 2 is the null string
    kNamespaceType = 3, // Namespace pointer; 3 is the null namespace
    kSpecialType = 4,   // only the word 4: undefined
    kBooleanType = 5,   // value << 3: 5 false, 13 true
    kIntptrType = 6,    // signed 29-bit integer << 3
    kDoubleType = 7,    // a double in the word, or a pointer to a collected box
};

constexpr Atom kAtomKindMask = 7;
constexpr Atom nullObjectAtom = kObjectType;
constexpr Atom nullStringAtom = kStringType;
constexpr Atom nullNamespaceAtom = kNamespaceType;
constexpr Atom undefinedAtom = kSpecialType;
constexpr Atom falseAtom = kBooleanType;
constexpr Atom trueAtom = (1 << 3) | kBooleanType;

// The range of integer atoms: script-visible, so 29 bits on every machine.
constexpr int32_t kIntAtomMin = -(1 << 28);
constexpr int32_t kIntAtomMax = (1 << 28) - 1;

inline uint32_t atomKind(Atom a) {
    return uint32_t(a & kAtomKindMask);
}
inline void* atomPtr(Atom a) {
    return reinterpret_cast<void*>(a & ~kAtomKindMask);
}
inline bool atomIsNull(Atom a) {
    return a < 4;
}

inline bool atomIsIntptr(Atom a) {
    return atomKind(a) == kIntptrType;
}
// Both of a and b int atoms, in one test of their tags.
inline bool atomsAreIntptr(Atom a, Atom b) {
    return (((a ^ kIntptrType) | (b ^ kIntptrType)) & kAtomKindMask) == 0;
}
// v must lie in kIntAtomMin … kIntAtomMax.
inline Atom intToAtom(int32_t v) {
    return (Atom(intptr_t(v)) << 3) | kIntptrType;
}
inline int32_t atomGetInt(Atom a) {
    return int32_t(intptr_t(a) >> 3);
}

// Tags an 8-byte aligned managed pointer with a kind.
inline Atom pointerAtom(const void* p, AtomKind kind) {
    return reinterpret_cast<Atom>(p) | kind;
}

// The only object atom that is not an object is the null object.
inline bool atomIsObject(Atom a) {
    return atomKind(a) == kObjectType && a != nullObjectAtom;
}
inline bool atomIsString(Atom a) {
    return atomKind(a) == kStringType && a >= 4;
}
inline bool atomIsNamespace(Atom a) {
    return atomKind(a) == kNamespaceType && a >= 4;
}
inline bool atomIsUndefined(Atom a) {
    return a == undefinedAtom;
}
inline bool atomIsBoolean(Atom a) {
    return atomKind(a) == kBooleanType;
}
inline bool atomIsDouble(Atom a) {
    return atomKind(a) == kDoubleType;
}
inline bool atomIsNumber(Atom a) {
    return atomKind(a) == kIntptrType || atomKind(a) == kDoubleType;
}
// Object, string or namespace kinds with a non-null pointer.
inline bool atomIsCounted(Atom a) {
    return atomKind(a) >= kObjectType && atomKind(a) <= kNamespaceType && a >= 8;
}
inline bool atomGetBoolean(Atom a) {
    return (a >> 3) != 0;
}
inline Atom booleanAtom(bool b) {
    return b ? trueAtom : falseAtom;
}
// Words of kind kDoubleType at or above this hold their double; below it,
// they point at a box (or, for the VM's own tagged keys, at something else).
constexpr Atom kInlineDoubleFloor = Atom(1) << 56;

inline bool atomIsInlineDouble(Atom a) {
    return atomKind(a) == kDoubleType && a >= kInlineDoubleFloor;
}
// A kind-7 word that carries an address (a number box or a tagged key).
inline bool atomIsDoublePointer(Atom a) {
    return atomKind(a) == kDoubleType && a < kInlineDoubleFloor;
}

// The double's bits rotated left by one (the sign lowest) with 0x80 added to
// the exponent: for biased exponents 0x381 ... 0x47F the top three bits are
// then 100 and the next eight not all zero, so dropping the three and adding
// the tag below gives a word of at least kInlineDoubleFloor. Answers false
// for any other double, which needs a box.
inline bool inlineDoubleAtom(double d, Atom& out) {
    const uint64_t b = std::bit_cast<uint64_t>(d);
    const uint64_t w = ((b << 1) | (b >> 63)) + (uint64_t(0x80) << 53);
    if ((w >> 53) - 0x401u > 0xFEu) return false;
    out = Atom((w << 3) | kDoubleType);
    return true;
}
inline double inlineDoubleValue(Atom a) {
    const uint64_t w = ((uint64_t(a) >> 3) | (uint64_t(1) << 63)) - (uint64_t(0x80) << 53);
    return std::bit_cast<double>((w >> 1) | (w << 63));
}

// The double of a Number atom of kind kDoubleType, in the word or boxed.
inline double atomGetDouble(Atom a) {
    if (a >= kInlineDoubleFloor) return inlineDoubleValue(a);
    return *static_cast<const double*>(atomPtr(a));
}
// True when v is in the integer atoms' range.
inline bool fitsIntAtom(int64_t v) {
    return v >= kIntAtomMin && v <= kIntAtomMax;
}

} // namespace qvmplus
