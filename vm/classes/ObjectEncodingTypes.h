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

struct ObjectEncodingTypes {
    ClassClosure* dateClass = nullptr;
    ClassClosure* byteArrayClass = nullptr;
    // The constructor of XML objects: called with the text as its argument.
    ClassClosure* xmlClass = nullptr;
    // Dictionary and the four vector kinds are read and written through
    // these hooks once those classes exist.
    ClassClosure* dictionaryClass = nullptr;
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
