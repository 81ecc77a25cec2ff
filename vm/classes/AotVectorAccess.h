// Compiled code's inline element access of typed vectors. A receiver is
// told to be of a family by its type's builtin code (the four families'
// classes are final, and every Vector.<T> is made from the objects
// family's), never by RTTI; after one bounds check the element is read or
// written in place. Anything else answers false, and compiled code takes
// the generic index helper, which grows the vector, converts the value or
// raises what the language says (RangeError 1125, TypeError 1009 …).
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/BuiltinType.h"
#include "vm/runtime/AotValueHelpers.h"

namespace qvmplus {

template <class T>
struct AotVectorFamily;
template <>
struct AotVectorFamily<int32_t> {
    using Object = IntVectorObject;
    static constexpr uint8_t kCode = BUILTIN_vectorint;
};
template <>
struct AotVectorFamily<uint32_t> {
    using Object = UIntVectorObject;
    static constexpr uint8_t kCode = BUILTIN_vectoruint;
};
template <>
struct AotVectorFamily<double> {
    using Object = DoubleVectorObject;
    static constexpr uint8_t kCode = BUILTIN_vectordouble;
};
template <>
struct AotVectorFamily<Atom> {
    using Object = ObjectVectorObject;
    static constexpr uint8_t kCode = BUILTIN_vectorobj;
};

// The vector of family T that o is, or null. A Vector.<T> of a class type
// is a type of its own made over the objects family's (its base).
template <class T>
inline typename AotVectorFamily<T>::Object* aotVectorOf(ScriptObject* o) {
    using F = AotVectorFamily<T>;
    if (!o) return nullptr;
    if constexpr (std::is_same_v<T, Atom>) {
        // A Vector.<T> of a class type, the usual receiver, is told by its
        // base first.
        const Traits* const base = o->traits()->base();
        if (!(base && base->builtinType == F::kCode) && o->vtable()->builtinType() != F::kCode)
            return nullptr;
    } else if (o->vtable()->builtinType() != F::kCode) {
        return nullptr;
    }
    return static_cast<typename F::Object*>(o);
}

// Element i of o into out when o is a vector of family T holding it.
template <class T>
inline bool aotVectorRead(ScriptObject* o, uint32_t i, T& out) {
    auto* v = aotVectorOf<T>(o);
    if (!v || i >= v->list().length()) return false;
    out = v->list().get(i);
    return true;
}

// A Number index that names an element: whole, and from 0 to 2^32 - 1.
inline bool aotVectorIndex(double d, uint32_t& i) {
    if (!(d >= 0 && d < 4294967296.0)) return false;
    i = uint32_t(d);
    return double(i) == d;
}
// The index that the Number remainder a % b of two ints names: the
// machine's remainder when both are positive, else the Number's (computed
// only then).
inline bool aotRemainderIndex(int32_t a, int32_t b, uint32_t& i) {
    if (aotNaturalRemainder(a, b)) {
        i = uint32_t(a) % uint32_t(b);
        return true;
    }
    return aotVectorIndex(aotModuloInt(a, b), i);
}
template <class T>
inline bool aotVectorRead(ScriptObject* o, double d, T& out) {
    uint32_t i;
    return aotVectorIndex(d, i) && aotVectorRead<T>(o, i, out);
}

// An object element of a Vector.<T> as a pointer: false for the slots a
// failed conversion left open, which the generic read answers as null.
// The same for a receiver whose static type is a Vector.<T> of a class
// type: such a value is null or a vector of the objects family (a vector
// class has no subclasses), so only the index and the element are tested.
inline bool aotClassVectorRead(ScriptObject* o, uint32_t i, ScriptObject*& out) {
    if (!o) return false;
    auto* const v = static_cast<ObjectVectorObject*>(o);
    if (i >= v->list().length()) return false;
    // The object tag taken off by the subtraction that tests it.
    const Atom a = v->list().get(i) - kObjectType;
    if (atomKind(a) != 0) return false;
    out = reinterpret_cast<ScriptObject*>(a);
    return true;
}
inline bool aotClassVectorRead(ScriptObject* o, double d, ScriptObject*& out) {
    uint32_t i;
    return aotVectorIndex(d, i) && aotClassVectorRead(o, i, out);
}

inline bool aotObjectVectorRead(ScriptObject* o, uint32_t i, ScriptObject*& out) {
    return aotVectorOf<Atom>(o) && aotClassVectorRead(o, i, out);
}
inline bool aotObjectVectorRead(ScriptObject* o, double d, ScriptObject*& out) {
    uint32_t i;
    return aotVectorIndex(d, i) && aotObjectVectorRead(o, i, out);
}

// Stores value as element i of o when o is a vector of family T (not the
// objects family: its values need the element type's coercion) and i is
// inside its length; growing is left to the generic write.
template <class T>
inline bool aotVectorWrite(ScriptObject* o, uint32_t i, T value) {
    static_assert(!std::is_same_v<T, Atom>);
    auto* v = aotVectorOf<T>(o);
    if (!v || i >= v->list().length()) return false;
    DataListHelper<T>::storeOver(v->list().storage(), i, value);
    return true;
}
template <class T>
inline bool aotVectorWrite(ScriptObject* o, double d, T value) {
    uint32_t i;
    return aotVectorIndex(d, i) && aotVectorWrite<T>(o, i, value);
}

// A method's local view of one typed vector: the vector last taken at one
// access site, or the value of a local that the method sets once (shared
// by the sites reading that local), with its elements and its length.
// Compiled code keeps it only in methods that run nothing between the
// site's uses but their own locals' arithmetic, slot accesses and such
// views, so the length and the storage cannot change behind it; every slow
// path that may (the generic index helper, the interrupt service) forgets
// a site's view and takes a local's again. Being a local whose address no
// call sees, it lives in registers across the element stores, which
// cannot alias it.
template <class T>
struct AotVectorView {
    ScriptObject* object = nullptr;
    T* entries = nullptr;
    uint32_t length = 0;

