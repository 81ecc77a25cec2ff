// The class objects the object encoding makes values of and recognises. The
// embedder fills in what its Toplevel has (of() gathers the classes that
// registered themselves there); a kind whose class is missing is read as a
// plain object's marker error (ArgumentError 2004) and, when written, falls
// back to the plain-object form.
#pragma once

namespace qvmplus {

class ClassClosure;
class ObjectEncodingClass;
class ScriptObject;
class Toplevel;
class Traits;
class TypedVectorClassBase;
class VectorClass;

struct ObjectEncodingTypes {
    ClassClosure* dateClass = nullptr;
    ClassClosure* byteArrayClass = nullptr;
    // The constructor of XML objects: called with the text as its argument.
    ClassClosure* xmlClass = nullptr;
    ClassClosure* dictionaryClass = nullptr;
    // The vectors of int, uint and Number, and the unspecialised Vector,
    // whose type application gives the class of a vector of objects read.
    TypedVectorClassBase* intVectorClass = nullptr;
    TypedVectorClassBase* uintVectorClass = nullptr;
    TypedVectorClassBase* doubleVectorClass = nullptr;
    VectorClass* vectorClass = nullptr;
    // The instance type of the externalizable interface; null: a class is
    // externalizable when it implements the interface of that name.
    Traits* externalizable = nullptr;
    // The script views handed to externalizable classes and to the
    // dynamic-property writer, and the class holding that writer.
    ClassClosure* objectInputClass = nullptr;
    ClassClosure* objectOutputClass = nullptr;
    ClassClosure* dynamicPropertyOutputClass = nullptr;
    ObjectEncodingClass* objectEncodingClass = nullptr;

    // The classes registered in a Toplevel.
    static ObjectEncodingTypes of(Toplevel* toplevel);
    // Whether instances of t write and read themselves.
    bool isExternalizable(Traits* t) const;
};

} // namespace qvmplus
