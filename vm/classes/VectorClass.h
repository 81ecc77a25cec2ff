// The class side of script vectors: the unspecialised Vector, whose type
// application picks one of the four builtin family classes or makes (once per
// element class and domain, held weakly) a specialised objects-family class;
// the family classes with construction (length, fixed), the conversion that
// calling a class performs, and the static natives that run the Array
// class's shared loops and sort over a vector.
#pragma once

#include <cstdint>

#include "vm/classes/VectorObject.h"
#include "vm/runtime/BuiltinClassIndex.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ArrayObject;
class TypedVectorClassBase;

class VectorClass : public ClassClosure {
public:
    // A plain prototype; registers itself under index 10.
    explicit VectorClass(VTable* cvtable);

    // TypeError 1007: only a type application makes vectors.
    Atom construct(int32_t argc, Atom* argv) override;
    // One type argument, argv[0] (TypeError 1128 for another count): null
    // for any type, or a class object (VerifyError 1107 otherwise); the
    // class as a value.
    Atom applyTypeArguments(int32_t argc, Atom* argv) override;

    // The class of vectors of an element class (null: any type): the builtin
    // family classes for *, int, uint and Number, else the specialised class
    // cached in the element type's domain, made on a miss.
    TypedVectorClassBase* classForElementType(ClassClosure* type);
    // A new vector of an element class with that length, not fixed.
    VectorBaseObject* newVector(ClassClosure* type, uint32_t length);
    // The interned "Vector.<" + the element type's name + ">".
    static String* makeTypeName(QvmCore* core, Traits* elementTraits);

private:
    TypedVectorClassBase* makeSpecializedClass(ClassClosure* type, Traits* itraits);
};

class TypedVectorClassBase : public ClassClosure {
public:
    TypedVectorClassBase(VTable* cvtable, CreateInstanceProc create);
    ~TypedVectorClassBase() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The element type of the class's vectors (null: any value).
    Traits* elementTraits() const { return elementTraits_; }
    void setElementTraits(Traits* t) { elementTraits_ = t; }

    // A new vector of this class holding source's first n elements,
    // converted.
    virtual VectorBaseObject* newFilledVector(ScriptObject* source, uint32_t n) = 0;
    // A new vector of this class (length 0, not fixed).
    virtual VectorBaseObject* newEmptyVector() = 0;

    // ---- Static natives shared by the four families: the Array class's
    // loops and sort over the vector o.

    bool _every(Atom o, ScriptObject* callback, Atom thisObject);
    void _forEach(Atom o, ScriptObject* callback, Atom thisObject);
    bool _some(Atom o, ScriptObject* callback, Atom thisObject);
    Atom _sort(Atom o, ArrayObject* args);

private:
    HXgc::GCMember<Traits> elementTraits_;
};

template <class T>
class TypedVectorClass : public TypedVectorClassBase {
public:
    TypedVectorClass(VTable* cvtable, CreateInstanceProc create);

    // (length = 0, fixed = false); ArgumentError 1063 for more arguments.
    Atom construct(int32_t argc, Atom* argv) override;
    // The conversion: exactly one argument (ArgumentError 1112); a value of
    // the class itself, else a new vector of an object's elements (TypeError
    // 1034 for values that are no objects).
    Atom call(int32_t argc, Atom* argv) override;

    // A new vector of exactly this class.
    T* newVector(uint32_t length = 0, bool fixed = false);
    VectorBaseObject* newFilledVector(ScriptObject* source, uint32_t n) override;
    VectorBaseObject* newEmptyVector() override { return newVector(0, false); }

    // The generic creation function of the builtin family classes.
    static ScriptObject* createInstance(ClassClosure* cls);
};

extern template class TypedVectorClass<ObjectVectorObject>;
extern template class TypedVectorClass<IntVectorObject>;
extern template class TypedVectorClass<UIntVectorObject>;
extern template class TypedVectorClass<DoubleVectorObject>;

class ObjectVectorClass : public TypedVectorClass<ObjectVectorObject> {
public:
    // Registers itself under index 11 when that is empty; elements of any
    // type. A specialised class passes the creation function that refuses
    // generic creation.
    explicit ObjectVectorClass(VTable* cvtable, CreateInstanceProc create = &createInstance);
};

class IntVectorClass : public TypedVectorClass<IntVectorObject> {
public:
    explicit IntVectorClass(VTable* cvtable);
};

class UIntVectorClass : public TypedVectorClass<UIntVectorObject> {
public:
    explicit UIntVectorClass(VTable* cvtable);
};

class DoubleVectorClass : public TypedVectorClass<DoubleVectorObject> {
public:
    explicit DoubleVectorClass(VTable* cvtable);
};

// Joins the vectors to the late-bound index access of compiled code.
void installVectorHooks();

} // namespace qvmplus