    // Takes o: its elements and length when it is a vector of family T, no
    // elements (every index out of the view) for anything else, null too.
    void take(ScriptObject* o) {
        object = o;
        if (auto* const v = aotVectorOf<T>(o)) [[likely]] {
            entries = v->list().storage()->entries();
            length = v->list().length();
        } else {
            entries = nullptr;
            length = 0;
        }
    }
    // Holds nothing: the next access takes its object again.
    void forget() {
        object = nullptr;
        entries = nullptr;
        length = 0;
    }
    bool holds(ScriptObject* o, uint32_t i) {
        if (o != object) [[unlikely]]
            take(o);
        return i < length;
    }
};

template <class T>
inline bool aotVectorRead(AotVectorView<T>& view, ScriptObject* o, uint32_t i, T& out) {
    if (!view.holds(o, i)) return false;
    out = view.entries[i];
    return true;
}
template <class T>
inline bool aotVectorRead(AotVectorView<T>& view, ScriptObject* o, double d, T& out) {
    uint32_t i;
    return aotVectorIndex(d, i) && aotVectorRead<T>(view, o, i, out);
}
template <class T>
inline bool aotVectorWrite(AotVectorView<T>& view, ScriptObject* o, uint32_t i, T value) {
    static_assert(!std::is_same_v<T, Atom>);
    if (!view.holds(o, i)) return false;
    view.entries[i] = value;
    return true;
}
template <class T>
inline bool aotVectorWrite(AotVectorView<T>& view, ScriptObject* o, double d, T value) {
    uint32_t i;
    return aotVectorIndex(d, i) && aotVectorWrite<T>(view, o, i, value);
}

// The same through the view of a local that the site's object is a copy
// of (source): the view is taken wherever that local is set and after
// every slow path, so only the index is tested. An object that is not the
// local's value after all takes the plain access.
template <class T>
inline bool aotVectorRead(AotVectorView<T>& view, ScriptObject* source, ScriptObject* o, uint32_t i, T& out) {
    if (o != source) [[unlikely]]
        return aotVectorRead<T>(o, i, out);
    if (i >= view.length) [[unlikely]]
        return false;
    out = view.entries[i];
    return true;
}
template <class T>
inline bool aotVectorRead(AotVectorView<T>& view, ScriptObject* source, ScriptObject* o, double d, T& out) {
    uint32_t i;
    return aotVectorIndex(d, i) && aotVectorRead<T>(view, source, o, i, out);
}
template <class T>
inline bool aotVectorWrite(AotVectorView<T>& view, ScriptObject* source, ScriptObject* o, uint32_t i,
                           T value) {
    static_assert(!std::is_same_v<T, Atom>);
    if (o != source) [[unlikely]]
        return aotVectorWrite<T>(o, i, value);
    if (i >= view.length) [[unlikely]]
        return false;
    view.entries[i] = value;
    return true;
}
template <class T>
inline bool aotVectorWrite(AotVectorView<T>& view, ScriptObject* source, ScriptObject* o, double d, T value) {
    uint32_t i;
    return aotVectorIndex(d, i) && aotVectorWrite<T>(view, source, o, i, value);
}

// Element i of o into out when o is an Array (of exactly that type: a
// subclass's instance may answer indexes its own way) whose run holds it;
// holes and indexes past the run go to the generic read, which looks on
// along the prototypes.
inline bool aotArrayRead(ScriptObject* o, uint32_t i, Atom& out) {
    if (!o || o->vtable()->builtinType() != BUILTIN_array) return false;
    const Atom v = static_cast<const ArrayObject*>(o)->elementInRun(i);
    if (!v) return false;
    out = v;
    return true;
}

// Replaces the element at index i of o when o is an Array of exactly that
// type whose run holds one there (no hole); false otherwise, for the general
// write (which grows the run, fills a hole or makes the element sparse).
inline bool aotArrayWrite(ScriptObject* o, uint32_t i, Atom value) {
    if (!o || o->vtable()->builtinType() != BUILTIN_array) return false;
    return static_cast<ArrayObject*>(o)->replaceElementInRun(i, value);
}

// The length of o into out when o is an Array of exactly that type (a
// subclass may define length its own way).
inline bool aotArrayLength(ScriptObject* o, uint32_t& out) {
    if (!o || o->vtable()->builtinType() != BUILTIN_array) return false;
    out = static_cast<ArrayObject*>(o)->getArrayLength();
    return true;
}

} // namespace qvmplus
